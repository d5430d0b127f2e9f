#include "base/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <system_error>

#include "base/platform.h"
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

}  // namespace

WriteResult write_file_atomically(const fs::path& path, std::string_view bytes) noexcept {
  try {
    fs::path target;
    int err = 0;
    if (!resolve_links(path, target, err)) return failure(err);
    // A fresh name beside the target; an existing one (left by a crash) is never touched.
    static std::atomic<unsigned> serial{0};
    static const unsigned salt = std::random_device{}();
    fs::path temp;
    err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      temp = target;
      temp += ".tmp-" + std::to_string(platform::process_id()) + "-" + std::to_string(salt) + "-" +
              std::to_string(serial.fetch_add(1));
      err = platform::write_new_file_durably(temp, bytes, target);
    }
    if (err == 0) err = platform::replace_file(temp, target);
    if (err != 0) return failure(err);
    return {true, {}};
  } catch (const std::exception& e) {
    return {false, e.what()};
  } catch (...) {
    return {false, "unknown failure"};
  }
}

}  // namespace kestrova
