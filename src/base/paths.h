#pragma once
#include <filesystem>

namespace kestrova {

// The program folder: $KESTROVA_HOME when set, otherwise the folder of the running executable.
std::filesystem::path program_folder();

// Where "options/options.ini" and "temp.xls" live, and the folder the default save path points
// into. A writable program folder (a portable copy, or $KESTROVA_HOME) holds all of them; an
// installed program (read-only folder under /usr) uses the user's folders instead.
struct DataFolders {
  std::filesystem::path settings;  // $XDG_CONFIG_HOME/kestrova, else ~/.config/kestrova
  std::filesystem::path save;      // $XDG_DOCUMENTS_DIR, ~/Documents when it exists, else ~
};

// `env_home` is the value of $KESTROVA_HOME (null when unset); `writable` says whether the
// program folder accepts new files. Pure, so each case can be tried without touching the disk.
DataFolders data_folders_for(const std::filesystem::path& program, const char* env_home, bool writable,
                             const char* xdg_config, const char* xdg_documents, const char* home,
                             bool documents_exist);

// The same for this process, read from the environment and the disk; creates the settings folder
// when it falls back to the user's one.
DataFolders data_folders(const std::filesystem::path& program);

}  // namespace kestrova
