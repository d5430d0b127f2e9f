// kestrova: the desktop program.
#include <QApplication>

#include "base/paths.h"
#include "gui/app_context.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Closing the window only hides it; the program ends through the Exit confirmation window.
  app.setQuitOnLastWindowClosed(false);
  kestrova::gui::AppContext context;
  context.program_folder = kestrova::program_folder();
  context.server = kestrova::load_server_settings(context.program_folder);
  kestrova::gui::QtShell shell;
  kestrova::gui::Dialogs dialogs;
  auto window = kestrova::gui::run_startup(context, shell, dialogs);
  if (!window) return 0;
  return app.exec();
}
