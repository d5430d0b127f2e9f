#pragma once
// The core's Shell for a window: every call from a worker is handed to the UI thread (each log
// append lands whole, in the order one thread made its calls) and goes to the controller there;
// calls on the UI thread run at once. Lives longer than the window: calls after the controller is
// gone are dropped. A toolkit supplies only the hand-over to its UI thread and a timer.
//
// Workers' calls reach the UI thread coalesced, so a fast run cannot keep the window from painting
// and answering clicks: the log lines that came since the last hand-over are appended in one go,
// the count label gets only its latest value, and hand-overs come at most every kHandOverInterval.
// A quiet moment's first call is handed over at once.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/shell.h"

namespace kestrova::window_logic {

class WindowController;

inline constexpr std::chrono::milliseconds kHandOverInterval{50};

class WindowShell : public Shell {
 public:
  WindowShell();
  ~WindowShell() override;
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

  // Runs `call` with the controller on the UI thread: at once when called there, else with the
  // next hand-over.
  void deliver(std::function<void(WindowController&)> call);
  // Runs `call` on the UI thread with the next hand-over, after what was handed over before it,
  // from any thread (also the UI thread's own). Dropped once the window is detached.
  void enqueue(std::function<void()> call);

 protected:
  virtual bool on_ui_thread() const = 0;
  // Queues `call` to run on the UI thread, after what was queued before it (any thread).
  virtual void post_to_ui(std::function<void()> call) = 0;
  // Runs `call` on the UI thread after `delay` (called on the UI thread only).
  virtual void run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) = 0;

 private:
  // What waits for the next hand-over: runs of log lines merged into one text, the count label's
  // latest value, and other calls, in the order they came.
  struct Pending {
    enum class Kind { Log, Count, Call } kind;
    std::string text;
    int count = 0;
    std::function<void()> call;
  };
  // Shared with the posted hand-overs, which may run after this shell is gone.
  struct Handover {
    std::mutex mutex;
    WindowController* controller = nullptr;
    WindowShell* shell = nullptr;  // nullptr once detached: the hand-over does nothing more
    std::deque<Pending> pending;
    bool count_waiting = false;  // `pending` holds a Count entry no Call came after
    bool scheduled = false;      // a hand-over is posted or its timer is set
    std::chrono::steady_clock::time_point last_run{};
  };

  // Adds to the pending calls and makes sure a hand-over comes; under `state->mutex`.
  void add_pending(std::unique_lock<std::mutex>& lock, Pending entry);
  // On the UI thread: runs what is pending, unless the last hand-over was too recent.
  static void hand_over(const std::shared_ptr<Handover>& state);
  // Another hand-over after `delay` (0: posted); under `state->mutex`, on the UI thread.
  static void hand_over_later(const std::shared_ptr<Handover>& state, std::chrono::milliseconds delay);

  std::shared_ptr<Handover> state_;
  std::mutex live_mutex_;
  LiveSettings live_;
};

}  // namespace kestrova::window_logic
