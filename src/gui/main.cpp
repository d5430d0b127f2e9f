// kestrova: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/startup.h"
#include "gui/translations.h"
#include "window_logic/command_line.h"

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Without a display Qt aborts; say it in one line instead. QT_QPA_PLATFORM (offscreen, vnc, ...)
// names a platform that needs none.
bool has_graphical_session() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using kestrova::window_logic::WindowArguments;
  // --help and --version are answered before any window system is touched, so they work over ssh
  // and in scripts.
  const WindowArguments args = kestrova::window_logic::read_window_arguments({argv + 1, argv + argc});
  switch (args.action) {
    case WindowArguments::Action::Help:
      std::fputs(kestrova::window_logic::window_usage("Qt options").c_str(), stdout);
      return 0;
    case WindowArguments::Action::Version:
      std::printf("%s\n", kestrova::window_logic::window_version_line().c_str());
      return 0;
    case WindowArguments::Action::Wrong:
      std::fprintf(stderr, "kestrova: %s\n", args.problem.c_str());
      return 1;
    case WindowArguments::Action::Run:
      break;
  }
  if (!has_graphical_session()) {
    std::fputs(
        "kestrova: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "kestrova-cli works without one\n",
        stderr);
    return 1;
  }
  // Qt sees only what is left for it.
  std::vector<std::string> rest = args.toolkit;
  rest.insert(rest.begin(), argv[0]);
  std::vector<char*> qt_argv;
  for (std::string& a : rest) qt_argv.push_back(a.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(rest.size());
  QApplication app(qt_argc, qt_argv.data());
  // Closing the window only hides it; the program ends through the Exit confirmation window.
  app.setQuitOnLastWindowClosed(false);
  kestrova::gui::install_chinese_translations(app);
  kestrova::window_logic::AppContext context;
  kestrova::window_logic::prepare_app_context(context, args.home);
  kestrova::gui::QtShell shell;
  kestrova::gui::Dialogs dialogs;
  auto window = kestrova::gui::run_startup(context, shell, dialogs);
  if (!window) return 0;
  return app.exec();
}
