/*
 * Pages are windows of a private class whose procedure forwards control messages to the main
 * window and paints the background and label colours with one shared brush. Groups are windows cut
 * by a region down to their frame and caption band, so they draw a frame yet let clicks and the
 * controls inside show through. TextPane turns HTML into rich-edit text with bold and link runs,
 * and records each link's character range so that clicked_link can map an EN_LINK click back to
 * its address. Each window class is registered once, on first use.
 */
#include "win32/page_window.h"

#include <richedit.h>

#include "text/html_text.h"
#include "win32/ui_kit.h"
#include "win32/wide.h"

namespace kestrova::win32 {
namespace {

constexpr const wchar_t* kPageClass = L"KestrovaPage";
constexpr const wchar_t* kHintProperty = L"KestrovaHint";
constexpr const wchar_t* kGroupClass = L"KestrovaGroup";

HBRUSH window_brush() {
  // The brush is created on first use and never deleted; pages and groups share it for the life of
  // the process.
  static HBRUSH brush = CreateSolidBrush(colors::kWindow);
  return brush;
}

LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CONTEXTMENU:
    case WM_DRAWITEM:
      // Controls sit inside the page, so their commands and notices are sent on to the main
      // window, and its result is returned as the page's.
      return SendMessageW(GetParent(window), message, wparam, lparam);
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      HWND control = reinterpret_cast<HWND>(lparam);
      wchar_t cls[16] = {};
      GetClassNameW(control, cls, 16);
      // Read-only edit controls send WM_CTLCOLORSTATIC too, so the class name (up to 15
      // characters) tells them apart from labels.
      if (lstrcmpiW(cls, L"Edit") == 0) {
        // Read-only text panes (the log) stay white.
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
      // Labels marked by mark_as_hint get the hint colour; every other label gets the normal text
      // colour.
      SetTextColor(dc, GetPropW(control, kHintProperty) ? colors::kHint : colors::kText);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(window_brush());
    }
    case WM_CTLCOLORBTN:
      SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(window_brush());
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wparam), &r, window_brush());
      // Returning nonzero tells the system the background is already erased.
      return 1;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A group's window is only its frame and caption band: the controls inside and the page under them
// show through, whatever their order.
void shape_group(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  HDC dc = GetDC(window);
  // WM_SETFONT keeps the group's font in GWLP_USERDATA, and its text height sets the depth of the
  // caption band.
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old_font);
  ReleaseDC(window, dc);
  HRGN shape = CreateRectRgn(0, 0, r.right, r.bottom);
  // The inner rectangle is cut out of the whole. For a 200×100 group with a text height of 16, the
  // window keeps the top 16 rows and a 1-pixel edge on the left, right and bottom.
  HRGN inside = CreateRectRgn(1, metrics.tmHeight, r.right - 1, r.bottom - 1);
  CombineRgn(shape, shape, inside, RGN_DIFF);
  DeleteObject(inside);
  // The shape region is not deleted here because it now belongs to the window.
  SetWindowRgn(window, shape, TRUE);  // the window owns the region now
}

// A group's frame drawn by us: the caption sits on the frame's top line, clear of it, with a gap to
// the corner (the system's group box draws the line through the caption under Wine).
LRESULT CALLBACK group_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETFONT:
      // The font handle arrives in wparam; the region is rebuilt because the band depends on the
      // font, and the group repaints only if LOWORD(lparam) asks for it.
      SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
      shape_group(window);
      if (LOWORD(lparam)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SIZE:
      shape_group(window);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(window, GWLP_USERDATA);
    case WM_NCHITTEST:
      // HTTRANSPARENT sends mouse input to the window beneath the group.
      return HTTRANSPARENT;  // clicks go to the page below
    case WM_ERASEBKGND:
      // The background is erased in WM_PAINT instead, inside the region.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT r;
      GetClientRect(window, &r);
      FillRect(dc, &r, window_brush());
      HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
      TEXTMETRICW metrics{};
      GetTextMetricsW(dc, &metrics);
      // Half the text height places the top line through the middle of the caption.
      const int line_y = metrics.tmHeight / 2;
      HPEN pen = CreatePen(PS_SOLID, 1, colors::kBorder);
      HGDIOBJ old_pen = SelectObject(dc, pen);
      HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
      Rectangle(dc, r.left, r.top + line_y, r.right, r.bottom);
      SelectObject(dc, old_brush);
      SelectObject(dc, old_pen);
      DeleteObject(pen);
      const std::wstring caption = [window] {
        // One extra character leaves room for the terminator; the text is then cut to the count
        // actually copied.
        std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
        text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
        return text;
      }();
      if (!caption.empty()) {
        const int gap = metrics.tmAveCharWidth;
        SIZE extent{};
        GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
        // The cleared band starts at 2 gaps and is one gap wider than the caption on each side.
        // With a gap of 7 and a caption 60 wide, it covers 14 to 88 and the text is drawn at 21.
        RECT clear{r.left + 2 * gap, r.top, r.left + 2 * gap + extent.cx + 2 * gap, r.top + metrics.tmHeight};
        FillRect(dc, &clear, window_brush());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, colors::kAccentDark);
        TextOutW(dc, clear.left + gap, r.top, caption.c_str(), static_cast<int>(caption.size()));
      }
      SelectObject(dc, old_font);
      EndPaint(window, &paint);
      return 0;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND make_page(HWND parent, int id) {
  // Registration runs once, through a static initialiser; a failure goes unreported, and
  // CreateWindowExW would then fail.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = page_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kPageClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // WS_EX_CONTROLPARENT: Tab and the dialog keys walk into the page's controls.
  return CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 10, 10,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                         nullptr);
}

