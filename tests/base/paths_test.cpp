/*
 * Tests how the settings and save folders are chosen. data_folders_for is tested as a pure
 * function of its inputs, installed_program_folder by where the program lies or by an install
 * marker, and data_folders against the real environment. Case tables list each input combination
 * with the folders expected, and SCOPED_TRACE or a streamed name marks the failing case. The POSIX
 * and Windows branches check the same rules against each platform's install places.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/platform.h"
#include "support/files.h"

namespace kestrova {
namespace {

TEST(DataFolders, PortableCopyKeepsEverythingBesideTheProgram) {
  struct Case {
    const char* name;
    const char* env_home;
    bool installed;
    const char* xdg_config;
    const char* xdg_documents;
    const char* home;
    bool documents_exist;
    const char* settings;
    const char* save;
  } cases[] = {
      {"portable copy", nullptr, false, "/cfg", "/docs", "/home/u", true, "/opt/k", "/opt/k"},
      {"KESTROVA_HOME even when installed", "/opt/k", true, "/cfg", nullptr, "/home/u", true, "/opt/k",
       "/opt/k"},
      {"no HOME to fall back on", nullptr, true, nullptr, nullptr, nullptr, false, "/opt/k", "/opt/k"},
      {"installed, XDG folders set", nullptr, true, "/cfg", "/docs", "/home/u", true, "/cfg/kestrova",
       "/docs"},
      {"installed, Documents exists", nullptr, true, nullptr, nullptr, "/home/u", true,
       "/home/u/.config/kestrova", "/home/u/Documents"},
      {"installed, no Documents", nullptr, true, "", "", "/home/u", false, "/home/u/.config/kestrova",
       "/home/u"},
      {"relative XDG values are ignored", nullptr, true, "cfg", "docs", "/home/u", false,
       "/home/u/.config/kestrova", "/home/u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases show the order of precedence. An env_home value, a portable copy, or an installed
    // copy with no HOME puts both folders beside the program. Otherwise absolute XDG values win,
    // then HOME/.config/kestrova and HOME/Documents, with HOME itself used when Documents is
    // missing. Empty or relative XDG values count as unset.
    const DataFolders f = data_folders_for("/opt/k", c.env_home, c.installed, c.xdg_config, c.xdg_documents,
                                           c.home, c.documents_exist);
    EXPECT_EQ(f.settings, std::filesystem::path(c.settings));
    EXPECT_EQ(f.save, std::filesystem::path(c.save));
  }
}

#ifndef _WIN32
// Root may write anywhere: where the program lies decides, not write access.
TEST(DataFolders, InstalledIsDecidedByPlace) {
  struct Case {
    const char* folder;
    bool installed;
  } cases[] = {
      {"/usr/bin", true},          {"/usr/local/bin", true},
      {"/opt/kestrova/bin", true}, {"/usr/../usr/bin", true},
      {"/usr2/bin", false},        {"/home/u/kestrova", false},
      {"/tmp/opt/bin", false},     {"/", false},
  };
  // /usr/../usr/bin counts as installed, while /usr2/bin and /tmp/opt/bin do not: a known place
  // must match from the root and by whole path components.
  for (const Case& c : cases) EXPECT_EQ(installed_program_folder(c.folder), c.installed) << c.folder;

  // Elsewhere, the marker an install puts under its prefix.
  test::TempFolder prefix;
  std::filesystem::create_directories(prefix.path() / "bin");
  EXPECT_FALSE(installed_program_folder(prefix.path() / "bin"));
  std::filesystem::create_directories((prefix.path() / kInstalledMarker).parent_path());
  // An empty file is enough, and the marker is looked for under the parent of the given bin
  // folder.
  test::write_bytes(prefix.path() / kInstalledMarker, "");
  EXPECT_TRUE(installed_program_folder(prefix.path() / "bin"));
}

TEST(DataFolders, AReadingCommandCreatesNoFolder) {
  test::TempFolder home;
  const char* saved = std::getenv("HOME");
  const std::string saved_home = saved ? saved : "";
  // Points HOME at an empty folder, so the expected settings path is known and no real user folder
  // is touched.
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  // With false only the paths are computed; the later call without it creates the settings folder.
  const DataFolders f = data_folders("/usr/bin", false);
  EXPECT_EQ(f.settings, home.path() / ".config" / "kestrova");
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));
  data_folders("/usr/bin");
  EXPECT_TRUE(std::filesystem::is_directory(f.settings));
  if (saved) setenv("HOME", saved_home.c_str(), 1);
}
#else
TEST(DataFolders, InstalledIsDecidedByPlaceOnWindows) {
  struct Case {
    const char* folder;
    const char* root;
    bool inside;
  } cases[] = {
      {"C:\\Program Files\\Kestrova", "C:\\Program Files", true},
      {"c:\\PROGRAM FILES\\Kestrova", "C:\\Program Files\\", true},
      {"C:/Program Files/Kestrova/", "C:\\Program Files", true},
      {"C:\\Program Files", "C:\\Program Files", true},
      {"C:\\Program Files\\..\\Users\\u\\Kestrova", "C:\\Program Files", false},
      {"C:\\Program Files (x86)\\Kestrova", "C:\\Program Files", false},
      {"D:\\Program Files\\Kestrova", "C:\\Program Files", false},
      {"C:\\Users\\u\\Program Files\\Kestrova", "C:\\Program Files", false},
      {"C:\\Kestrova", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(folder_is_inside(c.folder, c.root), c.inside) << c.folder << " " << c.root;

  using platform::KnownFolder;
  const std::filesystem::path program_files = platform::known_folder(KnownFolder::ProgramFiles);
  const std::filesystem::path app_data = platform::known_folder(KnownFolder::RoamingAppData);
  ASSERT_FALSE(program_files.empty());
  ASSERT_FALSE(app_data.empty());
  // Inside Program Files counts as installed without any marker.
  EXPECT_TRUE(installed_program_folder(program_files / "Kestrova"));

  // Anywhere else, the marker the installer writes beside the programs.
  test::TempFolder folder;
  EXPECT_FALSE(installed_program_folder(folder.path()));
  test::write_bytes(folder.path() / kInstalledMarker, "");
  EXPECT_TRUE(installed_program_folder(folder.path()));

  // Installed: the user's Application Data; portable: the program's own folder.
  if (!platform::environment_variable("KESTROVA_HOME").empty()) GTEST_SKIP() << "KESTROVA_HOME is set";
  DataFolders f = data_folders(program_files / "Kestrova", false);
  EXPECT_EQ(f.settings, app_data / "Kestrova");
  EXPECT_EQ(f.save, platform::known_folder(KnownFolder::Documents));
  // The marker alone makes this folder installed, so the settings move to Application Data.
  f = data_folders(folder.path(), false);
  EXPECT_EQ(f.settings, app_data / "Kestrova");
  std::filesystem::remove(folder.path() / kInstalledMarker);
  f = data_folders(folder.path(), false);
  EXPECT_EQ(f.settings, folder.path());
  EXPECT_EQ(f.save, folder.path());
}
#endif

}  // namespace
}  // namespace kestrova
