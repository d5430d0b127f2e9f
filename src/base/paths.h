#pragma once
#include <filesystem>

namespace kestrova {

// The program folder: $KESTROVA_HOME when set, otherwise the folder of the running executable.
std::filesystem::path program_folder();

// Where "options/options.ini" and "temp.xls" live, and the folder the default save path points
// into. A portable copy's folder, or $KESTROVA_HOME, holds all of them; an installed program uses
// the user's folders instead.
struct DataFolders {
  std::filesystem::path settings;  // $XDG_CONFIG_HOME/kestrova, else ~/.config/kestrova
  std::filesystem::path save;      // $XDG_DOCUMENTS_DIR, ~/Documents when it exists, else ~
};

#ifdef _WIN32
// The installer writes this file beside the programs, wherever it was told to install them.
inline constexpr const char* kInstalledMarker = "installed";
#else
// An install puts this file under its prefix (PREFIX/share/kestrova/installed).
inline constexpr const char* kInstalledMarker = "share/kestrova/installed";
#endif

// Whether `program` is an installed copy's folder: on Linux under /usr or /opt, or with the marker
// in the prefix above it; on Windows under Program Files, or with the marker beside the programs.
// Decided by place rather than by write access, so root (or an administrator) running the
// installed program still gets its own folders instead of the program's.
bool installed_program_folder(const std::filesystem::path& program);

#ifdef _WIN32
// Whether `folder` is `root` or lies inside it, names compared as Windows compares them (without
// regard to case, either separator) once "." and ".." are resolved.
bool folder_is_inside(const std::filesystem::path& folder, const std::filesystem::path& root);
#endif

// `env_home` is the value of $KESTROVA_HOME (null when unset); `installed` is what
// installed_program_folder says. Pure, so each case can be tried without touching the disk.
DataFolders data_folders_for(const std::filesystem::path& program, const char* env_home, bool installed,
                             const char* xdg_config, const char* xdg_documents, const char* home,
                             bool documents_exist);

// The same for this process, read from the environment and the disk; creates the settings folder
// when it falls back to the user's one, unless `create` is false (a command that only reads).
DataFolders data_folders(const std::filesystem::path& program, bool create = true);

}  // namespace kestrova
