#pragma once
// Item list files (".txt"): one row a line, name||id||price||address, CRLF, GBK on disk.
// Reading also takes a UTF-8 file that starts with a byte-order mark.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/shell.h"
#include "itemlist/item_list.h"

namespace kestrova {

// The file's text (UTF-8) for these rows, blanks trimmed off both ends of the whole text.
std::string list_file_text(const std::vector<ItemRow>& rows);

// Rows of the lines that split into exactly four parts at "||" (a trailing empty part does not
// count); other lines are skipped.
std::vector<ItemRow> parse_list_file_text(std::string_view text);

// The bytes of a list file as UTF-8 text: UTF-8 after a byte-order mark when valid, else GBK.
std::string list_file_bytes_to_text(std::string_view bytes);

// The largest list file read: 1000 rows take about 200 KB, so this is far past any real list (and
// stops a link to /dev/zero from filling the memory).
inline constexpr size_t kMaxListFileBytes = 64u << 20;

// The bytes of a list file; false with a readable reason (missing, no permission, a folder or
// something else that is not a regular file, larger than kMaxListFileBytes). Never waits on a FIFO.
bool read_list_file_bytes(const std::filesystem::path& file, std::string& bytes, std::string& error);

// What a list file holds: its rows, and the lines that are not rows.
struct ListFileContent {
  std::vector<ItemRow> rows;
  std::vector<std::string> other_lines;  // without their line ends; blank lines are not kept
};

// The rows and other lines of a list file's bytes.
ListFileContent parse_list_file_bytes(std::string_view bytes);

// A list file read for a command: false with a message naming the file when it is missing, cannot
// be read, is not a regular file, is too large, or has lines but none of them a row.
bool read_list_file(const std::filesystem::path& file, ListFileContent& content, std::string& error);

// Rows and other lines of a list file's bytes, counted in one pass without a copy of the file.
struct ListFileCounts {
  size_t rows = 0;
  size_t other_lines = 0;
};
ListFileCounts count_list_file_lines(std::string_view bytes);

// Writes `rows`, then `other_lines` as they were read, as a GBK list file (atomically).
bool write_list_file(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                     const std::vector<std::string>& other_lines, std::string& error);

// Adds `rows` after the last line of the list file as it is now, in its own encoding; the lines
// already there keep their bytes. A file that is not there gets the rows alone. Only the file's
// bytes are held, not its rows, so a long list costs about its size once. `now` (optional)
// receives what the file holds afterwards.
bool append_rows_to_list_file(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                              std::string& error, ListFileCounts* now = nullptr);

// The lock file beside a list file ("<list>.lock"): one command at a time may change a list, and
// the lock holds by the list's name whatever happens to the list file itself (it is replaced by a
// rename at every rewrite, or does not exist yet). The lock file is there only while a command
// holds it (hidden on Windows); it holds nothing.
std::filesystem::path list_file_lock_path(const std::filesystem::path& file);
// Takes that lock for as long as `lock` lives; false with a message when another command holds
// it or the lock file cannot be made.
bool lock_list_file(const std::filesystem::path& file, platform::FileLock& lock, std::string& error);

// The folder a file is to be written in must exist (`create`: or be made) and be writable before
// any work starts; false with a message naming the folder.
bool check_output_folder(const std::filesystem::path& file, bool create, std::string& error);

// The file's bytes with `rows` added after its last line, in the file's own encoding (UTF-8 after
// a byte-order mark, else GBK). The lines already there keep their bytes exactly.
std::string list_file_bytes_with_rows(std::string_view bytes, const std::vector<ItemRow>& rows);

// The file's bytes without one line for each of `rows` (a line counts when it reads as that row);
// every other line, whoever wrote it, keeps its bytes exactly.
std::string list_file_bytes_without_rows(std::string_view bytes, const std::vector<ItemRow>& rows);

// "导出列表" once the file is chosen: does nothing for an empty list; reports the outcome in a
// message box. Returns true when the file was written.
bool export_list_file(const ItemList& list, Shell& shell, const std::filesystem::path& file);

// "导入列表" once the file is chosen: replaces the list with the file's rows, refreshes the count
// label and reports in a message box. A file that cannot be read leaves the list as it was.
bool import_list_file(ItemList& list, Shell& shell, const std::filesystem::path& file);

// The message texts and titles of the two commands.
inline constexpr const char* kExportDoneMessage = "宝贝列表已经成功导出！";
inline constexpr const char* kExportFailedMessage = "宝贝列表导出失败，文件无法写入：";
inline constexpr const char* kImportDoneMessage = "已经成功导入宝贝列表！";
inline constexpr const char* kImportFailedMessage = "无法读取宝贝列表文件：";
inline constexpr const char* kImportTitle = "温馨提示：";

}  // namespace kestrova
