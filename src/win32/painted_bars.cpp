/*
 * Two GDI-painted child windows: a navigation bar of icon-and-caption entries numbered from 1, and
 * a banner strip with a coloured tag and a line of text. Each constructor registers its class and
 * passes `this` to CreateWindowExW. The static procedure stores that pointer in GWLP_USERDATA at
 * WM_NCCREATE and routes later messages to the object. Paints go through buffered_paint, and
 * WM_ERASEBKGND is swallowed so only the finished off-screen image reaches the screen. The bar
 * derives its entry rectangles from the DPI, uses them for painting, hit tests and tooltips,
 * tracks hover and press from mouse messages, and reports a completed click to its parent as
 * WM_COMMAND.
 */
#include "win32/painted_bars.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "win32/control_ids.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"

namespace kestrova::win32 {
namespace {

// Width of one entry's slot in 96-DPI units; the drawn rectangle is 4 narrower, which leaves a gap
// between neighbours.
constexpr int kEntryWidth = 84;
// Space before the first entry, also in 96-DPI units.
constexpr int kLeftMargin = 6;

// Paints into a memory bitmap first, so the bars never flicker.
template <typename Paint>
void buffered_paint(HWND window, Paint&& paint) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  HDC mem = CreateCompatibleDC(dc);
  // The bitmap matches the client area so the single BitBlt below covers every pixel. It is made
  // compatible with the window DC rather than the memory DC, which starts out holding only a 1x1
  // monochrome bitmap.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right, client.bottom);
  HGDIOBJ old = SelectObject(mem, bitmap);
  paint(mem, client);
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  // The original bitmap must be selected back before the new one can be deleted; the memory DC is
  // deleted last.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  EndPaint(window, &ps);
}

// Called on every construction. A second registration of the same name fails, its result is
// ignored, and the class registered first stays in use.
void register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

}  // namespace

// ---- Navigation bar

NavigationBar::NavigationBar(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  register_class(L"KestrovaNavigationBar", &NavigationBar::procedure);
  // `this` travels as the creation parameter, so procedure binds the window to this object and
  // sets window_ at WM_NCCREATE, before CreateWindowExW returns.
  window_ = CreateWindowExW(0, L"KestrovaNavigationBar", L"透明标签3", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                            parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::kNavigationBar)),
                            GetModuleHandleW(nullptr), this);
  // The tooltip control is owned by the bar; its tools are added in update_tips.
  tips_window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
}

// The lists are taken by value and moved in. tips may be shorter than texts; update_tips fills the
// gaps.
void NavigationBar::set_entries(std::vector<std::string> texts, std::vector<std::string> tips) {
  texts_ = std::move(texts);
  tips_ = std::move(tips);
  update_tips();
  repaint();
}

void NavigationBar::update_tips() {
  wide_tips_.clear();
  // One tooltip string per entry: the tip at the same index, or the entry's own text where tips
  // has no element there.
  for (size_t i = 0; i < texts_.size(); ++i)
    wide_tips_.push_back(widen(i < tips_.size() ? tips_[i] : texts_[i]));
  // Tool ids are entry numbers (index + 1). Deleting before adding replaces a tool already
  // registered under that id instead of adding a second one.
  for (size_t i = 0; i < wide_tips_.size(); ++i) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // TTF_SUBCLASS lets the tooltip watch the bar's mouse messages itself, so handle_message
    // relays nothing.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = window_;
    ti.uId = i + 1;
    ti.rect = entry_rect(static_cast<int>(i) + 1);
    ti.lpszText = wide_tips_[i].data();
    SendMessageW(tips_window_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tips_window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  }
}

// Any number is accepted; 0, or a number with no entry, highlights nothing because paint only
// compares it with 1..count.
void NavigationBar::set_current(int entry) {
  current_ = entry;
  repaint();
}

// Entry numbers start at 1. For entry 2 in 96-DPI units: left = 6 + 84 = 90, right = 90 + 80 =
// 170, top 2, bottom 66 - 2 = 64, and each value is then scaled to the DPI.
RECT NavigationBar::entry_rect(int entry) const {
  const int dpi = fonts_.dpi;
  const int left = scale(kLeftMargin + (entry - 1) * kEntryWidth, dpi);
  return RECT{left, scale(2, dpi), left + scale(kEntryWidth - 4, dpi), scale(kHeight - 2, dpi)};
}

