#pragma once
// The journal of a Generation run, beside its data file: the run's rows and settings, then one
// entry per finished item, each on disk before the item counts as done. A run cut short (a crash,
// a power cut, a kill) resumes from it and loses at most the items that were in flight.
//
// File: the magic line, then frames. A frame is its payload's length and CRC-32 (both 4 bytes,
// little-endian) and the payload. The first frame is the header; every further one is an entry.
// Strings in a payload are a 4-byte length and UTF-8 bytes. The header holds the run's options as
// pairs of key and stored text, as the settings table writes them to options.ini.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"
#include "base/shell.h"
#include "itemlist/item_list.h"

namespace kestrova {

inline constexpr std::string_view kJournalMagic = "KESTROVA RUN JOURNAL 2\n";
// Journals of the first layout are still read: their options were a fixed row of numbers, the
// output kind as 0 or 1.
inline constexpr std::string_view kJournalMagicV1 = "KESTROVA RUN JOURNAL 1\n";

// What the run was started with.
struct JournalHeader {
  std::vector<ItemRow> rows;  // the rows the run set out to process, without the empty-ID ones
  std::string save_path;      // the data file
  LiveSettings settings;      // output kind and the options of the run
  // The list file the rows came from ("" for the window's list, and in journals written before
  // the field); stored after the rows, so older journals still read.
  std::string list_file;
};

// An image file a finished item wrote, relative to the data file's folder, and its size.
struct JournalImage {
  std::string file;
  uint64_t size = 0;
  bool operator==(const JournalImage&) const = default;
};

// One finished item.
struct JournalEntry {
  ItemRow row;
  std::string record;  // the laid-out record, quotes still held as the placeholder
  std::vector<JournalImage> images;
  bool operator==(const JournalEntry&) const = default;
};

struct JournalContent {
  JournalHeader header;
  std::vector<JournalEntry> entries;
  uint64_t valid_bytes = 0;   // where the last whole entry ends; a resumed run appends there
  bool tail_dropped = false;  // a torn or damaged last part was left out
  int lost_images = 0;        // entries left out because an image file is gone or cut short
};

struct JournalReadResult {
  bool ok = false;
  std::string error;  // why the journal cannot be used (no file, not a journal, damaged header)
  // The file ends before its header does (a kill while it was being made): a run with nothing
  // finished yet. `ok` is false and `content` empty.
  bool header_cut_short = false;
  JournalContent content;
};

// `<save path>.journal`.
std::filesystem::path journal_path_for(const std::filesystem::path& save_path);

// Entries whose image files (beside the journal) are missing or of another size are left out:
// the images are not flushed one by one, so after a power cut the entry may outlive them; such an
// item is done again. A row takes as many entries as the header holds of it, the first ones: an
// entry written twice is one item.
JournalReadResult read_run_journal(const std::filesystem::path& file);

// The header's rows that have no entry (each entry takes away one equal row).
std::vector<ItemRow> unfinished_rows(const JournalContent& content);

// Appends entries, one frame each, each flushed to disk before `append` returns.
class RunJournalWriter {
 public:
  RunJournalWriter() = default;
  ~RunJournalWriter();
  RunJournalWriter(const RunJournalWriter&) = delete;
  RunJournalWriter& operator=(const RunJournalWriter&) = delete;

  // A new journal holding `header` (an old file of that name is replaced); error text or "". The
  // header goes to a temporary file first and is renamed into place once on disk, so a kill
  // leaves no journal or a whole header, never half of one.
  std::string create(const std::filesystem::path& file, const JournalHeader& header);
  // Goes on with an existing journal after its last whole entry (a torn tail is cut off).
  std::string reopen(const std::filesystem::path& file, uint64_t valid_bytes);
  std::string append(const JournalEntry& entry);
  bool is_open() const { return file_.is_open(); }
  void close();

 private:
  platform::AppendFile file_;
};

// Frames for the tests and the writer: one header or entry frame as it goes to disk.
std::string journal_header_frame(const JournalHeader& header);
std::string journal_entry_frame(const JournalEntry& entry);

// Removes a journal; true when it is gone.
bool remove_run_journal(const std::filesystem::path& file);
// Keeps a journal the user chose not to resume as `<journal>.old` (replacing an older one).
bool set_aside_run_journal(const std::filesystem::path& file);

// The window's note of the run in progress: where its journal lies, so that the next start finds
// an unfinished run though the default save path changes at every start. Empty when there is none.
std::filesystem::path read_run_note(const std::filesystem::path& note);
bool write_run_note(const std::filesystem::path& note, const std::filesystem::path& journal);
void clear_run_note(const std::filesystem::path& note);

}  // namespace kestrova
