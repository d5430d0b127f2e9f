#pragma once
// The small windows around the main one: the Splash window, the Exit confirmation (modal) and the
// Completion window (not modal). Each is a plain top-level window of its own class.
#include <windows.h>

#include <functional>
#include <string>

#include "win32/ui_kit.h"
#include "window_logic/window_view.h"

namespace kestrova::win32 {

class SplashWindow {
 public:
  explicit SplashWindow(const Fonts& fonts);
  ~SplashWindow();
  HWND handle() const { return window_; }
  void set_label(const std::string& text);
  void set_progress(int value);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void paint_picture(HDC dc) const;

  const Fonts& fonts_;
  HWND window_ = nullptr;
  HWND label_ = nullptr;
  HWND progress_ = nullptr;
};

// "退出程序？" with "确 定" and "取 消"; true for "确 定". `owner` is disabled meanwhile.
bool run_exit_confirmation(HWND owner, const Fonts& fonts);

// "复制完成！": opens at the bottom right of the screen, `text.slot` places above the lowest, and
// stays until closed; it frees itself. A button click calls `on_action`, closing calls `on_closed`
// with the slot. Returns its window.
// Owned by `owner`, so it stays above it.
HWND open_completion_window(HWND owner, const window_logic::CompletionText& text, const Fonts& fonts,
                            std::function<void(const window_logic::CompletionAction&)> on_action,
                            std::function<void(int slot)> on_closed);

// Closes this thread's Completion windows without calling back (the main window is going).
void close_completion_windows();

// Runs the message loop until `*done`; dialog keys (Tab, Enter, Esc) go to `dialog`.
void run_modal_loop(HWND dialog, const bool* done);

}  // namespace kestrova::win32
