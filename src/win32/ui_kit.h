#pragma once
// Small helpers every part of the Win32 window uses: the skin's colours, the Chinese UI font at the
// window's DPI, child controls made in one call, and GDI painting of gradients and pictograms.
#include <windows.h>

#include <string_view>

namespace kestrova::win32 {

// The skin's colours (the same as the Qt window's style).
namespace colors {
inline constexpr COLORREF kWindow = RGB(0xF2, 0xEC, 0xE6);
inline constexpr COLORREF kPanel = RGB(0xFA, 0xF6, 0xF2);
inline constexpr COLORREF kAccent = RGB(0xC8, 0x74, 0x2A);
inline constexpr COLORREF kAccentDark = RGB(0x8C, 0x4A, 0x12);
inline constexpr COLORREF kAccentLight = RGB(0xF0, 0xD2, 0xB4);
inline constexpr COLORREF kText = RGB(0x20, 0x20, 0x20);
inline constexpr COLORREF kBorder = RGB(0xB8, 0xA4, 0x94);
inline constexpr COLORREF kSelection = RGB(0xE0, 0x96, 0x50);
inline constexpr COLORREF kHint = RGB(0xB0, 0x3A, 0x2E);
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
