/*
 * Builds the key-pair dialog as a popup window sized from the DPI and from the height of the
 * wrapped intro text, then centres it over a visible owner or else the screen. The constructor
 * passes `this` through CreateWindowExW; procedure stores it at WM_NCCREATE and sends every later
 * message to handle_message. wait_for_action enables the buttons, runs a modal loop until answer
 * sets done_, then disables them again and reads the edits into a SetupInput. Between calls the
 * buttons stay disabled and answer ignores clicks, so a button only counts while the controller is
 * waiting. The destructor re-enables the owner before it destroys the window.
 */
#include "win32/setup_dialog.h"

#include <algorithm>

#include "win32/control_ids.h"
#include "win32/popup_windows.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"

namespace kestrova::win32 {
namespace {

using window_logic::SetupAction;
using window_logic::SetupKind;
namespace text = window_logic::text;

constexpr COLORREF kGood = RGB(0x1E, 0x7B, 0x34);

HBRUSH window_brush() {
  static HBRUSH brush = CreateSolidBrush(colors::kWindow);
  return brush;
}

void place(HWND window, int x, int y, int w, int h) {
  SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

SetupDialog::SetupDialog(SetupKind kind, const std::string& intro_text, HWND owner, const Fonts& fonts)
    : kind_(kind), owner_(owner), fonts_(fonts) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &SetupDialog::procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = window_brush();
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = ids::kSetupClass;
  RegisterClassExW(&wc);

  // Worked size at 96 DPI with a 60-pixel intro on first run: width 460, inner 428, height 14 + 60
  // + 8 + 3 × (24 + 8) + 40 + 28 + 14 = 260 client pixels; at 144 DPI every length is 1.5 times
  // larger.
  const bool first = kind == SetupKind::FirstRun;
  const int d = fonts_.dpi;
  auto s = [d](int px) { return scale(px, d); };
  const int line = s(24);
  const int width = s(460);
  const int x0 = s(16);
  const int inner = width - 2 * x0;
  // As tall as the text wraps in the dialog's font: it names the settings folder, of any length.
  const std::wstring intro_wide = widen(intro_text);
  // The rectangle's width is fixed at `inner` and its height at zero; DT_CALCRECT below only
  // measures, growing `bottom` to the wrapped height without drawing.
  RECT text_box{0, 0, inner, 0};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, fonts_.normal);
  DrawTextW(dc, intro_wide.c_str(), static_cast<int>(intro_wide.size()), &text_box,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);
  // At least 60 scaled pixels tall even for a short text, plus 4 pixels of slack under the
  // measured lines.
  const int intro_h = std::max<int>(s(60), text_box.bottom + s(4));
  const int rows = first ? 3 : 2;
  const int height = s(14) + intro_h + s(8) + rows * (line + s(8)) + s(40) + s(28) + s(14);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  RECT frame{0, 0, width, height};
  // Turns the wanted client size into the outer frame size at this DPI, so the caption and borders
  // do not eat into the laid-out controls.
  AdjustWindowRectExForDpi(&frame, style, FALSE, ex_style, static_cast<UINT>(d));
  const int fw = frame.right - frame.left;
  const int fh = frame.bottom - frame.top;
  RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Centred over the owner only when it is visible; a hidden or null owner leaves the whole
  // primary screen as the area.
  if (owner_ && IsWindowVisible(owner_)) GetWindowRect(owner_, &around);
  // The last argument is read back at WM_NCCREATE in procedure, which also sets window_ before
  // this assignment.
  window_ = CreateWindowExW(ex_style, ids::kSetupClass,
                            widen(first ? text::kSetupFirstTitle : text::kSetupAddTitle).c_str(), style,
                            (around.left + around.right - fw) / 2, (around.top + around.bottom - fh) / 2, fw,
                            fh, owner_, nullptr, instance, this);

