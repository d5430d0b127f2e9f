#include "window_logic/window_shell.h"

#include "window_logic/window_controller.h"

namespace kestrova::window_logic {

void WindowShell::attach(WindowController* controller) {
  auto target = std::make_shared<Target>();
  target->controller = controller;
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

void WindowShell::detach() {
  std::lock_guard lock(mutex_);
  if (!target_) return;
  std::lock_guard target_lock(target_->mutex);
  target_->controller = nullptr;
  target_.reset();
}

void WindowShell::deliver(std::function<void(WindowController&)> call) {
  std::unique_lock lock(mutex_);
  if (!target_) return;
  if (on_ui_thread()) {
    WindowController* controller = target_->controller;
    lock.unlock();  // the controller is only destroyed on this thread, so it stays valid
    if (controller) call(*controller);
    return;
  }
  // Queued while holding the lock, so the order of one thread's calls is kept.
  post_to_ui([target = target_, call = std::move(call)] {
    std::unique_lock target_lock(target->mutex);
    WindowController* controller = target->controller;
    target_lock.unlock();  // detach runs on this same thread, not during the call
    if (controller) call(*controller);
  });
}

void WindowShell::append_log(const std::string& text) {
  deliver([text](WindowController& c) { c.append_log(text); });
}

void WindowShell::set_count_label(int count) {
  deliver([count](WindowController& c) { c.show_count(count); });
}

void WindowShell::set_run_state(RunState state) {
  deliver([state](WindowController& c) { c.apply_run_state(state); });
}

void WindowShell::trigger_completion(const CompletionReport& report) {
  deliver([report](WindowController& c) { c.show_completion(report); });
}

void WindowShell::show_message(const std::string& text, const std::string& title) {
  deliver([text, title](WindowController& c) { c.show_message(title, text); });
}

LiveSettings WindowShell::live_settings() {
  std::lock_guard lock(mutex_);
  return live_;
}

void WindowShell::update_live_settings(const LiveSettings& settings) {
  std::lock_guard lock(mutex_);
  live_ = settings;
}

}  // namespace kestrova::window_logic
