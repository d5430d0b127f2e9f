/*
 * Builds the Save path a session starts with from the program folder and a seconds count.
 */
#include "settings/default_save_path.h"

#include "base/log_time.h"

namespace kestrova {

std::string default_save_path(const std::filesystem::path& program_folder,
                              std::chrono::system_clock::time_point now) {
  // Trailing slashes collapse to one, so "/opt/k//" gives "/opt/k/aliT…csv", while a bare "/"
  // stays as it is.
  std::string folder = program_folder.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.ends_with('/')) folder += '/';
  return folder + "aliT" + std::to_string(seconds_since_beijing_epoch(now)) + ".csv";
}

}  // namespace kestrova
