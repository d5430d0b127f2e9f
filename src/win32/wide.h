/*
 * Converts between the program's UTF-8 strings and the UTF-16 text that the wide Win32 calls take.
 * widen and narrow each call the system converter twice: once to size the result, and once to fill
 * it. window_text and set_window_text wrap the control text calls with those conversions.
 */
#pragma once
// UTF-8 inside, UTF-16 at the Win32 API: every text crosses here.
#include <windows.h>

#include <string>
#include <string_view>

namespace kestrova::win32 {

inline std::wstring widen(std::string_view text) {
  // An empty input returns at once, because the converter fails on a length of zero.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// A control's text as UTF-8.
inline std::string window_text(HWND window) {
  const int n = GetWindowTextLengthW(window);
  // One extra character leaves room for the terminator; the string is then cut to the count
  // actually copied.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), n + 1)));
  return narrow(text);
}

inline void set_window_text(HWND window, std::string_view text) {
  SetWindowTextW(window, widen(text).c_str());
}

}  // namespace kestrova::win32
