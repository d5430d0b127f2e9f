#pragma once
// The core's Shell for the Qt window: the controller's shell, handing calls to Qt's UI thread.
#include "window_logic/window_shell.h"

namespace kestrova::gui {

class QtShell : public window_logic::WindowShell {
 protected:
  bool on_ui_thread() const override;
  void post_to_ui(std::function<void()> call) override;
  void run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) override;
};

}  // namespace kestrova::gui