// Tests the same rectangles paint draws. Returns the 1-based entry or 0 for a gap; 0 means "none"
// in hover_, pressed_ and current_.
int NavigationBar::entry_at(POINT p) const {
  for (int i = 1; i <= static_cast<int>(texts_.size()); ++i) {
    const RECT r = entry_rect(i);
    if (PtInRect(&r, p)) return i;
  }
  return 0;
}

void NavigationBar::paint(HDC dc, const RECT& client) {
  const int dpi = fonts_.dpi;
  fill_vertical_gradient(dc, client, colors::kPanel, colors::kAccentLight);
  HPEN border = CreatePen(PS_SOLID, 1, colors::kBorder);
  HGDIOBJ old_pen = SelectObject(dc, border);
  MoveToEx(dc, 0, client.bottom - 1, nullptr);
  LineTo(dc, client.right, client.bottom - 1);
  SelectObject(dc, old_pen);
  DeleteObject(border);

  // The product name on the right, where the entries leave room.
  const int count = static_cast<int>(texts_.size());
  // The brand area starts 10 units after the last entry. With 3 entries: 6 + 3 * 84 + 10 = 268.
  const int brand_left = scale(kLeftMargin + count * kEntryWidth + 10, dpi);
  // The brand and product line are drawn only when more than 120 units remain to the right edge.
  if (client.right - brand_left > scale(120, dpi)) {
    RECT brand{brand_left, scale(6, dpi), client.right - scale(10, dpi), scale(44, dpi)};
    draw_text(dc, window_logic::text::kBrand, brand, fonts_.brand, colors::kAccentDark,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    RECT sub{brand_left, scale(40, dpi), client.right - scale(10, dpi), client.bottom - scale(4, dpi)};
    draw_text(dc, window_logic::text::product_line(), sub, fonts_.normal, colors::kText,
              DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }

  for (int i = 1; i <= count; ++i) {
    const RECT r = entry_rect(i);
    const bool active = i == current_;
    // Current and pressed entries get a kSelection fill; an entry that is only hovered gets
    // kAccentLight. All other entries get no box.
    if (active || i == hover_ || i == pressed_) {
      HBRUSH fill = CreateSolidBrush(active || i == pressed_ ? colors::kSelection : colors::kAccentLight);
      HPEN pen = CreatePen(PS_SOLID, 1, colors::kAccent);
      HGDIOBJ ob = SelectObject(dc, fill);
      HGDIOBJ op = SelectObject(dc, pen);
      RoundRect(dc, r.left, r.top, r.right, r.bottom, scale(12, dpi), scale(12, dpi));
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(fill);
      DeleteObject(pen);
    }
    const int icon = scale(32, dpi);
    // The 32-unit icon is centred 4 below the box top; the caption starts 38 below the top, just
    // under the icon.
    draw_entry_icon(dc, i, (r.left + r.right) / 2 - icon / 2, r.top + scale(4, dpi), icon);
    RECT text{r.left, r.top + scale(38, dpi), r.right, r.bottom};
    draw_text(dc, texts_[static_cast<size_t>(i - 1)], text, active ? fonts_.bold : fonts_.normal,
              colors::kText, DT_CENTER | DT_TOP | DT_SINGLELINE);
  }
}

LRESULT NavigationBar::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      // The whole client is redrawn off-screen, which is why WM_ERASEBKGND below erases nothing.
      buffered_paint(window_, [this](HDC dc, const RECT& r) { paint(dc, r); });
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE: {
      // TrackMouseEvent arms one WM_MOUSELEAVE. tracking_ keeps it from being re-armed on every
      // move and is cleared when the leave arrives.
      if (!tracking_) {
        TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, window_, 0};
        tracking_ = TrackMouseEvent(&t);
      }
      const int at = entry_at(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      // Repaints only when the hovered entry changes, not on every move.
      if (at != hover_) {
        hover_ = at;
        repaint();
      }
      SetCursor(LoadCursorW(nullptr, at ? IDC_HAND : IDC_ARROW));
      return 0;
    }
    case WM_MOUSELEAVE:
      tracking_ = false;
      hover_ = 0;
      repaint();
      return 0;
    case WM_LBUTTONDOWN:
      // pressed_ may be 0 if the press lands on a gap. Capture makes the button-up reach this
      // window even when it is released outside.
      pressed_ = entry_at(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      SetCapture(window_);
      repaint();
      return 0;
    case WM_LBUTTONUP: {
      const int pressed = pressed_;
      pressed_ = 0;
      ReleaseCapture();
      repaint();
      // A click counts only when the release is over the entry where the press began: press on 2
      // and release on 3 posts nothing. Posting lets the parent handle it after this message
      // returns.
      if (pressed && pressed == entry_at(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)})) {
        PostMessageW(GetParent(window_), WM_COMMAND, MAKEWPARAM(ids::kNavigateBase + pressed, 0), 0);
      }
      return 0;
    }
    case WM_SIZE:
      // Rebuilds the tooltip tools and their rectangles.
      update_tips();
      return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK NavigationBar::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages that arrive before WM_NCCREATE find no pointer in GWLP_USERDATA and go to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<NavigationBar*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<NavigationBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->handle_message(message, wparam, lparam)
              : DefWindowProcW(window, message, wparam, lparam);
}