// Any non-null property marks the label; only the property's presence is tested.
void mark_as_hint(HWND label) { SetPropW(label, kHintProperty, reinterpret_cast<HANDLE>(1)); }

HWND make_group(HWND parent, const char* caption) {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = group_procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kGroupClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  return make_child(parent, kGroupClass, caption, 0, -1);
}

void TextPane::create(HWND parent, int id) {
  // MSFTEDIT_CLASS lives in msftedit.dll, which is loaded once and kept loaded for the life of the
  // process.
  static const bool loaded = LoadLibraryW(L"msftedit.dll") != nullptr;
  (void)loaded;
  handle = CreateWindowExW(WS_EX_STATICEDGE, MSFTEDIT_CLASS, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 0,
                           10, 10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  SendMessageW(handle, EM_SETBKGNDCOLOR, 0, RGB(255, 255, 255));
  SendMessageW(handle, EM_AUTOURLDETECT, FALSE, 0);  // only the page's own links
  // Only link events are asked for, and they reach the parent as EN_LINK.
  SendMessageW(handle, EM_SETEVENTMASK, 0, ENM_LINK);
  SendMessageW(handle, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 4));
}

void TextPane::show(const std::string& html) {
  // The HTML is kept so that reformat can apply the formatting again.
  html_ = html;
  const RichText rich = html_to_rich_text(html);
  // A paragraph ends in "\r" alone inside the control: one character, as "\n" is one byte here.
  std::wstring text = widen(rich.text);
  for (wchar_t& c : text)
    if (c == L'\n') c = L'\r';
  SetWindowTextW(handle, text.c_str());
  // Span offsets count bytes of rich.text; each becomes a control character position by widening
  // the text before it and taking the length of the result.
  auto position = [&rich](size_t byte) { return static_cast<LONG>(widen(rich.text.substr(0, byte)).size()); };
  links_.clear();
  for (const TextSpan& span : rich.spans) {
    const LONG start = position(span.start);
    const LONG end = position(span.start + span.length);
    CHARFORMAT2W format{};
    format.cbSize = sizeof(format);
    if (span.kind == TextSpan::Kind::Bold) {
      format.dwMask = CFM_BOLD;
      format.dwEffects = CFE_BOLD;
    } else {
      // Link runs are underlined in the accent colour, and each one's range and address is saved
      // for link_at.
      format.dwMask = CFM_LINK | CFM_UNDERLINE | CFM_COLOR;
      format.dwEffects = CFE_LINK | CFE_UNDERLINE;
      format.crTextColor = colors::kAccent;
      links_.push_back({start, end, span.address});
    }
    SendMessageW(handle, EM_SETSEL, static_cast<WPARAM>(start), end);
    SendMessageW(handle, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  // The selection is collapsed to the start, so no formatted run is left selected.
  SendMessageW(handle, EM_SETSEL, 0, 0);
}

std::string TextPane::link_at(LONG position) const {
  // Ranges are half-open, and the first link that contains the position wins.
  for (const Link& link : links_)
    if (position >= link.start && position < link.end) return link.address;
  return {};
}

std::string clicked_link(const NMHDR& header, const TextPane& pane) {
  if (header.hwndFrom != pane.handle || header.code != EN_LINK) return {};
  const auto& link = reinterpret_cast<const ENLINK&>(header);
  // Only the button release counts, so a press or other mouse message over a link opens nothing.
  if (link.msg != WM_LBUTTONUP) return {};
  // cpMin is the first character of the link's range.
  return pane.link_at(link.chrg.cpMin);
}

}  // namespace kestrova::win32
