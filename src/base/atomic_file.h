#pragma once
// The one way files are replaced: a reader never sees half a file, and a failed write leaves the
// old file as it was.
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrova {

struct WriteResult {
  bool ok = false;
  std::string error;  // why the file was not written, readable; empty when ok
};

// Writes `bytes` to a temporary file in the target's folder, syncs it to disk and renames it over
// the target. A symbolic link stays a link: the file it points to is replaced. An existing
// target keeps its permission bits; a new file gets the default ones. On failure the temporary
// file is removed. Never throws.
WriteResult write_file_atomically(const std::filesystem::path& path, std::string_view bytes) noexcept;

}  // namespace kestrova
