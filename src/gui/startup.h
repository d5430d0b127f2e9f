#pragma once
// Start-up of the desktop program: the skin, then the controller's start-up sequence in the Main
// window (Splash window, the key pool from the configuration endpoint, the window made ready).
#include <functional>
#include <memory>

#include "window_logic/app_context.h"
#include "window_logic/window_controller.h"

namespace kestrova::gui {

class Dialogs;
class MainWindow;
class QtShell;
class SplashWindow;

// Called with the splash after each progress step (tests and screenshots look at it there).
using SplashWatch = std::function<void(SplashWindow&)>;

// Returns the shown Main window, or nothing when no API key pair could be loaded (the message was
// shown and Dialogs::exit_process(0) called).
std::unique_ptr<MainWindow> run_startup(window_logic::AppContext& context, QtShell& shell, Dialogs& dialogs,
                                        const window_logic::StartupOptions& options = {},
                                        SplashWatch on_splash_step = {});

}  // namespace kestrova::gui
