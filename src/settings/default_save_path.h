#pragma once
// The Save path a session starts with: program folder + "/aliT" + seconds + ".csv".
#include <chrono>
#include <filesystem>
#include <string>

namespace kestrova {

// Seconds count from 1970-01-01 08:00:00 local time to `now`.
std::string default_save_path(const std::filesystem::path& program_folder,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace kestrova
