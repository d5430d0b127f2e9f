#pragma once
// The Navigation bar and the banner strip, painted with GDI. A click on entry N sends the parent
// WM_COMMAND with kNavigateBase + N, as Alt+N does.
#include <windows.h>

#include <string>
#include <vector>

#include "win32/ui_kit.h"

namespace kestrova::win32 {

class NavigationBar {
 public:
  static constexpr int kHeight = 66;  // at 96 DPI
  NavigationBar(HWND parent, const Fonts& fonts);
  HWND handle() const { return window_; }
  void set_entries(std::vector<std::string> texts, std::vector<std::string> tips);
  void set_current(int entry);
  void repaint() { InvalidateRect(window_, nullptr, FALSE); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  RECT entry_rect(int entry) const;
  int entry_at(POINT p) const;
  void paint(HDC dc, const RECT& client);
  void update_tips();

  HWND window_ = nullptr;
  HWND tips_window_ = nullptr;
  const Fonts& fonts_;
  std::vector<std::string> texts_;
  std::vector<std::string> tips_;
  std::vector<std::wstring> wide_tips_;
  int current_ = 0;
  int hover_ = 0;
  int pressed_ = 0;
  bool tracking_ = false;
};

class BannerStrip {
 public:
  static constexpr int kHeight = 38;  // at 96 DPI
  BannerStrip(HWND parent, const Fonts& fonts);
  HWND handle() const { return window_; }
  // Picture `picture` (0..5, window_logic::Banner) with `tag` on its tag and `text` beside it.
  void show(int picture, const std::string& tag, const std::string& text);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void paint(HDC dc, const RECT& client);

  HWND window_ = nullptr;
  const Fonts& fonts_;
  int picture_ = 0;
  std::string tag_;
  std::string text_;
};

}  // namespace kestrova::win32
