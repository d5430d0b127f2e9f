// kestrova: the desktop program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/startup.h"
#include "gui/translations.h"

namespace {

// Answered before any window system is touched, so they work over ssh and in scripts.
bool answer_help_or_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrova %s\n", KESTROVA_VERSION);
      return true;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: kestrova [--help] [--version] [Qt options]\n"
          "\n"
          "Opens the Kestrova window: collect marketplace items into a list and write import packages\n"
          "for them. The program folder is $KESTROVA_HOME when set, else the executable's folder (or\n"
          "~/.config/kestrova for an installed program). kestrova-cli does the same from a console.\n"
          "\n"
          "  -h, --help   print this text and exit\n"
          "  --version    print the program's version and exit\n");
      return true;
    }
  }
  return false;
}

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
  if (answer_help_or_version(argc, argv)) return 0;
  if (!has_graphical_session()) {
    std::fputs(
        "kestrova: needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "kestrova-cli works without one\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  // Closing the window only hides it; the program ends through the Exit confirmation window.
  app.setQuitOnLastWindowClosed(false);
  kestrova::gui::install_chinese_translations(app);
  kestrova::window_logic::AppContext context;
  const kestrova::DataFolders folders = kestrova::data_folders(kestrova::program_folder());
  context.program_folder = folders.settings;
  context.save_folder = folders.save;
  context.server = kestrova::load_server_settings(context.program_folder);
  kestrova::gui::QtShell shell;
  kestrova::gui::Dialogs dialogs;
  auto window = kestrova::gui::run_startup(context, shell, dialogs);
  if (!window) return 0;
  return app.exec();
}
