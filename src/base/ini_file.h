#pragma once
// A profile (INI) file read and written key by key like the Windows profile API: the file is
// GBK on disk, values here are UTF-8; a write keeps every other line of the file as it was.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// The value of `key` in `section` (names compared ignoring ASCII case), "" when missing.
// Values longer than 10,239 bytes are cut there, as the Windows profile functions cut them.
std::string ini_read(const std::filesystem::path& file, const std::string& section, const std::string& key);

// Sets `key` in `section`, creating the section or the key at need. Returns false when the file
// cannot be written (it is replaced atomically: temporary file, then rename). Does not create
// missing folders.
bool ini_write(const std::filesystem::path& file, const std::string& section, const std::string& key,
               const std::string& value);

// Sets several keys of one section in a single replacement of the file (same rules as ini_write).
bool ini_write_keys(const std::filesystem::path& file, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace kestrova
