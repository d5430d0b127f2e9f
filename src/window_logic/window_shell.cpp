#include "window_logic/window_shell.h"

#include <algorithm>

#include "window_logic/window_controller.h"

namespace kestrova::window_logic {

WindowShell::WindowShell() : state_(std::make_shared<Handover>()) { state_->shell = this; }

WindowShell::~WindowShell() {
  std::lock_guard lock(state_->mutex);
  state_->controller = nullptr;
  state_->shell = nullptr;
  state_->pending.clear();
}

void WindowShell::attach(WindowController* controller) {
  std::lock_guard lock(state_->mutex);
  state_->controller = controller;
  state_->shell = this;
  state_->scheduled = false;  // a hand-over posted before a detach did nothing
}

void WindowShell::detach() {
  std::lock_guard lock(state_->mutex);
  state_->controller = nullptr;
  state_->shell = nullptr;
  state_->pending.clear();
  state_->count_waiting = false;
}

void WindowShell::add_pending(std::unique_lock<std::mutex>& lock, Pending entry) {
  Handover& s = *state_;
  if (!s.shell) return;
  switch (entry.kind) {
    case Pending::Kind::Log: {
      // Joins the lines before it; a count label between them may change ahead of these lines.
      auto last = s.pending.rbegin();
      while (last != s.pending.rend() && last->kind == Pending::Kind::Count) ++last;
      if (last != s.pending.rend() && last->kind == Pending::Kind::Log) {
        last->text += entry.text;
        return;  // a hand-over is already on its way for the lines before
      }
      s.pending.push_back(std::move(entry));
      break;
    }
    case Pending::Kind::Count:
      if (s.count_waiting) {
        // Only the latest value is shown; the label may change ahead of log lines, never of a call.
        std::find_if(s.pending.rbegin(), s.pending.rend(), [](const Pending& p) {
          return p.kind == Pending::Kind::Count;
        })->count = entry.count;
        return;
      }
      s.pending.push_back(std::move(entry));
      s.count_waiting = true;
      break;
    case Pending::Kind::Call:
      s.pending.push_back(std::move(entry));
      s.count_waiting = false;
      break;
  }
  if (s.scheduled) return;
  s.scheduled = true;
  lock.unlock();
  post_to_ui([state = state_] { hand_over(state); });
}

void WindowShell::hand_over_later(const std::shared_ptr<Handover>& state, std::chrono::milliseconds delay) {
  WindowShell* shell = state->shell;
  auto run = [state] {
    std::unique_lock lock(state->mutex);
    state->last_run = {};  // the wait is over, even for a timer that fired a little early
    lock.unlock();
    hand_over(state);
  };
  if (delay.count() > 0) {
    shell->run_later_on_ui(delay, std::move(run));
  } else {
    shell->post_to_ui(std::move(run));
  }
}

void WindowShell::hand_over(const std::shared_ptr<Handover>& state) {
  std::unique_lock lock(state->mutex);
  if (!state->shell) return;
  const auto now = std::chrono::steady_clock::now();
  if (const auto since = now - state->last_run; since < kHandOverInterval && !state->pending.empty()) {
    // Too soon after the last one: the window paints and takes input meanwhile, and what comes
    // until then joins this hand-over.
    hand_over_later(state, std::chrono::ceil<std::chrono::milliseconds>(kHandOverInterval - since));
    return;
  }
  state->last_run = now;
  // What comes meanwhile waits for the next hand-over, so workers faster than the window cannot
  // keep it here.
  for (size_t budget = state->pending.size();; --budget) {
    if (!state->shell || state->pending.empty()) {
      state->scheduled = false;
      return;
    }
    if (budget == 0) {
      hand_over_later(state, kHandOverInterval);
      return;
    }
    Pending entry = std::move(state->pending.front());
    state->pending.pop_front();
    WindowController* controller = state->controller;
    if (entry.kind == Pending::Kind::Count &&
        std::none_of(state->pending.begin(), state->pending.end(),
                     [](const Pending& p) { return p.kind == Pending::Kind::Count; }))
      state->count_waiting = false;
    // A call may open a modal window: its message loop goes on with the rest, in order.
    if (entry.kind == Pending::Kind::Call && !state->pending.empty()) hand_over_later(state, {});
    lock.unlock();
    // The controller is only destroyed on this thread, so it stays valid during the call.
    switch (entry.kind) {
      case Pending::Kind::Log:
        if (controller) controller->append_log(entry.text);
        break;
      case Pending::Kind::Count:
        if (controller) controller->show_count(entry.count);
        break;
      case Pending::Kind::Call:
        entry.call();
        break;
    }
    lock.lock();
  }
}

void WindowShell::enqueue(std::function<void()> call) {
  std::unique_lock lock(state_->mutex);
  add_pending(lock, {Pending::Kind::Call, {}, 0, std::move(call)});
}

void WindowShell::deliver(std::function<void(WindowController&)> call) {
  if (on_ui_thread()) {
    std::unique_lock lock(state_->mutex);
    WindowController* controller = state_->controller;
    lock.unlock();  // the controller is only destroyed on this thread, so it stays valid
    if (controller) call(*controller);
    return;
  }
  enqueue([state = state_, call = std::move(call)] {
    std::unique_lock lock(state->mutex);
    WindowController* controller = state->controller;
    lock.unlock();  // detach runs on this same thread, not during the call
    if (controller) call(*controller);
  });
}

void WindowShell::append_log(const std::string& text) {
  if (on_ui_thread()) {
    deliver([&text](WindowController& c) { c.append_log(text); });
    return;
  }
  std::unique_lock lock(state_->mutex);
  add_pending(lock, {Pending::Kind::Log, text, 0, {}});
}

void WindowShell::set_count_label(int count) {
  if (on_ui_thread()) {
    deliver([count](WindowController& c) { c.show_count(count); });
    return;
  }
  std::unique_lock lock(state_->mutex);
  add_pending(lock, {Pending::Kind::Count, {}, count, {}});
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
  std::lock_guard lock(live_mutex_);
  return live_;
}

void WindowShell::update_live_settings(const LiveSettings& settings) {
  std::lock_guard lock(live_mutex_);
  live_ = settings;
}

}  // namespace kestrova::window_logic
