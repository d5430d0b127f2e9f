#include "gui/qt_shell.h"

#include <QThread>

#include "gui/main_window.h"

namespace kestrova::gui {

void QtShell::attach(MainWindow* window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

void QtShell::detach() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
}

template <typename F>
void QtShell::post(F&& call) {
  std::unique_lock lock(mutex_);
  MainWindow* window = window_.data();
  if (!window) return;
  if (QThread::currentThread() == window->thread()) {
    lock.unlock();  // the window is only destroyed on this thread, so it stays valid
    call(window);
    return;
  }
  // Held while posting so the window cannot detach and go in between.
  QMetaObject::invokeMethod(
      window, [window, call = std::forward<F>(call)]() mutable { call(window); }, Qt::QueuedConnection);
}

void QtShell::append_log(const std::string& text) {
  post([text = QString::fromUtf8(text)](MainWindow* w) { w->append_log_text(text); });
}

void QtShell::set_count_label(int count) {
  post([count](MainWindow* w) { w->set_count(count); });
}

void QtShell::set_run_state(RunState state) {
  post([state](MainWindow* w) { w->apply_run_state(state); });
}

void QtShell::trigger_completion(const CompletionReport& report) {
  post([report](MainWindow* w) { w->show_completion(report); });
}

void QtShell::show_message(const std::string& text, const std::string& title) {
  post([text = QString::fromUtf8(text), title = QString::fromUtf8(title)](MainWindow* w) {
    w->show_message_box(title, text);
  });
}

LiveSettings QtShell::live_settings() {
  std::lock_guard lock(mutex_);
  return live_;
}

void QtShell::update_live_settings(const LiveSettings& settings) {
  std::lock_guard lock(mutex_);
  live_ = settings;
}

}  // namespace kestrova::gui
