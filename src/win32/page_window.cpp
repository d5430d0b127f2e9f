#include "win32/page_window.h"

#include "win32/ui_kit.h"
#include "win32/wide.h"

namespace kestrova::win32 {
namespace {

constexpr const wchar_t* kPageClass = L"KestrovaPage";
constexpr const wchar_t* kHintProperty = L"KestrovaHint";

HBRUSH window_brush() {
  static HBRUSH brush = CreateSolidBrush(colors::kWindow);
  return brush;
}

LRESULT CALLBACK page_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CONTEXTMENU:
    case WM_DRAWITEM:
      return SendMessageW(GetParent(window), message, wparam, lparam);
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      HWND control = reinterpret_cast<HWND>(lparam);
      wchar_t cls[16] = {};
      GetClassNameW(control, cls, 16);
      if (lstrcmpiW(cls, L"Edit") == 0) {
        // Read-only text panes (the log, the introduction) stay white.
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
      }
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
      return 1;
    }
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND make_page(HWND parent, int id) {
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

void mark_as_hint(HWND label) { SetPropW(label, kHintProperty, reinterpret_cast<HANDLE>(1)); }

HWND make_group(HWND parent, const char* caption) {
  return make_child(parent, L"Button", caption, BS_GROUPBOX, -1);
}

}  // namespace kestrova::win32
