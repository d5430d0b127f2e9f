#include "settings/local_keys.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/platform.h"

namespace kestrova {
namespace {

// The first line of a sealed file; what follows it is the sealed "APPKEY<TAB>SECRET" lines.
constexpr std::string_view kSealedHeader = "KESTROVA-SEALED-KEYS 1\n";
constexpr size_t kMaxFileBytes = 1 << 20;

ApiKeyPool parse_pairs(std::string_view text) {
  ApiKeyPool pool;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size()) continue;
    pool.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return pool;
}

}  // namespace

std::filesystem::path local_keys_path(const std::filesystem::path& program_folder) {
  return program_folder / "options" / "keys.txt";
}

ApiKeyPool read_local_keys(const std::filesystem::path& file, bool* foreign) {
  if (foreign) *foreign = false;
  std::string bytes;
  if (platform::read_regular_file(file, bytes, kMaxFileBytes) != 0) return {};
  if (std::string_view(bytes).starts_with(kSealedHeader)) {
    std::string plain;
#ifdef _WIN32
    if (platform::open_sealed(std::string_view(bytes).substr(kSealedHeader.size()), plain)) {
      ApiKeyPool pool = parse_pairs(plain);
      std::fill(plain.begin(), plain.end(), '\0');
      return pool;
    }
#endif
    // Another user's or computer's pairs (or a damaged file): nothing of it can be used here.
    if (foreign) *foreign = true;
    return {};
  }
  ApiKeyPool pool = parse_pairs(bytes);
#ifdef _WIN32
  // Left in the clear by an earlier version: sealed from now on.
  if (!pool.empty()) {
    std::string error;
    write_local_keys(file, pool, error);
  }
#endif
  return pool;
}

bool write_local_keys(const std::filesystem::path& file, const ApiKeyPool& pool, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (!fs::exists(file, ec)) {
    // Empty, and owner-only before the first secret: the writer keeps an existing file's mode.
    if (std::FILE* f = platform::open_file(file, "wb")) std::fclose(f);
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  std::string bytes;
  for (const ApiKeyPair& pair : pool) bytes += pair.appkey + '\t' + pair.appsecret + '\n';
#ifdef _WIN32
  std::string sealed;
  const bool ok = platform::seal_for_user(bytes, sealed);
  std::fill(bytes.begin(), bytes.end(), '\0');
  if (!ok) {
    error = "系统没有加密密钥（CryptProtectData 失败）";
    return false;
  }
  bytes = std::string(kSealedHeader) + sealed;
#endif
  const WriteResult written = write_file_atomically(file, bytes);
  error = written.error;
  return written.ok;
}

}  // namespace kestrova
