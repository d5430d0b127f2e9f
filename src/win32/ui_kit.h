#pragma once
// Small helpers every part of the Win32 window uses: the skin's colours, the Chinese UI font at the
// window's DPI, child controls made in one call, and GDI painting of gradients and pictograms.
#include <windows.h>

#include <algorithm>
#include <string_view>

namespace kestrova::win32 {

// The skin's warm base colours turned the way the Qt window turns them (hue +180 degrees,
// saturation -14 %, brightness +10 % of their range), which makes the program's blue.
constexpr COLORREF skin(int r, int g, int b) {
  const int high = std::max({r, g, b});
  const int low = std::min({r, g, b});
  const int range = high - low;
  int s = high == 0 ? 0 : (255 * range + high / 2) / high;
  int v = high;
  double h = -1;
  if (range != 0) {
    double sixth = high == r   ? static_cast<double>(g - b) / range
                   : high == g ? static_cast<double>(b - r) / range + 2
                               : static_cast<double>(r - g) / range + 4;
    if (sixth < 0) sixth += 6;
    h = sixth * 60 + 180;
    if (h >= 360) h -= 360;
  }
  s = std::clamp(s - 14 * 255 / 100, 0, 255);
  v = std::clamp(v + 10 * 255 / 100, 0, 255);
  if (h < 0 || s == 0) return RGB(v, v, v);
  const double c = v * (s / 255.0);
  const double part = h / 60;
  const int sector = static_cast<int>(part);
  const double rest = part - sector;
  const double x = c * (sector % 2 == 0 ? rest : 1 - rest);
  const double m = v - c;
  double rr = 0, gg = 0, bb = 0;
  switch (sector) {
    case 0:
      rr = c, gg = x;
      break;
    case 1:
      rr = x, gg = c;
      break;
    case 2:
      gg = c, bb = x;
      break;
    case 3:
      gg = x, bb = c;
      break;
    case 4:
      rr = x, bb = c;
      break;
    default:
      rr = c, bb = x;
      break;
  }
  auto byte = [](double value) { return static_cast<int>(value + 0.5); };
  return RGB(byte(rr + m), byte(gg + m), byte(bb + m));
}

namespace colors {
inline constexpr COLORREF kWindow = skin(0xF2, 0xEC, 0xE6);
inline constexpr COLORREF kPanel = skin(0xFA, 0xF6, 0xF2);
inline constexpr COLORREF kAccent = skin(0xC8, 0x74, 0x2A);
inline constexpr COLORREF kAccentDark = skin(0x8C, 0x4A, 0x12);
inline constexpr COLORREF kAccentLight = skin(0xF0, 0xD2, 0xB4);
inline constexpr COLORREF kText = skin(0x20, 0x20, 0x20);
inline constexpr COLORREF kBorder = skin(0xB8, 0xA4, 0x94);
inline constexpr COLORREF kSelection = skin(0xE0, 0x96, 0x50);
inline constexpr COLORREF kHint = RGB(0xB0, 0x3A, 0x2E);  // red hints stay red
}  // namespace colors

// The fonts of one DPI: the system's Chinese UI face (Microsoft YaHei, else SimSun).
struct Fonts {
  HFONT normal = nullptr;
  HFONT bold = nullptr;
  HFONT heading = nullptr;  // larger bold, for titles
  HFONT brand = nullptr;    // the product name on the Navigation bar
  int dpi = 96;
  void make(int dpi);
  void release();
};

// The face chosen for this system.
const wchar_t* ui_font_face();

// Pixels at `dpi` for a length designed at 96 DPI.
inline int scale(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

// The DPI of `window` (96 where the system cannot tell).
int window_dpi(HWND window);

// A child control with id `id`; text as UTF-8.
HWND make_child(HWND parent, const wchar_t* window_class, std::string_view text, DWORD style, int id,
                DWORD ex_style = 0);

// Sets `font` on `window` and every child below it.
void set_font_on_tree(HWND window, HFONT font);

// A top-to-bottom gradient.
void fill_vertical_gradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);

// The Navigation bar's pictogram of entry 1..7, in a square of `size` pixels at (x, y).
void draw_entry_icon(HDC dc, int entry, int x, int y, int size);

// Text drawn in `color` with `font`, with DrawTextW's `format`.
void draw_text(HDC dc, std::string_view text, RECT rect, HFONT font, COLORREF color, UINT format);

// A control's rectangle in its parent's client coordinates.
RECT child_rect(HWND child);

}  // namespace kestrova::win32
