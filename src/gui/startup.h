#pragma once
// Start-up of the desktop program: skin, Splash window, the key pool from the configuration
// endpoint, then the Main window made ready and shown.
#include <functional>
#include <memory>

namespace kestrova::gui {

struct AppContext;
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
std::unique_ptr<MainWindow> run_startup(AppContext& context, QtShell& shell, Dialogs& dialogs,
                                        const StartupOptions& options = {});

// Binds every thread of the process to the first processor; threads started later inherit it.
void bind_process_to_first_processor();

}  // namespace kestrova::gui
