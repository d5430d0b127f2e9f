#pragma once
// The 开始 page: the introduction, the customer-service picture and the product news.
#include <windows.h>

#include <string>

#include "win32/page_window.h"
#include "win32/ui_kit.h"

namespace kestrova::win32 {

class StartPage {
 public:
  StartPage(HWND parent, const Fonts& fonts);
  HWND page = nullptr;
  HWND intro_group = nullptr;
  TextPane introduction;
  HWND service_picture = nullptr;  // 动画框1: a click opens the customer-service page
  HWND news_group = nullptr;
  TextPane news;

  void layout(const RECT& area);
  void apply_fonts();
  void show_news(const std::string& html);
  void show_service_picture();
  // WM_DRAWITEM of the service picture.
  void draw_service_picture(const DRAWITEMSTRUCT& item) const;

 private:
  const Fonts& fonts_;
  bool picture_shown_ = false;
};

}  // namespace kestrova::win32
