#pragma once
// Every call into the operating system that portable C++ does not offer sits here: platform.cpp
// for Linux, platform_windows.cpp for Windows (the calls it makes are named beside each function).
// Texts and paths cross this line as UTF-8; errors as errno-style codes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

// A file the system holds open for us: a descriptor on Linux, a HANDLE on Windows.
#ifdef _WIN32
using FileHandle = void*;
inline FileHandle const kNoFile =
    reinterpret_cast<void*>(static_cast<long long>(-1));  // INVALID_HANDLE_VALUE
#else
using FileHandle = int;
inline constexpr FileHandle kNoFile = -1;
#endif

// A network socket: what curl_socket_t is on each system.
#ifdef _WIN32
using SocketHandle = unsigned long long;  // SOCKET
#else
using SocketHandle = int;
#endif
inline constexpr SocketHandle kNoSocket = static_cast<SocketHandle>(-1);

// A socket that child processes do not inherit; kNoSocket on failure. Windows: WSASocketW with
// WSA_FLAG_NO_HANDLE_INHERIT.
SocketHandle open_socket(int family, int type, int protocol);
// 0 or -1. Windows: closesocket.
int close_socket(SocketHandle socket);
// Ends both directions of a connection; the socket stays open. Windows: shutdown(SD_BOTH).
void shut_down_socket(SocketHandle socket);

// An environment variable as UTF-8; empty when unset. Windows: _wgetenv.
std::string environment_variable(const char* name);

// A path from UTF-8 text. Windows reads a plain std::string in the C locale's code page, so text
// from the command line, the settings or a title goes through here before it names a file.
std::filesystem::path path_from_utf8(std::string_view text);

// std::fopen for a path. Windows: _wfopen with the wide name.
std::FILE* open_file(const std::filesystem::path& file, const char* mode);

// The program's arguments as UTF-8, without the program name. Windows: CommandLineToArgvW.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Makes console output show UTF-8 text (redirected output is UTF-8 bytes either way). Windows:
// SetConsoleOutputCP(CP_UTF8); Linux terminals need nothing.
void set_up_console();

#ifdef _WIN32
// A folder of the user or the system, empty when there is none: SHGetKnownFolderPath.
enum class KnownFolder { Documents, RoamingAppData, ProgramFiles, ProgramFilesX86 };
std::filesystem::path known_folder(KnownFolder which);

// Seals `plain` so that only this Windows user on this computer can open it again (the user's
// logon secret keys it): CryptProtectData. False when the system refused.
bool seal_for_user(std::string_view plain, std::string& sealed);
// Opens what seal_for_user made; false for a blob of another user or computer, or a damaged one:
// CryptUnprotectData.
bool open_sealed(std::string_view sealed, std::string& plain);
#endif

// The running executable. Windows: GetModuleFileNameW(nullptr, ...).
std::filesystem::path executable_path();

// Keeps every thread of the process on the first processor. Windows:
// SetProcessAffinityMask(GetCurrentProcess(), 1).
void bind_process_to_first_processor();

// Hands freed heap memory back to the system. Windows: HeapCompact(GetProcessHeap(), 0), then
// SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1)).
void release_unused_memory();

// True when standard output (1) or standard error (2) is a terminal. Windows: _isatty(_fileno(...)).
bool is_terminal(int stream);

// Calls `on_stop` for Ctrl-C and for a polite termination request, and lets writes to a reader
// that went away fail instead of ending the process. `on_stop` runs in a signal handler: it may
// only touch lock-free atomics and call exit_immediately. Windows: SetConsoleCtrlHandler (a
// closed pipe already makes the write fail there).
void install_stop_handler(void (*on_stop)());

// Ends the process at once, no destructors or exit handlers. Windows: TerminateProcess or _exit.
[[noreturn]] void exit_immediately(int code);

// True when the current user may create files in `folder`. Windows: a test file created with
// CreateFileW(CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE) (access rights alone do not tell).
bool folder_writable(const std::filesystem::path& folder);

// The process number, for unique temporary names. Windows: GetCurrentProcessId().
long process_id();

// Reads a whole regular file. Fails with an errno-style code for a missing or unreadable file,
// EINVAL for anything that is not a regular file (a FIFO, a device), EFBIG past `limit` bytes.
// Windows: CreateFileW, GetFileType == FILE_TYPE_DISK, GetFileSizeEx, ReadFile.
int read_regular_file(const std::filesystem::path& file, std::string& bytes, size_t limit);

// Writes `bytes` to a new file `temp` (which must not exist), with the permission bits of
// `like` when that exists, and flushes it to disk; 0 or an errno-style code, `temp` removed on
// failure. Windows: CreateFileW(CREATE_NEW), WriteFile, FlushFileBuffers, with the security
// descriptor of `like` (GetNamedSecurityInfoW / SetNamedSecurityInfoW).
int write_new_file_durably(const std::filesystem::path& temp, std::string_view bytes,
                           const std::filesystem::path& like);

// Puts `temp` in place of `target` in one step; 0 or an errno-style code. Windows:
// MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
int replace_file(const std::filesystem::path& temp, const std::filesystem::path& target);

// A file written piece by piece, each piece on disk before the call returns (a run's journal).
// Windows: a HANDLE from CreateFileW with FILE_APPEND_DATA.
struct AppendFile {
  FileHandle fd = kNoFile;
  bool is_open() const { return fd != kNoFile; }
};

// Opens `file` for appending; `fresh` creates it empty (replacing any old one), otherwise it must
// exist and is cut to its first `keep` bytes first. 0 or an errno-style code. Windows:
// CreateFileW(CREATE_ALWAYS or OPEN_EXISTING), SetFilePointerEx + SetEndOfFile.
int open_append_file(const std::filesystem::path& file, bool fresh, unsigned long long keep, AppendFile& out);

// Writes all of `bytes` at the end and flushes the data to disk; 0 or an errno-style code.
// Windows: WriteFile, FlushFileBuffers.
int append_durably(AppendFile& file, std::string_view bytes);

// Windows: CloseHandle.
void close_append_file(AppendFile& file);

// Flushes a file's data, or a folder's entries, to disk; 0 or an errno-style code. Windows:
// FlushFileBuffers on a handle from CreateFileW (folders: FILE_FLAG_BACKUP_SEMANTICS; NTFS logs
// its entries, so a folder needs nothing more).
int sync_path(const std::filesystem::path& path);

// An exclusive lock by the name of a lock file, held by this object until it goes (or the process
// ends, however it ends), so two commands never rewrite one file at once. Only holders of this lock
// are kept out. The lock file is made when missing and removed when its holder lets go, so a folder
// keeps no trace of a command that ended.
// POSIX: flock on the file; the holder removes the name before it lets go, and a command that locked
// a file whose name was removed meanwhile starts again on the new one. Windows: the file is hidden,
// opened without sharing and, unless it holds something, with FILE_FLAG_DELETE_ON_CLOSE.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // 0 once held; EWOULDBLOCK when another holder has it; else an errno-style code (a lock file that
  // is a link, a folder or anything but a regular file is refused). Never waits, not even on a FIFO.
  int try_lock(const std::filesystem::path& lock_file);
  bool held() const { return handle_ != kNoFile; }
  void release();

 private:
  FileHandle handle_ = kNoFile;
  std::filesystem::path path_;  // the lock file, while held
};

}  // namespace kestrova::platform
