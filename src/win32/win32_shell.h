#pragma once
// The window's Shell on Win32: a call from another thread is queued and a message posted to a
// message-only window of the UI thread, which runs the queue in order; a delayed call is a timer
// of that window, which Windows serves after input and painting.
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "window_logic/window_shell.h"

namespace kestrova::win32 {

class Win32Shell : public window_logic::WindowShell {
 public:
  // Made on the UI thread, before any worker starts.
  Win32Shell();
  ~Win32Shell() override;

 protected:
  bool on_ui_thread() const override;
  void post_to_ui(std::function<void()> call) override;
  void run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) override;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_queue();
  void run_timer(UINT_PTR id);

  DWORD ui_thread_;
  HWND window_ = nullptr;
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool posted_ = false;
  // UI thread only.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

}  // namespace kestrova::win32
