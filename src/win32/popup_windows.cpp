/*
 * Three kinds of top-level windows beside the main window, each with its own class and a
 * per-window pointer stored in GWLP_USERDATA at WM_NCCREATE. The splash window belongs to an
 * object: it shows a painted picture with a label and a 0-100 progress bar and is destroyed with
 * that object. The exit confirmation runs its own message loop through run_modal_loop while its
 * owner is disabled, and reads its answer from an ExitState on the caller's stack. Completion
 * windows are not modal: each holds a heap CompletionState that routes button clicks to on_action
 * and is freed, after on_closed, when the window is destroyed. close_completion_windows destroys
 * them all without calling back.
 */
#include "win32/popup_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "win32/control_ids.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"
#include "window_logic/window_layout.h"

namespace kestrova::win32 {
namespace {

namespace text = window_logic::text;

// A single brush, created on first call and kept for the program's life, shared by the class
// backgrounds and the static-control colours.
HBRUSH window_brush() {
  static HBRUSH brush = CreateSolidBrush(colors::kWindow);
  return brush;
}

void register_class(const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // DefWindowProcW erases with this brush, so the windows fill with kWindow.
  wc.hbrBackground = window_brush();
  // Loads the icon with resource id 1 from the executable.
  wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// The answer to WM_CTLCOLORSTATIC: text drawn without its own background, over the shared window
// brush, so static controls match the window.
LRESULT static_colors(WPARAM wparam) {
  SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
  SetTextColor(reinterpret_cast<HDC>(wparam), colors::kText);
  return reinterpret_cast<LRESULT>(window_brush());
}

// A window of `client` size, its frame added for `style`, at the DPI of `dpi`.
SIZE framed(SIZE client, DWORD style, DWORD ex_style, int dpi) {
  RECT r{0, 0, client.cx, client.cy};
  // Turns a client size into the outer window size for this style and DPI, so the client area
  // keeps the requested size.
  AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, static_cast<UINT>(dpi));
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

void run_modal_loop(HWND dialog, const bool* done) {
  MSG msg;
  // Stops when the window procedure sets *done, or when GetMessageW returns 0 (WM_QUIT) or -1.
  while (!*done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The IsWindow test covers a dialog destroyed while the loop runs. IsDialogMessageW handles
    // Tab moves and turns Enter and Esc into WM_COMMAND for the dialog.
    if (IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!*done) PostQuitMessage(0);  // WM_QUIT seen inside: hand it on to the outer loop
}

// ---- Splash

SplashWindow::SplashWindow(const Fonts& fonts) : fonts_(fonts) {
  register_class(ids::kSplashClass, &SplashWindow::procedure);
  const int d = fonts_.dpi;
  const int w = scale(460, d);
  // 328 units: a 280 picture, 4 gap, 22 label, 4 gap, 10 progress bar and 8 bottom margin.
  const int h = scale(280 + 4 + 22 + 4 + 10 + 8, d);
  const int sx = GetSystemMetrics(SM_CXSCREEN);
  const int sy = GetSystemMetrics(SM_CYSCREEN);
  // WS_EX_TOOLWINDOW keeps it off the taskbar; it is centred on the primary screen.
  window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, ids::kSplashClass, widen(text::kBrand).c_str(),
                            WS_POPUP | WS_BORDER, (sx - w) / 2, (sy - h) / 2, w, h, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  label_ = make_child(window_, L"Static", "", SS_LEFT | SS_NOPREFIX, -1);
  SetWindowPos(label_, nullptr, scale(8, d), scale(284, d), w - scale(16, d), scale(22, d), SWP_NOZORDER);
  progress_ = make_child(window_, PROGRESS_CLASSW, "", 0, -1);
  // The progress bar sits at 310 = 284 + 22 + 4, under the label.
  SetWindowPos(progress_, nullptr, scale(8, d), scale(310, d), w - scale(18, d), scale(10, d), SWP_NOZORDER);
  // The range is 0..100, so set_progress takes a percentage.
  SendMessageW(progress_, PBM_SETRANGE32, 0, 100);
  SendMessageW(label_, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.normal), FALSE);
  // UpdateWindow paints the window at once instead of waiting for the message loop to deliver
  // WM_PAINT.
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
}

// Destroying the window also destroys its label and progress bar children.
SplashWindow::~SplashWindow() { DestroyWindow(window_); }

void SplashWindow::set_label(const std::string& text) {
  set_window_text(label_, text);
  // The label is repainted immediately, not at the next WM_PAINT from the loop.
  UpdateWindow(label_);
}

void SplashWindow::set_progress(int value) {
  SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  UpdateWindow(progress_);
}

// Paints without a buffer: a gradient, the brand at 60-130, the tag line at 130-160, and the
// version right-aligned to 440, 20 short of the edge.
void SplashWindow::paint_picture(HDC dc) const {
  const int d = fonts_.dpi;
  RECT picture{0, 0, scale(460, d), scale(280, d)};
  fill_vertical_gradient(dc, picture, colors::kAccent, colors::kAccentDark);
  RECT title{0, scale(60, d), picture.right, scale(130, d)};
  draw_text(dc, text::kBrand, title, fonts_.brand, RGB(255, 255, 255),
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT sub{0, scale(130, d), picture.right, scale(160, d)};
  draw_text(dc, text::kTagLine, sub, fonts_.heading, RGB(255, 255, 255),
            DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT version{0, scale(236, d), scale(440, d), scale(266, d)};
  draw_text(dc, text::version(), version, fonts_.normal, RGB(255, 255, 255),
            DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK SplashWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // Only the pointer is stored here; window_ is set from CreateWindowExW's return value.
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<SplashWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && self) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    self->paint_picture(dc);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_CTLCOLORSTATIC) return static_colors(wparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

// ---- Exit confirmation

namespace {

// done ends run_modal_loop; confirmed becomes true only through IDOK; fonts supplies the DPI for
// painting.
struct ExitState {
  bool done = false;
  bool confirmed = false;
  const Fonts* fonts = nullptr;
};

LRESULT CALLBACK exit_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* state = reinterpret_cast<ExitState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:
      // IDOK and IDCANCEL come from the two buttons, or from IsDialogMessageW for Enter and Esc;
      // other commands are ignored.
      if (state && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        state->confirmed = LOWORD(wparam) == IDOK;
        state->done = true;
      }
      return 0;
    case WM_CLOSE:
      // Closing from the caption counts as no, because confirmed stays false.
      if (state) state->done = true;
      return 0;
    case DM_GETDEFID:  // Enter means "取 消", the safe answer
      return MAKELRESULT(IDCANCEL, DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
      return static_colors(wparam);
    case WM_PAINT:
      if (state) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        const int d = state->fonts->dpi;
        // Draws entry icon 7 at (16, 18), 32 units wide, left of the question text that starts at
        // 60.
        draw_entry_icon(dc, 7, scale(16, d), scale(18, d), scale(32, d));
        EndPaint(window, &ps);
        return 0;
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

bool run_exit_confirmation(HWND owner, const Fonts& fonts) {
  register_class(ids::kExitClass, exit_procedure);
  // The state lives on this stack frame; the window that points to it is destroyed before the
  // function returns.
  ExitState state;
  state.fonts = &fonts;
  const int d = fonts.dpi;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  const SIZE size = framed(SIZE{scale(300, d), scale(110, d)}, style, ex_style, d);
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The dialog is centred on the owner when the owner is visible, and otherwise on the primary
  // screen.
  if (owner && IsWindowVisible(owner)) GetWindowRect(owner, &around);
  const int x = (around.left + around.right - size.cx) / 2;
  const int y = (around.top + around.bottom - size.cy) / 2;
  HWND window = CreateWindowExW(ex_style, ids::kExitClass, widen(text::kExitTitle).c_str(), style, x, y,
                                size.cx, size.cy, owner, nullptr, GetModuleHandleW(nullptr), &state);
  HWND text = make_child(window, L"Static", text::kExitQuestion, SS_LEFT | SS_CENTERIMAGE, -1);
  SetWindowPos(text, nullptr, scale(60, d), scale(18, d), scale(230, d), scale(32, d), SWP_NOZORDER);
  HWND ok = make_child(window, L"Button", text::kExitConfirm, WS_TABSTOP | BS_PUSHBUTTON, IDOK);
  // Cancel is the default button and takes the focus below, so both Enter and the first keystroke
  // answer no.
  HWND cancel = make_child(window, L"Button", text::kExitCancel, WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
  // In 96-DPI units, OK sits at 300 - 168 - 12 = 120 and ends at 200; Cancel sits at 208 and ends
  // at 288. That leaves an 8 gap between them and a 12 margin on the right.
  SetWindowPos(ok, nullptr, scale(300 - 2 * 84 - 12, d), scale(70, d), scale(80, d), scale(28, d),
               SWP_NOZORDER);
  SetWindowPos(cancel, nullptr, scale(300 - 84 - 8, d), scale(70, d), scale(80, d), scale(28, d),
               SWP_NOZORDER);
  set_font_on_tree(window, fonts.normal);
  // Disabling the owner sends all input here. The owner is enabled again before DestroyWindow so
  // it can take activation back when this window goes.
  if (owner) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(cancel);
  run_modal_loop(window, &state.done);
  if (owner) EnableWindow(owner, TRUE);
  DestroyWindow(window);
  if (owner && IsWindowVisible(owner)) SetForegroundWindow(owner);
  return state.confirmed;
}

// ---- Completion window

namespace {

// actions is a copy of the caller's list, indexed by button id; slot is passed back to on_closed.
struct CompletionState {
  std::vector<window_logic::CompletionAction> actions;
  int slot = 0;
  std::function<void(const window_logic::CompletionAction&)> on_action;
  std::function<void(int)> on_closed;
};

CompletionState* completion_state(HWND window) {
  return reinterpret_cast<CompletionState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK completion_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  CompletionState* state = completion_state(window);
  switch (message) {
    case WM_CTLCOLORSTATIC:
      return static_colors(wparam);
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDCANCEL || id == IDOK) {
        // IDOK and IDCANCEL close the window. Ids from kCompletionAction up select an action by
        // offset, so kCompletionAction + 1 picks actions[1].
        DestroyWindow(window);
      } else if (state && id >= ids::kCompletionAction &&
                 id < ids::kCompletionAction + static_cast<int>(state->actions.size())) {
        // A copy: the handler may close this window.
        const window_logic::CompletionAction action =
            state->actions[static_cast<size_t>(id - ids::kCompletionAction)];
        if (state->on_action) state->on_action(action);
      }
      return 0;
    }
    case WM_NCDESTROY:
      // The pointer is cleared first, so any later message sees null and the state is not used or
      // deleted a second time.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (state) {
        // on_closed receives the slot so the caller can hand that position out again.
        if (state->on_closed) state->on_closed(state->slot);
        delete state;
      }
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

HWND open_completion_window(HWND owner, const window_logic::CompletionText& text, const Fonts& fonts,
                            std::function<void(const window_logic::CompletionAction&)> on_action,
                            std::function<void(int slot)> on_closed) {
  register_class(ids::kCompletionClass, completion_procedure);
  const int d = fonts.dpi;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  const int line_h = scale(24, d);
  // As wide as its longest line up to a limit; a longer line (a save path) wraps, never cut off.
  int width = scale(260, d);
  // Measures on a screen DC with the normal font selected, the same font the lines get later.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, fonts.normal);
  for (const std::string& line : text.lines) {
    const std::wstring w = widen(line);
    SIZE extent{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &extent);
    // A running maximum of text width + 52, floored at 260 and capped at 420. With lines of 100
    // and 500: 260 stays 260, then 552 is capped to 420.
    width = std::clamp<int>(extent.cx + scale(48 + 4, d), width, scale(420, d));
  }
  std::vector<int> heights;
  for (const std::string& line : text.lines) {
    const std::wstring w = widen(line);
    RECT r{0, 0, width - scale(48, d), 0};
    // DT_CALCRECT with DT_WORDBREAK only measures: it returns the height the line needs when
    // wrapped to the control's width.
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    // Each line is at least 24 units high, otherwise its measured height plus 6.
    heights.push_back(std::max<int>(line_h, r.bottom + scale(6, d)));
  }
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);
  int lines_h = 0;
  for (int h : heights) lines_h += h;
  const int button_h = scale(28, d);
  const int buttons_h = text.actions.empty() ? 0 : button_h + scale(8, d);
  // 16 top margin + 28 heading + 8 gap + 20 bottom margin, plus the lines and the optional button
  // row.
  const int height = scale(16 + 28 + 8 + 20, d) + lines_h + buttons_h;
  const SIZE size = framed(SIZE{width, height}, style, ex_style, d);
  // window_logic chooses the position from the window size, the screen rectangle and the slot.
  const window_logic::Point at = window_logic::completion_place(
      {size.cx, size.cy}, {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, text.slot);
  const int x = at.x;
  const int y = at.y;
  // Ownership passes to the window; completion_procedure deletes the state at WM_NCDESTROY.
  auto* state = new CompletionState{text.actions, text.slot, std::move(on_action), std::move(on_closed)};
  HWND window = CreateWindowExW(ex_style, ids::kCompletionClass, widen(text.title).c_str(), style, x, y,
                                size.cx, size.cy, owner, nullptr, GetModuleHandleW(nullptr), state);
  // If creation fails, nothing else holds the state, so it is freed here.
  if (!window) {
    delete state;
    return nullptr;
  }
  HWND heading = make_child(window, L"Static", text.heading, SS_LEFT | SS_NOPREFIX, ids::kCompletionHeading);
  SetWindowPos(heading, nullptr, scale(24, d), scale(16, d), width - scale(48, d), scale(28, d),
               SWP_NOZORDER);
  // The lines start at 52, just under the heading.
  int y_line = scale(16 + 28 + 8, d);
  for (size_t i = 0; i < text.lines.size(); ++i) {
    HWND line = make_child(window, L"Static", text.lines[i], SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                           ids::kCompletionLine + static_cast<int>(i));
    SetWindowPos(line, nullptr, scale(24, d), y_line, width - scale(48, d), heights[i], SWP_NOZORDER);
    y_line += heights[i];
  }
  if (!text.actions.empty()) {
    // The buttons share the row at the bottom, right-aligned.
    const int n = static_cast<int>(text.actions.size());
    const int gap = scale(8, d);
    // Each button is 96 units wide unless n of them do not fit. Width 260 with 2 buttons: (212 -
    // 8) / 2 = 102, so 96, and the first one starts at 260 - 24 - 192 - 8 = 36.
    const int button_w = std::min(scale(96, d), (width - scale(48, d) - (n - 1) * gap) / n);
    int bx = width - scale(24, d) - n * button_w - (n - 1) * gap;
    for (int i = 0; i < n; ++i) {
      HWND button = make_child(window, L"Button", text.actions[static_cast<size_t>(i)].caption,
                               WS_TABSTOP | BS_PUSHBUTTON, ids::kCompletionAction + i);
      SetWindowPos(button, nullptr, bx, y_line + scale(4, d), button_w, button_h, SWP_NOZORDER);
      bx += button_w + gap;
    }
  }
  set_font_on_tree(window, fonts.normal);
  // The heading font is set after set_font_on_tree, which would otherwise replace it.
  SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.heading), FALSE);
  ShowWindow(window, SW_SHOWNORMAL);
  // Returns at once; the window lives on until it is closed.
  return window;
}

void close_completion_windows() {
  std::vector<HWND> windows;
  // Matching windows are collected first and destroyed afterwards, not during the enumeration.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if (lstrcmpW(name, ids::kCompletionClass) == 0)
          reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) {
    if (CompletionState* state = completion_state(window)) {
      // Clearing both callbacks means the WM_NCDESTROY that DestroyWindow triggers still frees the
      // state but calls nothing.
      state->on_action = nullptr;
      state->on_closed = nullptr;
    }
    DestroyWindow(window);
  }
}

}  // namespace kestrova::win32
