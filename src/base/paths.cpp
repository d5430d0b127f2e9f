#include "base/paths.h"

#include <cstdlib>
#include <system_error>

namespace kestrova {

std::filesystem::path program_folder() {
  if (const char* home = std::getenv("KESTROVA_HOME"); home && *home) {
    return std::filesystem::path(home);
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace kestrova
