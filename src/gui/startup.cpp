/*
 * Applies the skin to the running application before the Main window is built, then hands start-up
 * to that window.
 */
#include "gui/startup.h"

#include <QApplication>

#include "gui/main_window.h"
#include "gui/painted/skin.h"

namespace kestrova::gui {

std::unique_ptr<MainWindow> run_startup(window_logic::AppContext& context, QtShell& shell, Dialogs& dialogs,
                                        const window_logic::StartupOptions& options,
                                        SplashWatch on_splash_step) {
  ui::apply_skin(*qApp);
  auto window = std::make_unique<MainWindow>(context, shell, dialogs);
  // When start-up fails, the window is destroyed here and nullptr is returned.
  if (!window->start_up(options, std::move(on_splash_step))) return nullptr;
  return window;
}

}  // namespace kestrova::gui
