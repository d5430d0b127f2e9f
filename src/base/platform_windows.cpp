// The Windows half of base/platform.h: wide-character calls only, UTF-8 on our side.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>
// clang-format off: the known-folder and crypto headers need windows.h first.
#include <io.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>
// clang-format on

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/platform.h"

namespace kestrova::platform {
namespace {

// The form of a path the file calls take: a long absolute path (MAX_PATH and more) in the "\\?\"
// form, which lifts the length limit where the system's long-path setting is off.
std::wstring file_name(const std::filesystem::path& path) {
  // Names shorter than MAX_PATH (260) characters, and names already in the "\\?\" form, pass
  // through unchanged; only a longer name is made absolute and rewritten, so a 300-character
  // relative path gets the current folder put in front before the prefix.
  std::wstring name = path.native();
  if (name.size() < MAX_PATH || name.starts_with(L"\\\\?\\")) return name;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  // When the absolute form cannot be built, the name goes to the system as it was, and the
  // system's own length limit then decides.
  if (ec) return name;
  // The long form takes every name as written: no "/", ".", ".." are read for it.
  name = full.lexically_normal().make_preferred().native();
  // A network name "\\server\share\x" becomes "\\?\UNC\server\share\x": its two leading separators
  // are replaced by "\\?\UNC\".
  if (name.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + name.substr(2);
  return L"\\\\?\\" + name;
}

// The errno-style code for a Windows error, so every caller shows the same texts on both systems.
int errno_from(DWORD error) {
  // Any error not listed becomes EIO, so a failure never reads as 0. A sharing violation maps to
  // EACCES here, which is why try_lock tests ERROR_SHARING_VIOLATION itself, before this call, to
  // answer EWOULDBLOCK.
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

// Must follow the failing call directly, since a later system call may overwrite the thread's last
// error; read_regular_file saves the error before it calls GetFileAttributesW for this reason.
int last_errno() { return errno_from(GetLastError()); }

HANDLE as_handle(FileHandle h) { return static_cast<HANDLE>(h); }

// An empty text returns at once, since a zero length makes the conversion fail. The first call,
// with no buffer, only counts the bytes; the second fills them. The length is explicit, so no
// terminating null is counted or written, and a failed count gives an empty string.
std::string utf8_from_wide(const wchar_t* text, int length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

// WriteFile takes a DWORD count, so the bytes go out in pieces of at most 1 GiB (1 << 30): a 3 GiB
// buffer takes at least three calls, and a short write loops again with the remainder.
int write_all(HANDLE h, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) return last_errno();
    done += written;
  }
  return 0;
}

}  // namespace

// WSA_FLAG_NO_HANDLE_INHERIT plays the part SOCK_CLOEXEC plays on Linux; WSA_FLAG_OVERLAPPED keeps
// the socket usable for overlapped I/O.
SocketHandle open_socket(int family, int type, int protocol) {
  const SOCKET s =
      WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

// SOCKET_ERROR becomes -1, so callers test the same 0 or -1 as close returns on Linux.
int close_socket(SocketHandle socket) { return ::closesocket(static_cast<SOCKET>(socket)) == 0 ? 0 : -1; }

void shut_down_socket(SocketHandle socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

std::string environment_variable(const char* name) {
  // Each byte of the name becomes one wide character, which is right for ASCII names only.
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wide_name.c_str());
  // An unset variable and one set to nothing both come back empty.
  return value ? utf8_from_wide(value, static_cast<int>(wcslen(value))) : std::string();
}

// Going through char8_t makes the path read the bytes as UTF-8 and widen them, instead of reading
// them in the current code page.
std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// argc and argv are ignored: they are in the code page, so the arguments are rebuilt from the wide
// command line. Entry 0, the program name, is skipped as argv + 1 skips it on Linux; if the
// command line cannot be split, the list is empty.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(utf8_from_wide(wide[i], static_cast<int>(wcslen(wide[i]))));
  LocalFree(wide);
  return args;
}

std::FILE* open_file(const std::filesystem::path& file, const char* mode) {
  // Each mode byte is widened alone, which holds for the ASCII mode letters such as "rb".
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file_name(file).c_str(), wide_mode.c_str());
}

void set_up_console() {
  // Our output is UTF-8; a console shows it as such once told. A pipe or file gets the bytes.
  SetConsoleOutputCP(CP_UTF8);
}

std::filesystem::path known_folder(KnownFolder which) {
  // Starting at Documents means the pointer is never left unset, whatever value the switch meets.
  const KNOWNFOLDERID* id = &FOLDERID_Documents;
  switch (which) {
    case KnownFolder::Documents:
      id = &FOLDERID_Documents;
      break;
    case KnownFolder::RoamingAppData:
      id = &FOLDERID_RoamingAppData;
      break;
    case KnownFolder::ProgramFiles:
      id = &FOLDERID_ProgramFiles;
      break;
    case KnownFolder::ProgramFilesX86:
      id = &FOLDERID_ProgramFilesX86;
      break;
  }
  PWSTR path = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path)) && path) out = path;
  // Freed whether or not the call succeeded; CoTaskMemFree accepts null.
  CoTaskMemFree(path);
  return out;
}

