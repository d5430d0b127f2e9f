#include "settings/local_keys.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/atomic_file.h"

namespace kestrova {

std::filesystem::path local_keys_path(const std::filesystem::path& program_folder) {
  return program_folder / "options" / "keys.txt";
}

ApiKeyPool read_local_keys(const std::filesystem::path& file) {
  ApiKeyPool pool;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
    pool.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return pool;
}

bool write_local_keys(const std::filesystem::path& file, const ApiKeyPool& pool, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (!fs::exists(file, ec)) {
    // Empty, and owner-only before the first secret: the writer keeps an existing file's mode.
    std::ofstream(file, std::ios::binary).close();
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  std::string bytes;
  for (const ApiKeyPair& pair : pool) bytes += pair.appkey + '\t' + pair.appsecret + '\n';
  const WriteResult written = write_file_atomically(file, bytes);
  error = written.error;
  return written.ok;
}

}  // namespace kestrova
