// kestrova: the desktop program.
#include <QApplication>

#include "base/paths.h"
#include "gui/app_context.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/startup.h"
#include "gui/translations.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Closing the window only hides it; the program ends through the Exit confirmation window.
  app.setQuitOnLastWindowClosed(false);
  kestrova::gui::install_chinese_translations(app);
  kestrova::gui::AppContext context;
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