namespace {

// Mixed into every sealed blob, so a blob another program sealed for the same user does not open here.
DATA_BLOB seal_entropy() {
  // The size excludes the terminating null. Every blob is opened with this same text, so changing
  // it would leave every blob sealed before unopenable.
  static const char kPurpose[] = "Kestrova key pairs";
  return {static_cast<DWORD>(sizeof(kPurpose) - 1), reinterpret_cast<BYTE*>(const_cast<char*>(kPurpose))};
}

bool crypt_blob(std::string_view in, std::string& out, bool seal) {
  DATA_BLOB input{static_cast<DWORD>(in.size()), reinterpret_cast<BYTE*>(const_cast<char*>(in.data()))};
  DATA_BLOB entropy = seal_entropy();
  DATA_BLOB output{};
  // Both directions pass the same entropy; CRYPTPROTECT_UI_FORBIDDEN makes the system fail rather
  // than prompt the user.
  const BOOL done = seal ? CryptProtectData(&input, L"Kestrova", &entropy, nullptr, nullptr,
                                            CRYPTPROTECT_UI_FORBIDDEN, &output)
                         : CryptUnprotectData(&input, nullptr, &entropy, nullptr, nullptr,
                                              CRYPTPROTECT_UI_FORBIDDEN, &output);
  if (!done) return false;
  out.assign(reinterpret_cast<const char*>(output.pbData), output.cbData);
  // The system's buffer may hold the opened plain text, so it is wiped after the copy into `out`
  // and before it is freed.
  SecureZeroMemory(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return true;
}

}  // namespace

bool seal_for_user(std::string_view plain, std::string& sealed) { return crypt_blob(plain, sealed, true); }

bool open_sealed(std::string_view sealed, std::string& plain) { return crypt_blob(sealed, plain, false); }

std::filesystem::path executable_path() {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A result equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // 520, 1040, ...) until the name fits; a return of 0 gives an empty path, as a failed read of
    // the link does on Linux.
    if (n < buf.size()) {
      buf.resize(n);
      return std::filesystem::path(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

// Mask 1 names the first processor only; the mask covers the whole process, so no per-thread loop
// is needed here.
void bind_process_to_first_processor() { SetProcessAffinityMask(GetCurrentProcess(), 1); }

void release_unused_memory() {
  HeapCompact(GetProcessHeap(), 0);
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

// Any value other than 1 tests standard error.
bool is_terminal(int stream) { return _isatty(stream == 1 ? 1 : 2) != 0; }

namespace {
void (*g_on_stop)() = nullptr;
// Returning TRUE for Ctrl-C, Ctrl-Break and a closed console keeps the default handler from ending
// the process at once for those; any other event returns FALSE and goes on to the next handler.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (g_on_stop) g_on_stop();
  return TRUE;
}
}  // namespace

void install_stop_handler(void (*on_stop)()) {
  g_on_stop = on_stop;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void exit_immediately(int code) {
  // If ending the process fails, _Exit follows, so the function still never returns.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  std::_Exit(code);
}

bool folder_writable(const std::filesystem::path& folder) {
  // Access rights alone do not tell (virtualised Program Files, read-only media): try a file.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // The probe name carries the process number and the attempt, say
    // ".kestrova-write-test-1234-0"; a name already taken tries the next, up to 8, and any other
    // error means not writable. The delete-on-close flag removes the probe when the handle closes.
    const auto probe = folder / (L".kestrova-write-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(attempt));
    HANDLE h = CreateFileW(file_name(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

long process_id() { return static_cast<long>(GetCurrentProcessId()); }

int read_regular_file(const std::filesystem::path& file, std::string& bytes, size_t limit) {
  // Sharing read, write and delete lets other programs go on using the file while it is read, so
  // the file may grow, which the limit check inside the loop catches.
  HANDLE h = CreateFileW(file_name(file).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A folder cannot be opened this way: it is no regular file either.
    const DWORD error = GetLastError();
    // The open failed, so the attributes tell a folder apart; a folder answers EINVAL as on Linux,
    // anything else keeps the open's error.
    const DWORD attributes = GetFileAttributesW(file_name(file).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return EINVAL;
    return errno_from(error);
  }
  int err = 0;
  LARGE_INTEGER size{};
  // FILE_TYPE_DISK refuses pipes, consoles and character devices.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    err = EINVAL;
  } else if (!GetFileSizeEx(h, &size)) {
    err = last_errno();
  } else if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    err = EFBIG;
  }
  char buf[65536];
  while (err == 0) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      err = last_errno();
      break;
    }
    if (n == 0) break;
    // With a limit of 100000, a 100000-byte file reads 65536 then 34464 bytes and passes; one more
    // byte fails with EFBIG.
    if (bytes.size() + n > limit) {
      err = EFBIG;  // grew while being read
      break;
    }
    bytes.append(buf, n);
  }
  CloseHandle(h);
  return err;
}

int write_new_file_durably(const std::filesystem::path& temp, std::string_view bytes,
                           const std::filesystem::path& like) {
  // A new file takes the rights its folder hands down, which the old file had as well; the
  // read-only mark is the one attribute a user sets by hand, so it is carried over.
  const DWORD old_attributes = GetFileAttributesW(file_name(like).c_str());
  HANDLE h = CreateFileW(file_name(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_errno();
  int err = write_all(h, bytes);
  if (err == 0 && !FlushFileBuffers(h)) err = last_errno();
  if (!CloseHandle(h) && err == 0) err = last_errno();
  // Set only after the bytes are written and the handle closed; this sets READONLY as the file's
  // only attribute, and its result is not checked, so `err` stays 0 even if it fails.
  if (err == 0 && old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(file_name(temp).c_str(), FILE_ATTRIBUTE_READONLY);
  if (err != 0) DeleteFileW(file_name(temp).c_str());
  return err;
}

int replace_file(const std::filesystem::path& temp, const std::filesystem::path& target) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk; on failure `temp`
  // is removed, as on Linux.
  if (MoveFileExW(file_name(temp).c_str(), file_name(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  const int err = last_errno();
  DeleteFileW(file_name(temp).c_str());
  return err;
}

int open_append_file(const std::filesystem::path& file, bool fresh, unsigned long long keep,
                     AppendFile& out) {
  // Read and delete are shared but write is not, so no second writer can open the file while it is
  // held.
  HANDLE h = CreateFileW(file_name(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                         fresh ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_errno();
  LARGE_INTEGER end{};
  if (!fresh) end.QuadPart = static_cast<LONGLONG>(keep);
  // With `keep` 4096 on a 10000-byte file, the pointer moves to 4096 and SetEndOfFile cuts there,
  // so the next write lands at byte 4096; a fresh file is already empty and only has its pointer
  // set to 0.
  if (!SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || (!fresh && !SetEndOfFile(h))) {
    const int err = last_errno();
    CloseHandle(h);
    return err;
  }
  out.fd = h;
  return 0;
}

int append_durably(AppendFile& file, std::string_view bytes) {
  if (!file.is_open()) return EBADF;
  const int err = write_all(as_handle(file.fd), bytes);
  if (err != 0) return err;
  return FlushFileBuffers(as_handle(file.fd)) ? 0 : last_errno();
}

void close_append_file(AppendFile& file) {
  if (file.is_open()) CloseHandle(as_handle(file.fd));
  file.fd = kNoFile;
}

int sync_path(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(file_name(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_errno();
  // NTFS logs a folder's entries itself.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
  // FlushFileBuffers needs a handle with GENERIC_WRITE, so a file this user may not write fails
  // here even though only a flush is asked.
  HANDLE h = CreateFileW(file_name(path).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_errno();
  const int err = FlushFileBuffers(h) ? 0 : last_errno();
  CloseHandle(h);
  return err;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  // Without this test, release would close the very handle about to be taken over.
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNoFile);
    path_ = std::move(other.path_);
  }
  return *this;
}

int FileLock::try_lock(const std::filesystem::path& lock_file) {
  release();
  // Opened by one holder at a time (no sharing) and, as a lock file, gone when its handle closes,
  // however the process ends; hidden while it is there. A lock on the locked file itself would stop
  // it being replaced. A file of that name that holds something is locked but never removed.
  for (int round = 0; round < 16; ++round) {
    // CREATE_NEW with no sharing and delete-on-close: a lock file made here vanishes when its
    // handle closes. When it exists already, its attributes decide: a folder gives EISDIR, a link
    // (reparse point) EINVAL, an empty file is opened to be removed on close and a file with
    // content to be kept. A file that vanishes between the steps starts another round; 16 rounds
    // without success answer EWOULDBLOCK.
    HANDLE h = CreateFileW(file_name(lock_file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_EXISTS) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!GetFileAttributesExW(file_name(lock_file).c_str(), GetFileExInfoStandard, &data)) {
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) continue;  // its holder let go meanwhile
        return errno_from(error);
      }
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return EINVAL;
      const bool empty = data.nFileSizeHigh == 0 && data.nFileSizeLow == 0;
      h = CreateFileW(file_name(lock_file).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      empty ? FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL, nullptr);
      error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
      if (error == ERROR_FILE_NOT_FOUND) continue;
    }
    // Another holder has the file open without sharing, so this open is refused.
    if (error == ERROR_SHARING_VIOLATION) return EWOULDBLOCK;
    if (error != ERROR_SUCCESS) return errno_from(error);
    handle_ = h;
    path_ = lock_file;
    return 0;
  }
  return EWOULDBLOCK;
}

void FileLock::release() {
  if (handle_ == kNoFile) return;
  // A lock file opened with delete-on-close disappears here; one that held something was opened
  // without it and stays.
  CloseHandle(as_handle(handle_));  // closing drops the lock and removes a lock file
  handle_ = kNoFile;
  path_.clear();
}

}  // namespace kestrova::platform
