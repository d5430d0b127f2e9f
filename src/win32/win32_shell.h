#pragma once
// The window's Shell on Win32: a call from another thread is queued and a message posted to a
// message-only window of the UI thread, which runs the queue in order.
#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "window_logic/window_shell.h"

namespace kestrova::win32 {

class Win32Shell : public window_logic::WindowShell {
 public:
  // Made on the UI thread, before any worker starts.
  Win32Shell();
  ~Win32Shell() override;

  // Runs `call` on the UI thread after what was queued before it (also for the view's own
  // hand-overs, such as the list's change notices).
  void post(std::function<void()> call);

 protected:
  bool on_ui_thread() const override;
  void post_to_ui(std::function<void()> call) override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_queue();

  DWORD ui_thread_;
  HWND window_ = nullptr;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool posted_ = false;
};

}  // namespace kestrova::win32
