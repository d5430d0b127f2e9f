// The real kestrova started where there is no display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_data.h"

namespace kestrova {
namespace {

#ifndef _WIN32
// Runs kestrova with `args` under `env`; what it said on stdout and stderr, and its exit code.
std::string run_kestrova(const std::string& env, const std::string& args, int& code) {
  const std::string program = std::string(KESTROVA_BINARY_DIR) + "/src/gui/kestrova";
  FILE* run = ::popen((env + " '" + program + "' " + args + " 2>&1").c_str(), "r");
  if (!run) return "popen failed";
  std::string said;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) said.append(buffer, n);
  const int status = ::pclose(run);
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

TEST(NoDisplay, SaysItNeedsAGraphicalSessionInOneLineAndEndsWithOne) {
  // Empty counts as unset, as it does for Qt.
  for (const char* unset : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                            "env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM="}) {
    SCOPED_TRACE(unset);
    int code = 0;
    const std::string said = run_kestrova(unset, "", code);
    EXPECT_EQ(code, 1) << said;
    EXPECT_EQ(said.rfind("kestrova: needs a graphical session", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}

TEST(NoDisplay, HelpVersionAndAWrongHomeNeedNoDisplay) {
  struct Case {
    const char* args;
    int code;
    const char* first_line;
  } cases[] = {
      {"--help", 0, "usage: kestrova [--help] [--version] [--home DIR] [Qt options]"},
      {"-style fusion --version", 0, "kestrova 2.11"},
      {"--home", 1, "kestrova: --home needs a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int code = -1;
    const std::string said =
        run_kestrova("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", c.args, code);
    EXPECT_EQ(code, c.code) << said;
    EXPECT_EQ(said.substr(0, said.find('\n')), c.first_line);
  }
}
#endif

}  // namespace
}  // namespace kestrova
