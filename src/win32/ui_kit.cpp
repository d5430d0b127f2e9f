/*
 * Picks the Chinese UI face once per process and builds the four fonts from it at a given DPI. It
 * also holds the control helpers: the DPI lookup, children created with UTF-8 text, and setting a
 * font on a window and all its children. The rest is GDI painting: the vertical gradient, the
 * Navigation bar's pictograms and coloured text. Each drawing helper selects its pen or font into
 * the DC and puts the old one back before it returns.
 */
#include "win32/ui_kit.h"

#include <cmath>

#include "win32/wide.h"

namespace kestrova::win32 {
namespace {

int CALLBACK face_found(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 stops the enumeration at the first family that matches.
  return 0;
}

bool face_exists(const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &lf, face_found, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

HFONT make_font(int points, int dpi, bool bold) {
  LOGFONTW lf{};
  // A negative height asks for the character height in pixels: 9 points at 96 DPI give −MulDiv(9,
  // 96, 72) = −12, and at 144 DPI −18.
  lf.lfHeight = -MulDiv(points, dpi, 72);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(lf.lfFaceName, ui_font_face(), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

}  // namespace

const wchar_t* ui_font_face() {
  // Worked out on the first call only; later calls return the same pointer. The first listed face
  // present wins, and if none is present, the shell dialog face is used.
  static const wchar_t* face = [] {
    for (const wchar_t* f : {L"Microsoft YaHei", L"微软雅黑", L"SimSun", L"宋体"}) {
      if (face_exists(f)) return f;
    }
    return L"MS Shell Dlg 2";
  }();
  return face;
}

void Fonts::make(int new_dpi) {
  // Fonts made by an earlier call are deleted first, so controls that still use them must be given
  // the new handles, for example with set_font_on_tree.
  release();
  dpi = new_dpi;
  normal = make_font(9, dpi, false);
  bold = make_font(9, dpi, true);
  heading = make_font(11, dpi, true);
  brand = make_font(16, dpi, true);
}

void Fonts::release() {
  for (HFONT* f : {&normal, &bold, &heading, &brand}) {
    // Each handle is nulled after deletion, so calling release twice, or before any make, deletes
    // nothing twice.
    if (*f) DeleteObject(*f);
    *f = nullptr;
  }
}

int window_dpi(HWND window) {
  // GetDpiForWindow gives 0 for a null or invalid window, in which case the screen's LOGPIXELSY is
  // used, then 96 if that is not positive.
  const UINT dpi = window ? GetDpiForWindow(window) : 0;
  if (dpi) return static_cast<int>(dpi);
  HDC dc = GetDC(nullptr);
  const int system = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return system > 0 ? system : 96;
}

HWND make_child(HWND parent, const wchar_t* window_class, std::string_view text, DWORD style, int id,
                DWORD ex_style) {
  // Every child starts at 0,0 and 10×10 pixels; callers place it afterwards. For a child window
  // the HMENU slot carries the control id.
  return CreateWindowExW(ex_style, window_class, widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10,
                         10, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

namespace {
BOOL CALLBACK set_font_on_child(HWND child, LPARAM font) {
  // FALSE: no redraw now, and TRUE keeps the enumeration going over every descendant.
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), FALSE);
  return TRUE;
}
}  // namespace

void set_font_on_tree(HWND window, HFONT font) {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  EnumChildWindows(window, set_font_on_child, reinterpret_cast<LPARAM>(font));
}

void fill_vertical_gradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
  TRIVERTEX v[2] = {};
  v[0].x = rect.left;
  v[0].y = rect.top;
  // TRIVERTEX takes 16-bit channels, so each byte moves into the high byte, for example 0xC8
  // becomes 0xC800.
  v[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
  v[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
  v[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
  v[1].x = rect.right;
  v[1].y = rect.bottom;
  v[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
  v[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
  v[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
  // One rectangle from vertex 0 (top left) to vertex 1 (bottom right), shaded top to bottom.
  GRADIENT_RECT g{0, 1};
  GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

void draw_entry_icon(HDC dc, int entry, int x, int y, int size) {
  const int w = std::max(1, size / 14);
  // Only entry 7 is drawn in red; every other entry uses the dark accent colour.
  HPEN pen = CreatePen(PS_SOLID, w, entry == 7 ? RGB(0xC0, 0x39, 0x2B) : colors::kAccentDark);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Coordinates are fractions of the square: with size 28 at x 100, px(0.5) is 114.
  auto px = [&](double f) { return x + static_cast<int>(std::lround(f * size)); };
  auto py = [&](double f) { return y + static_cast<int>(std::lround(f * size)); };
  auto line = [&](double x0, double y0, double x1, double y1) {
    MoveToEx(dc, px(x0), py(y0), nullptr);
    LineTo(dc, px(x1), py(y1));
  };
  switch (entry) {
    case 1:  // a house: the start page
      line(0.15, 0.5, 0.5, 0.15);
      line(0.5, 0.15, 0.85, 0.5);
      Rectangle(dc, px(0.25), py(0.45), px(0.75), py(0.85));
      Rectangle(dc, px(0.43), py(0.6), px(0.57), py(0.85));
      break;
    case 2:  // one item: a tag
      RoundRect(dc, px(0.2), py(0.2), px(0.8), py(0.8), px(0.2) - x, py(0.2) - y);
      Ellipse(dc, px(0.32), py(0.32), px(0.44), py(0.44));
      line(0.35, 0.62, 0.65, 0.62);
      break;
    case 3:  // a list
      for (double r : {0.28, 0.5, 0.72}) {
        Rectangle(dc, px(0.15), py(r - 0.05), px(0.25), py(r + 0.05));
        line(0.33, r, 0.85, r);
      }
      break;
    case 4:  // a shop front
      Rectangle(dc, px(0.15), py(0.4), px(0.85), py(0.85));
      line(0.1, 0.4, 0.22, 0.15);
      line(0.22, 0.15, 0.78, 0.15);
      line(0.78, 0.15, 0.9, 0.4);
      Rectangle(dc, px(0.4), py(0.58), px(0.6), py(0.85));
      break;
    case 5:  // settings: a gear
      Ellipse(dc, px(0.3), py(0.3), px(0.7), py(0.7));
      for (int i = 0; i < 8; ++i) {
        // Eight spokes, 45 degrees apart, each from 0.22 to 0.36 of the size out from the centre.
        const double a = i * 3.14159265 / 4;
        line(0.5 + 0.22 * std::cos(a), 0.5 + 0.22 * std::sin(a), 0.5 + 0.36 * std::cos(a),
             0.5 + 0.36 * std::sin(a));
      }
      break;
    case 6:  // help: a question mark in a circle
      Ellipse(dc, px(0.15), py(0.15), px(0.85), py(0.85));
      Arc(dc, px(0.38), py(0.28), px(0.62), py(0.5), px(0.38), py(0.39), px(0.5), py(0.5));
      line(0.5, 0.5, 0.5, 0.6);
      Ellipse(dc, px(0.47), py(0.68), px(0.53), py(0.74));
      break;
    default:  // exit: a power sign
      // Drawn counterclockwise from the upper left point round to the upper right one, the arc
      // leaves a gap at the top for the vertical stroke.
      Arc(dc, px(0.2), py(0.2), px(0.8), py(0.8), px(0.35), py(0.25), px(0.65), py(0.25));
      line(0.5, 0.12, 0.5, 0.5);
      break;
  }
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

void draw_text(HDC dc, std::string_view text, RECT rect, HFONT font, COLORREF color, UINT format) {
  const std::wstring w = widen(text);
  HGDIOBJ old = SelectObject(dc, font);
  // The old font is put back, but the text colour and transparent mode stay set on the DC.
  SetTextColor(dc, color);
  SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rect, format);
  SelectObject(dc, old);
}

RECT child_rect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  // Both corners are converted from screen coordinates into the parent's client coordinates.
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

}  // namespace kestrova::win32