// ---- Banner

BannerStrip::BannerStrip(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  register_class(L"KestrovaBanner", &BannerStrip::procedure);
  // The same creation pattern as the navigation bar: `this` is the creation parameter, and window_
  // is set at WM_NCCREATE.
  window_ = CreateWindowExW(0, L"KestrovaBanner", L"画板8", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::kBanner)),
                            GetModuleHandleW(nullptr), this);
}

void BannerStrip::show(int picture, const std::string& tag, const std::string& text) {
  picture_ = picture;
  tag_ = tag;
  text_ = text;
  // Stores the values and queues a repaint without erasing; nothing is drawn here.
  InvalidateRect(window_, nullptr, FALSE);
}

void BannerStrip::paint(HDC dc, const RECT& client) {
  const int dpi = fonts_.dpi;
  HBRUSH panel = CreateSolidBrush(colors::kPanel);
  FillRect(dc, &client, panel);
  DeleteObject(panel);
  // The picture: a tag with the page's name on an accent gradient, and a rule along the bottom.
  RECT strip{0, 0, client.right, client.bottom};
  fill_vertical_gradient(dc, strip, colors::kPanel, colors::kAccentLight);
  // The tag box is 134 units wide and inset 4 from the top and bottom.
  RECT tag{0, scale(4, dpi), scale(134, dpi), client.bottom - scale(4, dpi)};
  fill_vertical_gradient(dc, tag, colors::kAccent, colors::kAccentDark);
  // picture_ is 0-based while draw_entry_icon takes the 1-based numbering the navigation bar
  // passes, so picture 0 draws entry 1's icon.
  draw_entry_icon(dc, picture_ + 1, scale(8, dpi), scale(7, dpi), scale(24, dpi));
  // The tag text starts at 36, to the right of the 24-unit icon placed at 8.
  RECT tag_text{scale(36, dpi), tag.top, tag.right, tag.bottom};
  draw_text(dc, tag_, tag_text, fonts_.bold, RGB(255, 255, 255), DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  HPEN rule = CreatePen(PS_SOLID, 1, colors::kAccentDark);
  HGDIOBJ old = SelectObject(dc, rule);
  MoveToEx(dc, 0, client.bottom - 1, nullptr);
  LineTo(dc, client.right, client.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(rule);
  // With no text, only the tag and the rule are drawn.
  if (text_.empty()) return;
  // The text starts 10 units past the tag's right edge, and DT_END_ELLIPSIS cuts a long text with
  // "..." at the right.
  RECT area{scale(144, dpi), 0, client.right - scale(6, dpi), client.bottom};
  draw_text(dc, text_, area, fonts_.normal, colors::kAccentDark,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

LRESULT CALLBACK BannerStrip::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<BannerStrip*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<BannerStrip*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // This procedure handles only painting and erasing; every other message goes to DefWindowProcW.
  if (self && message == WM_PAINT) {
    buffered_paint(window, [self](HDC dc, const RECT& r) { self->paint(dc, r); });
    return 0;
  }
  // Erasing is swallowed even before the object is bound.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrova::win32
