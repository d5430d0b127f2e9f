#pragma once
// The Shell of the core for the window: every call from a worker is posted to the UI thread
// (each log append lands whole, in the order one thread made its calls); calls on the UI thread
// run at once. Lives longer than the window: calls after the window is gone are dropped.
#include <QPointer>
#include <mutex>

#include "base/shell.h"

namespace kestrova::gui {

class MainWindow;

class QtShell : public Shell {
 public:
  QtShell() = default;
  void attach(MainWindow* window);
  void detach();

  void append_log(const std::string& text) override;
  void set_count_label(int count) override;
  void set_run_state(RunState state) override;
  void trigger_completion(const CompletionReport& report) override;
  void show_message(const std::string& text, const std::string& title = "提示") override;
  LiveSettings live_settings() override;

  // The window keeps this copy current whenever a control a run reads changes (UI thread).
  void update_live_settings(const LiveSettings& settings);

 private:
  template <typename F>
  void post(F&& call);

  std::mutex mutex_;
  QPointer<MainWindow> window_;
  LiveSettings live_;
};

}  // namespace kestrova::gui
