#pragma once
// Certificates trusted besides the system's: SERVER key `ca_file` (a test marketplace's own, a
// company's inspecting proxy). They are added to the system's store, never in its place, so every
// other https address keeps working.
#include <filesystem>
#include <string>

#include "base/platform.h"
#include "base/server_settings.h"

namespace kestrova {

// Trusts the PEM certificates of `file` (one or more) from the next transfer on, for every
// client in net/; an empty path goes back to the system's store alone. Returns "" when taken,
// else why not (no such file, no certificate in it, a TLS library that cannot add to the system's
// store), and then the system's store alone is used.
std::string trust_extra_certificates(const std::filesystem::path& file);

// The same for the `ca_file` of `server`; a relative name is taken from the options folder.
inline std::string trust_extra_certificates(const ServerSettings& server,
                                            const std::filesystem::path& program_folder) {
  if (server.ca_file.empty()) return trust_extra_certificates(std::filesystem::path());
  const std::filesystem::path file = platform::path_from_utf8(server.ca_file);
  return trust_extra_certificates(
      file.is_absolute() ? file : options_file_path(program_folder).parent_path() / file);
}

}  // namespace kestrova
