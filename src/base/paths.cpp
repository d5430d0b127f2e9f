#include "base/paths.h"

#include <cstdlib>
#include <system_error>

#include "base/platform.h"

namespace kestrova {

std::filesystem::path program_folder() {
  if (const std::string home = platform::environment_variable("KESTROVA_HOME"); !home.empty()) {
    return platform::path_from_utf8(home);
  }
  const std::filesystem::path exe = platform::executable_path();
  std::error_code ec;
  if (exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

namespace {

bool set(const char* value) { return value && *value; }

}  // namespace

#ifdef _WIN32
namespace {

// Folder names on Windows differ in case only when they differ in a letter outside ASCII, and
// Program Files is spelt in ASCII on every system.
std::wstring folded(const std::filesystem::path& part) {
  std::wstring text = part.native();
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

}  // namespace

bool folder_is_inside(const std::filesystem::path& folder, const std::filesystem::path& root) {
  const std::filesystem::path f = folder.lexically_normal(), r = root.lexically_normal();
  auto a = f.begin();
  for (auto b = r.begin(); b != r.end(); ++b) {
    if (b->empty()) continue;  // the empty last part of "C:\Program Files\"
    if (a == f.end() || folded(*a) != folded(*b)) return false;
    ++a;
  }
  return !r.empty();
}
#endif

bool installed_program_folder(const std::filesystem::path& program) {
  std::error_code ec;
#ifdef _WIN32
  using platform::KnownFolder;
  for (KnownFolder root : {KnownFolder::ProgramFiles, KnownFolder::ProgramFilesX86}) {
    const std::filesystem::path folder = platform::known_folder(root);
    if (!folder.empty() && folder_is_inside(program, folder)) return true;
  }
  return std::filesystem::exists(program / kInstalledMarker, ec);
#else
  const std::filesystem::path folder = std::filesystem::absolute(program, ec).lexically_normal();
  auto first = folder.begin();
  if (first != folder.end() && ++first != folder.end() && (*first == "usr" || *first == "opt")) return true;
  return std::filesystem::exists(folder.parent_path() / kInstalledMarker, ec);
#endif
}

DataFolders data_folders_for(const std::filesystem::path& program, const char* env_home, bool installed,
                             const char* xdg_config, const char* xdg_documents, const char* home,
                             bool documents_exist) {
  if (set(env_home) || !installed || !set(home)) return {program, program};
  const std::filesystem::path user_home(home);
  DataFolders folders;
  // Relative values are not valid in the XDG rules and are ignored.
  if (set(xdg_config) && std::filesystem::path(xdg_config).is_absolute()) {
    folders.settings = std::filesystem::path(xdg_config) / "kestrova";
  } else {
    folders.settings = user_home / ".config" / "kestrova";
  }
  if (set(xdg_documents) && std::filesystem::path(xdg_documents).is_absolute()) {
    folders.save = xdg_documents;
  } else if (documents_exist) {
    folders.save = user_home / "Documents";
  } else {
    folders.save = user_home;
  }
  return folders;
}

#ifdef _WIN32
DataFolders data_folders(const std::filesystem::path& program, bool create) {
  // A copy installed under Program Files keeps its settings in %APPDATA%\Kestrova and saves into
  // Documents; a portable copy (or one given KESTROVA_HOME) keeps everything beside the exe.
  using platform::KnownFolder;
  if (!platform::environment_variable("KESTROVA_HOME").empty()) return {program, program};
  const std::filesystem::path app_data = platform::known_folder(KnownFolder::RoamingAppData);
  if (!installed_program_folder(program) || app_data.empty()) return {program, program};
  DataFolders folders;
  folders.settings = app_data / "Kestrova";
  folders.save = platform::known_folder(KnownFolder::Documents);
  if (folders.save.empty()) folders.save = program;
  std::error_code ec;
  if (create) std::filesystem::create_directories(folders.settings, ec);
  return folders;
}
#else
DataFolders data_folders(const std::filesystem::path& program, bool create) {
  const char* home = std::getenv("HOME");
  std::error_code ec;
  const bool documents_exist =
      set(home) && std::filesystem::is_directory(std::filesystem::path(home) / "Documents", ec);
  DataFolders folders = data_folders_for(program, std::getenv("KESTROVA_HOME"),
                                         installed_program_folder(program), std::getenv("XDG_CONFIG_HOME"),
                                         std::getenv("XDG_DOCUMENTS_DIR"), home, documents_exist);
  // The settings writer expects its folder's parent to exist.
  if (create && folders.settings != program) std::filesystem::create_directories(folders.settings, ec);
  return folders;
}

#endif

}  // namespace kestrova
