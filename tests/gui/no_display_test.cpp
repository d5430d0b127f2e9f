// The real kestrova started where there is no display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_data.h"

namespace kestrova {
namespace {

#ifndef _WIN32
TEST(NoDisplay, SaysItNeedsAGraphicalSessionInOneLineAndEndsWithOne) {
  const std::string program = std::string(KESTROVA_BINARY_DIR) + "/src/gui/kestrova";
  // Empty counts as unset, as it does for Qt.
  for (const char* unset : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM",
                            "env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM="}) {
    SCOPED_TRACE(unset);
    FILE* run = ::popen((std::string(unset) + " '" + program + "' 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string said;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;) said.append(buffer, n);
    const int status = ::pclose(run);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 1) << said;
    EXPECT_EQ(said.rfind("kestrova: needs a graphical session", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  }
}
#endif

}  // namespace
}  // namespace kestrova
