#pragma once
// Key pairs the user enters on this computer, for when no configuration address answers. They
// live in a file of their own in the program folder, readable by its owner only; the secrets are
// never printed or logged.
#include <filesystem>
#include <string>

#include "settings/key_pool.h"

namespace kestrova {

std::filesystem::path local_keys_path(const std::filesystem::path& program_folder);

// The pairs of the file, one "APPKEY<TAB>SECRET" per line; empty when there is no file.
ApiKeyPool read_local_keys(const std::filesystem::path& file);

// Replaces the file with `pool`; a new file is made readable by its owner only before any
// secret is written. False and `error` when it cannot be written.
bool write_local_keys(const std::filesystem::path& file, const ApiKeyPool& pool, std::string& error);

}  // namespace kestrova