  HWND intro = make_child(window_, L"Static", intro_text, SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, -1);
  place(intro, x0, s(14), inner, intro_h);
  int y = s(14) + intro_h + s(8);
  const int caption_w = s(90);
  auto row = [&](const char* caption, int id, DWORD extra) {
    HWND label = make_child(window_, L"Static", caption, SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, -1);
    place(label, x0, y, caption_w, line);
    HWND edit = make_child(window_, L"Edit", "", WS_TABSTOP | ES_AUTOHSCROLL | extra, id, WS_EX_CLIENTEDGE);
    place(edit, x0 + caption_w + s(8), y, inner - caption_w - s(8), line);
    y += line + s(8);
    return edit;
  };
  // In the add-a-pair dialog endpoint_ stays null and the rows move up; wait_for_action and the
  // first focus test it for that reason.
  if (first) endpoint_ = row(text::kSetupEndpointCaption, ids::kSetupEndpoint, 0);
  appkey_ = row(text::kSetupAppkeyCaption, ids::kSetupAppkey, 0);
  appsecret_ = row(text::kSetupSecretCaption, ids::kSetupSecret, ES_PASSWORD);
  status_ = make_child(window_, L"Static", "", SS_LEFT | SS_NOPREFIX, ids::kSetupStatus);
  place(status_, x0, y, inner, s(36));
  y += s(40);
  const int bw = s(80);
  const int bh = s(28);
  test_ = make_child(window_, L"Button", text::kSetupTest, WS_TABSTOP | BS_PUSHBUTTON, ids::kSetupTest);
  // Save carries IDOK and the default-button style, matching DM_GETDEFID below; Cancel carries
  // IDCANCEL, the id handled for the close request as well.
  save_ = make_child(window_, L"Button", text::kSetupSave, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  cancel_ = make_child(window_, L"Button", text::kSetupCancel, WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
  place(test_, x0, y, bw, bh);
  place(save_, width - x0 - 2 * bw - s(8), y, bw, bh);
  place(cancel_, width - x0 - bw, y, bw, bh);
  set_font_on_tree(window_, fonts_.normal);
  // The buttons start disabled: they are turned on only inside wait_for_action.
  set_buttons_enabled(false);
  // The owner stays disabled until the destructor, across all waits.
  if (owner_) EnableWindow(owner_, FALSE);
}

SetupDialog::~SetupDialog() {
  if (owner_) EnableWindow(owner_, TRUE);
  // Clearing the stored pointer first makes procedure hand the messages that DestroyWindow sends
  // to DefWindowProcW instead of to this object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  if (owner_ && IsWindowVisible(owner_)) SetForegroundWindow(owner_);
}

window_logic::SetupInput SetupDialog::wait_for_action() {
  // Shown and focused on the first call only; later calls keep the position and whichever edit has
  // the focus.
  if (!IsWindowVisible(window_)) {
    ShowWindow(window_, SW_SHOWNORMAL);
    SetFocus(endpoint_ ? endpoint_ : appkey_);
  }
  SetForegroundWindow(window_);
  // Reset for each wait, so a stale answer from an earlier round cannot end this one.
  action_ = SetupAction::Cancel;
  done_ = false;
  waiting_ = true;
  set_buttons_enabled(true);
  // Returns once answer sets done_; if it returns with done_ still false, the line below treats
  // that as a cancel.
  run_modal_loop(window_, &done_);
  waiting_ = false;
  set_buttons_enabled(false);
  window_logic::SetupInput in;
  in.action = done_ ? action_ : SetupAction::Cancel;  // the program is quitting: cancel
  if (endpoint_) in.config_endpoint = window_text(endpoint_);
  in.appkey = window_text(appkey_);
  in.appsecret = window_text(appsecret_);
  return in;
}

// good_ picks the text colour at the next WM_CTLCOLORSTATIC; the invalidation forces that repaint
// even when the text is unchanged.
void SetupDialog::set_status(const std::string& text, bool good) {
  good_ = good;
  set_window_text(status_, text);
  InvalidateRect(status_, nullptr, TRUE);
}

void SetupDialog::answer(SetupAction action) {
  if (!waiting_) return;  // a click while a test runs
  action_ = action;
  done_ = true;
}

void SetupDialog::set_buttons_enabled(bool on) {
  // Taken before the buttons are disabled, so the check below still knows where the focus was.
  HWND focus = GetFocus();
  for (HWND b : {test_, save_, cancel_}) EnableWindow(b, on);
  // A disabled button must not keep the focus, or the keys go nowhere.
  if (!on && (focus == test_ || focus == save_ || focus == cancel_)) SetFocus(appkey_);
}

LRESULT SetupDialog::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case ids::kSetupTest:
          answer(SetupAction::Test);
          return 0;
        case IDOK:
          answer(SetupAction::Save);
          return 0;
        case IDCANCEL:
          answer(SetupAction::Cancel);
          return 0;
      }
      return 0;
    case WM_CLOSE:
      answer(SetupAction::Cancel);
      return 0;
    // Names IDOK as the default button with DC_HASDEFID.
    case DM_GETDEFID:
      return MAKELRESULT(IDOK, DC_HASDEFID);
    // Every static child is painted transparent on the window brush; only the status line changes
    // colour, green when good_ and the hint red otherwise.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetBkMode(dc, TRANSPARENT);
      const bool status = reinterpret_cast<HWND>(lparam) == status_;
      SetTextColor(dc, !status ? colors::kText : good_ ? kGood : colors::kHint);
      return reinterpret_cast<LRESULT>(window_brush());
    }
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK SetupDialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<SetupDialog*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<SetupDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

}  // namespace kestrova::win32
