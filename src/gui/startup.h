#pragma once
// Start-up of the desktop program: the skin, then the controller's start-up sequence in the Main
// window (Splash window, the key pool from the configuration endpoint, the window made ready).
#include <functional>
#include <memory>

#include "window_logic/app_context.h"

namespace kestrova::gui {

class Dialogs;
class MainWindow;
class QtShell;
class SplashWindow;

struct StartupOptions {
  int splash_wait_ms = 300;
  bool bind_to_first_processor = true;
  // Called with the splash after each progress step (tests look at it there).
  std::function<void(SplashWindow&)> on_splash_step;
};

// Returns the shown Main window, or nothing when no API key pair could be loaded (the message was
// shown and Dialogs::exit_process(0) called).
std::unique_ptr<MainWindow> run_startup(window_logic::AppContext& context, QtShell& shell, Dialogs& dialogs,
                                        const StartupOptions& options = {});

}  // namespace kestrova::gui
