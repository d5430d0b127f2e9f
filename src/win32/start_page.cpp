/*
 * Builds the 开始 page's child windows once, then positions them on each layout call: the
 * introduction pane and the owner-drawn service button on the left, and the news pane on the
 * right. draw_service_picture always paints the button's gradient, but it adds the headset and
 * texts only after show_service_picture has set picture_shown_ and invalidated the button.
 */
#include "win32/start_page.h"

#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"
#include "window_logic/bundled_pages.h"
#include "window_logic/page_texts.h"

namespace kestrova::win32 {
namespace {

void place(HWND window, int x, int y, int w, int h) {
  // Negative sizes from a very small area are clamped to zero.
  SetWindowPos(window, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

StartPage::StartPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kStartPage);
  introduction.create(page, ids::kIntroduction);
  // The introduction is filled once here; the news arrives later through show_news.
  introduction.show(window_logic::introduction_html());
  service_picture = make_child(page, L"Button", window_logic::text::kServiceTitle, WS_TABSTOP | BS_OWNERDRAW,
                               ids::kServicePicture);
  news.create(page, ids::kNews);
  // The frames are made last, so they lie under the panes they surround.
  intro_group = make_group(page, window_logic::text::kIntroductionGroup);
  news_group = make_group(page, window_logic::text::kNewsGroup);
}

void StartPage::apply_fonts() {
  set_font_on_tree(page, fonts_.normal);
  introduction.reformat();
  news.reformat();
}

void StartPage::layout(const RECT& area) {
  const int d = fonts_.dpi;
  auto s = [d](int px) { return scale(px, d); };
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  const int m = s(8);
  // The left column takes five ninths of the width left after three margins. At 96 DPI and 900
  // pixels: (900 − 24) × 5 / 9 = 486 on the left and 900 − 24 − 486 = 390 on the right.
  const int left_w = (w - 3 * m) * 5 / 9;
  const int picture_h = s(90);
  place(intro_group, m, m, left_w, h - 2 * m - picture_h - m);
  // Each pane sits inside its frame, 8 pixels in from the sides and 20 from the top (under the
  // frame's caption), 28 pixels shorter in all.
  place(introduction.handle, m + s(8), m + s(20), left_w - s(16), h - 2 * m - picture_h - m - s(28));
  place(service_picture, m, h - m - picture_h, left_w, picture_h);
  place(news_group, 2 * m + left_w, m, w - 3 * m - left_w, h - 2 * m);
  place(news.handle, 2 * m + left_w + s(8), m + s(20), w - 3 * m - left_w - s(16), h - 2 * m - s(28));
}

void StartPage::show_news(const std::string& html) { news.show(html); }

void StartPage::show_service_picture() {
  // The invalidation makes the button send WM_DRAWITEM again, which now reaches the drawing past
  // the early return.
  picture_shown_ = true;
  InvalidateRect(service_picture, nullptr, TRUE);
}

void StartPage::draw_service_picture(const DRAWITEMSTRUCT& item) const {
  HDC dc = item.hDC;
  const RECT r = item.rcItem;
  const int d = fonts_.dpi;
  fill_vertical_gradient(dc, r, colors::kAccentLight, colors::kAccent);
  if (!picture_shown_) return;
  // A headset over the words: the customer-service picture.
  const int size = std::min<int>(r.bottom - r.top - scale(16, d), scale(56, d));
  // At least 2 pixels wide, so the lines stay visible at low DPI.
  HPEN pen = CreatePen(PS_SOLID, std::max(2, scale(3, d)), RGB(255, 255, 255));
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  const int x = r.left + scale(24, d);
  const int y = r.top + (r.bottom - r.top - size) / 2;
  // The arc runs counterclockwise from the right middle point to the left one, the top half of the
  // circle; the two rounded rectangles are the ear cups from half to four fifths of the height.
  Arc(dc, x, y, x + size, y + size, x + size, y + size / 2, x, y + size / 2);
  RoundRect(dc, x - scale(3, d), y + size / 2, x + size / 5, y + size * 4 / 5, 4, 4);
  RoundRect(dc, x + size * 4 / 5, y + size / 2, x + size + scale(3, d), y + size * 4 / 5, 4, 4);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
  // The title sits bottom-aligned in the upper half and the note top-aligned in the lower half,
  // both starting 20 pixels to the right of the headset.
  RECT title{x + size + scale(20, d), r.top, r.right - scale(8, d), (r.top + r.bottom) / 2 + scale(4, d)};
  draw_text(dc, window_logic::text::kServiceTitle, title, fonts_.heading, RGB(255, 255, 255),
            DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  RECT sub{title.left, (r.top + r.bottom) / 2 + scale(6, d), r.right - scale(8, d), r.bottom};
  draw_text(dc, window_logic::text::kServiceNote, sub, fonts_.normal, RGB(255, 255, 255),
            DT_LEFT | DT_TOP | DT_SINGLELINE);
  // An owner-drawn button draws no focus mark of its own, so it is added here, 3 pixels inside the
  // edge.
  if (item.itemState & ODS_FOCUS) {
    RECT focus = r;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace kestrova::win32
