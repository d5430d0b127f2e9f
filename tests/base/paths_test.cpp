#include "base/paths.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(DataFolders, PortableCopyKeepsEverythingBesideTheProgram) {
  struct Case {
    const char* name;
    const char* env_home;
    bool writable;
    const char* xdg_config;
    const char* xdg_documents;
    const char* home;
    bool documents_exist;
    const char* settings;
    const char* save;
  } cases[] = {
      {"writable folder", nullptr, true, "/cfg", "/docs", "/home/u", true, "/opt/k", "/opt/k"},
      {"KESTROVA_HOME even read-only", "/opt/k", false, "/cfg", nullptr, "/home/u", true, "/opt/k", "/opt/k"},
      {"no HOME to fall back on", nullptr, false, nullptr, nullptr, nullptr, false, "/opt/k", "/opt/k"},
      {"installed, XDG folders set", nullptr, false, "/cfg", "/docs", "/home/u", true, "/cfg/kestrova",
       "/docs"},
      {"installed, Documents exists", nullptr, false, nullptr, nullptr, "/home/u", true,
       "/home/u/.config/kestrova", "/home/u/Documents"},
      {"installed, no Documents", nullptr, false, "", "", "/home/u", false, "/home/u/.config/kestrova",
       "/home/u"},
      {"relative XDG values are ignored", nullptr, false, "cfg", "docs", "/home/u", false,
       "/home/u/.config/kestrova", "/home/u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFolders f = data_folders_for("/opt/k", c.env_home, c.writable, c.xdg_config, c.xdg_documents,
                                           c.home, c.documents_exist);
    EXPECT_EQ(f.settings, std::filesystem::path(c.settings));
    EXPECT_EQ(f.save, std::filesystem::path(c.save));
  }
}

}  // namespace
}  // namespace kestrova
