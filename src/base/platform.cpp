#include "base/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

namespace kestrova::platform {

SocketHandle open_socket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int close_socket(SocketHandle socket) { return ::close(socket); }

void shut_down_socket(SocketHandle socket) { ::shutdown(socket, SHUT_RDWR); }

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(text); }

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void set_up_console() {}

std::FILE* open_file(const std::filesystem::path& file, const char* mode) {
  return std::fopen(file.c_str(), mode);
}

std::filesystem::path executable_path() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

void bind_process_to_first_processor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  // Threads started before this call keep their own mask, so each is set as well.
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      char* end = nullptr;
      const long tid = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0')
        ::sched_setaffinity(static_cast<pid_t>(tid), sizeof set, &set);
    }
    ::closedir(tasks);
  }
  ::sched_setaffinity(0, sizeof set, &set);
}

void release_unused_memory() { ::malloc_trim(0); }

bool is_terminal(int stream) { return ::isatty(stream == 1 ? STDOUT_FILENO : STDERR_FILENO) != 0; }

namespace {
void (*g_on_stop)() = nullptr;
extern "C" void on_stop_signal(int) {
  if (g_on_stop) g_on_stop();
}
}  // namespace

void install_stop_handler(void (*on_stop)()) {
  g_on_stop = on_stop;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void exit_immediately(int code) { ::_exit(code); }

bool folder_writable(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK) == 0; }

long process_id() { return static_cast<long>(::getpid()); }

int read_regular_file(const std::filesystem::path& file, std::string& bytes, size_t limit) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = EINVAL;
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    err = EFBIG;
  }
  char buf[65536];
  while (err == 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      err = EFBIG;  // grew while being read
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return err;
}

int write_new_file_durably(const std::filesystem::path& temp, std::string_view bytes,
                           const std::filesystem::path& like) {
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  struct stat old {};
  if (::stat(like.c_str(), &old) == 0) {
    // The replaced file keeps its owner and group where this process may set them (root, or a
    // group it belongs to); where it may not, the new file is the writer's, as any new file is.
    // Before the mode, which a change of owner may clear bits of.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
  }
  for (size_t done = 0; err == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  return err;
}

int replace_file(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (::rename(temp.c_str(), target.c_str()) == 0) return 0;
  const int err = errno;
  ::unlink(temp.c_str());
  return err;
}

int open_append_file(const std::filesystem::path& file, bool fresh, unsigned long long keep,
                     AppendFile& out) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (fresh ? O_CREAT | O_TRUNC : 0);
  const int fd = ::open(file.c_str(), flags, 0666);
  if (fd < 0) return errno;
  if (!fresh && ::ftruncate(fd, static_cast<off_t>(keep)) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  out.fd = fd;
  return 0;
}

int append_durably(AppendFile& file, std::string_view bytes) {
  if (file.fd < 0) return EBADF;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return ::fdatasync(file.fd) == 0 ? 0 : errno;
}

void close_append_file(AppendFile& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

int sync_path(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = ::fdatasync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), path_(std::move(other.path_)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, kNoFile);
    path_ = std::move(other.path_);
  }
  return *this;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int FileLock::try_lock(const std::filesystem::path& lock_file) {
  release();
  // A holder removes the name before it lets go: a lock taken on a file that lost its name meanwhile
  // keeps no one out, so it is dropped and the name tried again. Each round needs another command to
  // have taken and left the lock in between; a few rounds are plenty.
  for (int round = 0; round < 16; ++round) {
    // flock belongs to the open file, so a second open in this same process is kept out too.
    const int fd =
        ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      const int err = S_ISDIR(held.st_mode) ? EISDIR : EINVAL;
      ::close(fd);
      return err;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
      ::close(fd);
      return err;
    }
    struct stat named {};
    if (::lstat(lock_file.c_str(), &named) == 0 && same_file(named, held)) {
      handle_ = fd;
      path_ = lock_file;
      return 0;
    }
    ::close(fd);
  }
  return EWOULDBLOCK;
}

void FileLock::release() {
  if (handle_ == kNoFile) return;
  // Removed while still held, so no one can lock the name in between; an empty file only, as a lock
  // file is: a file of the same name that holds something is not ours to remove.
  struct stat held {};
  struct stat named {};
  if (::fstat(handle_, &held) == 0 && held.st_size == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      same_file(named, held))
    ::unlink(path_.c_str());
  ::close(handle_);  // closing drops the lock
  handle_ = kNoFile;
  path_.clear();
}

}  // namespace kestrova::platform
