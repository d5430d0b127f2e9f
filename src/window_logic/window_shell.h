#pragma once
// The core's Shell for a window: every call from a worker is handed to the UI thread (each log
// append lands whole, in the order one thread made its calls) and goes to the controller there;
// calls on the UI thread run at once. Lives longer than the window: calls after the controller is
// gone are dropped. A toolkit supplies only the hand-over to its UI thread.
#include <functional>
#include <memory>
#include <mutex>

#include "base/shell.h"

namespace kestrova::window_logic {

class WindowController;

class WindowShell : public Shell {
 public:
  WindowShell() = default;
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // UI thread only.
  void attach(WindowController* controller);
  void detach();

  void append_log(const std::string& text) override;
  void set_count_label(int count) override;
  void set_run_state(RunState state) override;
  void trigger_completion(const CompletionReport& report) override;
  void show_message(const std::string& text, const std::string& title = "提示") override;
  LiveSettings live_settings() override;

  // The controller keeps this copy current whenever a control a run reads changes (UI thread).
  void update_live_settings(const LiveSettings& settings);

  // Runs `call` with the controller on the UI thread: at once when called there, else later.
  void deliver(std::function<void(WindowController&)> call);

 protected:
  virtual bool on_ui_thread() const = 0;
  // Queues `call` to run on the UI thread, after what was queued before it.
  virtual void post_to_ui(std::function<void()> call) = 0;

 private:
  // Shared with the queued calls, which may run after this shell is gone.
  struct Target {
    std::mutex mutex;
    WindowController* controller = nullptr;
  };

  std::mutex mutex_;
  std::shared_ptr<Target> target_;
  LiveSettings live_;
};

}  // namespace kestrova::window_logic
