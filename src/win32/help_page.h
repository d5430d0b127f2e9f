#pragma once
#include <windows.h>

#include <string>

#include "win32/page_window.h"
#include "win32/ui_kit.h"

namespace kestrova::win32 {

// The 帮助 page: the help page's text.
class HelpPage {
 public:
  HelpPage(HWND parent, const Fonts& fonts);
  HWND page = nullptr;
  TextPane text;
  void layout(const RECT& area);
  void apply_fonts();
  void show(const std::string& html);

 private:
  const Fonts& fonts_;
};

}  // namespace kestrova::win32
