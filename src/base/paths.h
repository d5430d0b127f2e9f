#pragma once
#include <filesystem>

namespace kestrova {

// The program folder: $KESTROVA_HOME when set, otherwise the folder of the running executable.
std::filesystem::path program_folder();

}  // namespace kestrova
