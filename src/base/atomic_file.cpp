#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

#include "base/system_error_text.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The reason is shown to the user as it stands: Chinese for the common failures.
WriteResult failure(int err) { return {false, system_error_text(err)}; }

// The file a write to `path` lands in: links are followed so they stay links. A link to a
// missing file names the file to create.
bool resolve_links(const fs::path& path, fs::path& target, int& err) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (ec || st.type() != fs::file_type::symlink) return true;  // missing or not a link: itself
    fs::path next = fs::read_symlink(target, ec);
    if (ec) {
      err = ec.value();
      return false;
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  err = ELOOP;
  return false;
}

// A fresh name beside the target; the kernel applies the umask to a new file's bits.
int open_temporary(const fs::path& target, fs::path& temp, int& err) {
  static std::atomic<unsigned> serial{0};
  static const unsigned salt = std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = target;
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(salt) + "-" +
            std::to_string(serial.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  err = errno;
  return -1;
}

int write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

WriteResult write_file_atomically(const fs::path& path, std::string_view bytes) noexcept {
  try {
    fs::path target;
    int err = 0;
    if (!resolve_links(path, target, err)) return failure(err);
    fs::path temp;
    const int fd = open_temporary(target, temp, err);
    if (fd < 0) return failure(err);
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) err = errno;
    if (err == 0) err = write_all(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
      ::unlink(temp.c_str());
      return failure(err);
    }
    return {true, {}};
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "unknown failure"};
  }
}

}  // namespace kestrova
