/*
 * Builds and runs the main window. The constructor registers the class and creates the window,
 * then the navigation bar, the banner, five pages, a status bar and the item list view. Last, it
 * passes itself as the WindowView to a WindowController. The window procedure hands messages to
 * handle_message only once that controller exists. Commands, notifications, keys, timer ticks and
 * tray clicks are turned into controller calls there. The start-up helpers keep messages flowing
 * while other work waits or runs. The tray icon is prepared once and added again whenever the
 * taskbar is recreated.
 */
#include "win32/main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include "win32/collect_page.h"
#include "win32/command_controls.h"
#include "win32/config_page.h"
#include "win32/control_ids.h"
#include "win32/help_page.h"
#include "win32/item_list_view.h"
#include "win32/painted_bars.h"
#include "win32/popup_windows.h"
#include "win32/rules_page.h"
#include "win32/setup_dialog.h"
#include "win32/start_page.h"
#include "win32/wide.h"
#include "win32/win32_shell.h"
#include "window_logic/page_texts.h"
#include "window_logic/window_layout.h"

namespace kestrova::win32 {
namespace {

using window_logic::Command;
using window_logic::WindowController;

constexpr window_logic::MainWindowLayout kLayout = window_logic::kMainWindowLayout;
constexpr UINT kTrayMessage = ids::kTrayCallback;
// This is the only timer this window sets; a WM_TIMER with any other id is ignored.
constexpr UINT_PTR kHousekeepingTimer = 1;

// Maps a key binding to its virtual-key code. A digit binding d becomes '0' + d, so 3 gives 0x33.
// A key outside the three cases gives 0.
WORD virtual_key(const window_logic::KeyBinding& key) {
  switch (key.key) {
    case window_logic::Key::Digit:
      return static_cast<WORD>('0' + key.digit);
    case window_logic::Key::Delete:
      return VK_DELETE;
    case window_logic::Key::Enter:
      return VK_RETURN;
  }
  return 0;
}

// The command number a key of the whole window sends: Navigation entries as the bar sends them.
int command_id(Command command, int entry) {
  // For example, Navigate with entry 2 gives 102, the same number the bar sends. Any other command
  // gives 300 plus the command's number.
  return command == Command::Navigate ? ids::kNavigateBase + entry : ids::menu_id(command);
}

HACCEL make_keys() {
  std::vector<ACCEL> keys;
  for (const window_logic::KeyBinding& k : window_logic::key_bindings()) {
    // Only bindings placed on the whole window go into the accelerator table, with FALT added for
    // Alt bindings. Bindings placed on the address box or the list are matched by hand in
    // translate.
    if (k.place != window_logic::KeyPlace::Window) continue;
    keys.push_back({static_cast<BYTE>(FVIRTKEY | (k.alt ? FALT : 0)), virtual_key(k),
                    static_cast<WORD>(command_id(k.command, k.entry))});
  }
  return CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

}  // namespace

MainWindow::MainWindow(window_logic::AppContext& context, Win32Shell& shell)
    : context_(context), shell_(shell) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const int dpi_x = GetSystemMetrics(SM_CXICON);
  // Icon resource 1 is loaded at the large and the small system sizes. Both are given to the
  // window class, and the small one also serves the tray icon.
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, dpi_x, dpi_x, 0));
  small_icon_ =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), 0));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MainWindow::procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = CreateSolidBrush(colors::kWindow);
  wc.hIcon = icon_;
  wc.hIconSm = small_icon_;
  wc.lpszClassName = ids::kMainClass;
  RegisterClassExW(&wc);
  // This is 0 if registration fails; handle_message checks for that before matching.
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  fonts_.make(window_dpi(nullptr));
  // this travels in lpCreateParams so procedure can store it at WM_NCCREATE. Messages sent during
  // creation still go to DefWindowProcW, because controller_ is empty.
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, ids::kMainClass,
                            widen(window_logic::text::window_caption()).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                            scale(kLayout.window.width, fonts_.dpi), scale(kLayout.window.height, fonts_.dpi),
                            nullptr, nullptr, instance, this);
  // The window's own monitor may have another DPI than the system's.
  if (const int dpi = window_dpi(window_); dpi != fonts_.dpi) fonts_.make(dpi);
  keys_ = make_keys();

  nav_ = std::make_unique<NavigationBar>(window_, fonts_);
  banner_ = std::make_unique<BannerStrip>(window_, fonts_);
  start_ = std::make_unique<StartPage>(window_, fonts_);
  collect_ = std::make_unique<CollectPage>(window_, fonts_);
  config_ = std::make_unique<ConfigPage>(window_, fonts_);
  help_ = std::make_unique<HelpPage>(window_, fonts_);
  rules_ = std::make_unique<RulesPage>(window_, fonts_);
  status_ = make_child(window_, STATUSCLASSNAMEW, "", 0, ids::kStatusBar);  // stays empty
  // The list view is attached to the control that collect_ has just created, so it must come after
  // that page.
  list_ = std::make_unique<ItemListView>(collect_->list_view, context_.items, shell_);
  // Fonts are applied only after every page exists, because apply_fonts reaches into each of them
  // and into the list.
  apply_fonts();
  show_page(window_logic::Page::Start);

  window_logic::WindowView& view = *this;
  // controller_ is made last. Until it exists, procedure sends every message to DefWindowProcW, so
  // the pages are all in place before handle_message first runs.
  controller_ = std::make_unique<WindowController>(context_, shell_, view, desktop_);
}

MainWindow::~MainWindow() {
  // The controller goes first, while the window and pages it may use still exist.
  controller_.reset();
  if (tray_visible_) Shell_NotifyIconW(NIM_DELETE, &tray_);
  if (tray_menu_) DestroyMenu(tray_menu_);
  // With the user data cleared, the messages DestroyWindow raises reach DefWindowProcW, not this
  // object. That is why the tray icon is removed by hand just above.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
  DestroyAcceleratorTable(keys_);
  fonts_.release();
}

bool MainWindow::start_up(const window_logic::StartupOptions& options) {
  return controller_->start_up(options);
}

void MainWindow::apply_fonts() {
  set_font_on_tree(window_, fonts_.normal);
  collect_->apply_fonts();
  config_->apply_fonts();
  start_->apply_fonts();
  help_->apply_fonts();
  rules_->apply_fonts();
  list_->fit_columns();
}

void MainWindow::layout() {
  RECT client;
  GetClientRect(window_, &client);
  const int d = fonts_.dpi;
  const int w = client.right;
  // Sending WM_SIZE makes the status bar place itself at the bottom before its rectangle is read.
  SendMessageW(status_, WM_SIZE, 0, 0);
  const RECT status = child_rect(status_);
  const int nav_h = scale(NavigationBar::kHeight, d);
  const int banner_h = scale(BannerStrip::kHeight, d);
  const int gap = scale(3, d);
  SetWindowPos(nav_->handle(), nullptr, 0, 0, w, nav_h, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(banner_->handle(), nullptr, 0, nav_h + gap, w, banner_h, SWP_NOZORDER | SWP_NOACTIVATE);
  // Pages start below the bar, the banner and two gaps. For example, at 96 DPI with a 30-pixel bar
  // and a 50-pixel banner, the top is 30 + 3 + 50 + 3 = 86.
  const int top = nav_h + gap + banner_h + gap;
  // area is in page coordinates. Its bottom is the page height, which is held at 0 when the window
  // is too short.
  const RECT area{0, 0, w, std::max<int>(0, status.top - gap - top)};
  for (HWND page : {start_->page, collect_->page, config_->page, help_->page, rules_->page}) {
    SetWindowPos(page, nullptr, 0, top, area.right, area.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  start_->layout(area);
  collect_->layout(area);
  config_->layout(area);
  help_->layout(area);
  rules_->layout(area);
  list_->fit_columns();
}

bool MainWindow::translate(MSG& msg) {
  if (!IsWindow(window_)) return false;
  // Window accelerators are tried first, then bindings on the address box and the list, and dialog
  // navigation last.
  if (TranslateAcceleratorW(window_, keys_, &msg)) return true;
  if (msg.message == WM_KEYDOWN) {
    for (const window_logic::KeyBinding& k : window_logic::key_bindings()) {
      const HWND where = k.place == window_logic::KeyPlace::AddressBox ? collect_->address_box
                         : k.place == window_logic::KeyPlace::ItemList ? collect_->list_view
                                                                       : nullptr;
      // A binding placed on a control counts only when the key went to that control and the
      // binding does not use Alt.
      if (where && msg.hwnd == where && !k.alt && msg.wParam == virtual_key(k)) {
        controller_->run(k.command, k.entry);
        return true;
      }
    }
  }
  // IsDialogMessageW gives Tab and arrow movement between controls, and WS_EX_CONTROLPARENT lets
  // that movement reach into the pages.
  return IsDialogMessageW(window_, &msg) != FALSE;
}

void MainWindow::on_command(int id, int notification) {
  WindowController& c = *controller_;
  const int entries = static_cast<int>(window_logic::navigation_entries().size());
  // Ids from 101 to 100 plus the entry count are navigation, so 103 runs Navigate with entry 3;
  // 100 itself is not an entry.
  if (id > ids::kNavigateBase && id <= ids::kNavigateBase + entries) {
    c.run(Command::Navigate, id - ids::kNavigateBase);
    return;
  }
  // Live setting controls are checked before the BN_CLICKED test, so they reach settings_edited
  // whatever their notification code is.
  if (ConfigPage::is_live_control(id, notification)) {
    c.settings_edited();
    return;
  }
  if (notification != BN_CLICKED) return;  // menu items arrive as 0, buttons as BN_CLICKED (0) too
  // Ids that command_of_control does not know give no command and are ignored.
  if (const auto command = command_of_control(id)) c.run(*command);
}

bool MainWindow::on_notify(const NMHDR& header, LRESULT& result) {
  for (const TextPane* pane : {&start_->introduction, &start_->news, &help_->text}) {
    if (header.hwndFrom != pane->handle) continue;
    // A click in one of the three text panes goes to the controller when clicked_link finds an
    // address. These notifications still return false, so default handling follows.
    if (const std::string address = clicked_link(header, *pane); !address.empty())
      controller_->open_link(address);
    return false;
  }
  bool monitor_chosen = false;
  if (collect_->handle_notify(header, result, monitor_chosen)) {
    // Read again as it comes to the front: a console check may have run meanwhile.
    if (monitor_chosen) controller_->refresh_monitor();
    return true;
  }
  return list_->handle_notify(header, result);
}

void MainWindow::show_list_menu(LPARAM position) {
  POINT at{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
  if (position == -1) {
    // From the keyboard: under the focused row, else the list's corner.
    const int row = ListView_GetNextItem(collect_->list_view, -1, LVNI_FOCUSED);
    RECT r{};
    // When no row is focused, or its rectangle cannot be read, the list's client rectangle is used
    // instead. Either way the point is in list coordinates and is converted to the screen below.
    if (row < 0 || !ListView_GetItemRect(collect_->list_view, row, &r, LVIR_LABEL))
      GetClientRect(collect_->list_view, &r);
    at = POINT{r.left, r.bottom};
    ClientToScreen(collect_->list_view, &at);
  }
  collect_->show_list_menu(at);
}

void MainWindow::on_tray(LPARAM mouse) {
  // The low word of lParam holds the mouse message of the tray click.
  switch (LOWORD(mouse)) {
    case WM_LBUTTONDBLCLK:
      show_from_tray();
      break;
    case WM_RBUTTONDOWN: {
      if (!tray_menu_) break;
      POINT at;
      GetCursorPos(&at);
      SetForegroundWindow(window_);  // so the menu closes when the user clicks elsewhere
      TrackPopupMenu(tray_menu_, TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr);
      // Posting a null message after TrackPopupMenu lets the tray menu dismiss properly the next
      // time it is opened.
      PostMessageW(window_, WM_NULL, 0, 0);
      break;
    }
  }
}

void MainWindow::show_from_tray() {
  // A minimized window is restored, and a hidden one is shown normally.
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // The TaskbarCreated number is registered at run time, so it cannot be a case label. The 0 check
  // keeps a failed registration from matching message 0.
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    // The shell came back (Explorer restarted): the icon is added again.
    if (tray_prepared_) tray_visible_ = Shell_NotifyIconW(NIM_ADD, &tray_) != FALSE;
    return 0;
  }
  switch (message) {
    case WM_COMMAND:
      on_command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY: {
      LRESULT result = 0;
      if (on_notify(*reinterpret_cast<const NMHDR*>(lparam), result)) return result;
      // Notifications nobody handled fall through to DefWindowProcW.
      break;
    }
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wparam) == collect_->list_view) {
        // A disabled list gets no menu, but the message is still consumed.
        if (IsWindowEnabled(collect_->list_view)) show_list_menu(lparam);
        return 0;
      }
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item->CtlID == ids::kServicePicture) {
        start_->draw_service_picture(*item);
        // TRUE reports that the owner-drawn service picture has been drawn.
        return TRUE;
      }
      break;
    }
    case WM_SIZE:
      layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The minimum tracking size is the layout's minimum scaled to the current DPI.
      info->ptMinTrackSize.x = scale(kLayout.minimum().width, fonts_.dpi);
      info->ptMinTrackSize.y = scale(kLayout.minimum().height, fonts_.dpi);
      return 0;
    }
    case WM_DPICHANGED: {
      // The new DPI is in the high word of wparam. Fonts are remade before layout so it measures
      // with them, and the window then moves to the rectangle the system proposes.
      fonts_.make(HIWORD(wparam));
      apply_fonts();
      const RECT* r = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      layout();
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    }
    case WM_ACTIVATE:
      // The bar is repainted on both activation and deactivation, and the message then continues
      // to default handling.
      if (nav_) nav_->repaint();
      break;
    case WM_CLOSE:
      // Closing goes to the controller instead of DefWindowProcW, so the window is not destroyed
      // here.
      controller_->close_requested();
      return 0;
    case WM_TIMER:
      if (wparam == kHousekeepingTimer) controller_->housekeeping();
      return 0;
    case kTrayMessage:
      on_tray(lparam);
      return 0;
    case WM_DESTROY:
      if (tray_visible_) Shell_NotifyIconW(NIM_DELETE, &tray_);
      tray_visible_ = false;
      return 0;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE is the first message that carries lpCreateParams. Storing the pointer then lets
    // every later message find the object.
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Until the pages exist (WM_CREATE, the first WM_SIZE) the default handling serves.
  if (!self || !self->controller_) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

// ---- Start-up

void MainWindow::show_splash(const std::string& label, int progress) {
  if (!splash_) {
    splash_ = std::make_unique<SplashWindow>(fonts_);
    wait_painting(0);
  }
  splash_->set_label(label);
  splash_->set_progress(progress);
}

void MainWindow::close_splash() { splash_.reset(); }

void MainWindow::pump_until(HANDLE event, DWORD timeout_ms) {
  // end is fixed once at the start, so time spent handling messages counts against the timeout.
  // With INFINITE it is never consulted.
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = timeout_ms == INFINITE ? INFINITE : (now >= end ? 0 : static_cast<DWORD>(end - now));
    const DWORD woke =
        MsgWaitForMultipleObjects(event ? 1 : 0, event ? &event : nullptr, FALSE, left, QS_ALLINPUT);
    // A signalled event ends the pump before queued messages are drained; the message loop handles
    // them later.
    if (woke == WAIT_OBJECT_0 && event) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // WM_QUIT is posted again so the GetMessageW loop in wWinMain still sees it and ends.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      if (!translate(msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    // For example, wait_painting(0) drains whatever is already queued and returns.
    if (woke == WAIT_TIMEOUT || (timeout_ms != INFINITE && GetTickCount64() >= end)) return;
  }
}

void MainWindow::run_while_painting(const std::function<void()>& work) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // work and done are captured by reference, and the join before return keeps them alive for the
  // worker's whole run.
  std::thread worker([&] {
    work();
    SetEvent(done);
  });
  // The UI thread keeps handling messages until the worker sets the manual-reset event, so windows
  // such as the splash keep painting.
  pump_until(done, INFINITE);
  worker.join();
  CloseHandle(done);
}

// A negative time is treated as 0.
void MainWindow::wait_painting(int ms) { pump_until(nullptr, static_cast<DWORD>(std::max(0, ms))); }

void MainWindow::fit_to_screen() {
  // The designed size, made smaller to fit the work area of the window's monitor.
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& work = info.rcWork;
  const int d = fonts_.dpi;
  const window_logic::Size size = window_logic::fitted_window_size(
      {scale(kLayout.window.width, d), scale(kLayout.window.height, d)},
      {scale(kLayout.minimum().width, d), scale(kLayout.minimum().height, d)},
      {work.right - work.left, work.bottom - work.top});
  const int w = size.width;
  const int h = size.height;
  // The window is centred in the work area. For example, a work area 1920 wide at left 0 and a
  // width of 1000 give x = 460.
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - w) / 2,
               work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  layout();
}

void MainWindow::show_service_picture() { start_->show_service_picture(); }

void MainWindow::set_navigation_entries(const std::vector<std::string>& texts,
                                        const std::vector<std::string>& tips) {
  nav_->set_entries(texts, tips);
}

void MainWindow::show_web_page(window_logic::WebPage page, const std::string& html, const std::string&) {
  if (page == window_logic::WebPage::News) {
    start_->show_news(html);
  } else {
    help_->show(html);
  }
}

void MainWindow::start_housekeeping_timer(int ms) {
  SetTimer(window_, kHousekeepingTimer, static_cast<UINT>(ms), nullptr);
}

void MainWindow::show_window() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void MainWindow::hide_window() { ShowWindow(window_, SW_HIDE); }

// ---- Tray icon

void MainWindow::add_tray_icon() {
  // The icon is prepared only once, and later calls keep the same menu and data. The icon itself
  // appears through show_tray_icon or after TaskbarCreated.
  if (tray_prepared_) return;
  tray_menu_ = CreatePopupMenu();
  append_command_entries(tray_menu_, window_logic::tray_menu());
  tray_.cbSize = sizeof(tray_);
  tray_.hWnd = window_;
  tray_.uID = 1;
  tray_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  tray_.uCallbackMessage = kTrayMessage;
  tray_.hIcon = small_icon_;
  // The tip is cut to 128 wide characters including the null, the size of szTip.
  lstrcpynW(tray_.szTip, widen(window_logic::text::window_caption()).c_str(), 128);
  tray_prepared_ = true;
}

void MainWindow::show_tray_icon() {
  if (!tray_prepared_ || tray_visible_) return;
  // tray_visible_ records whether the shell accepted the icon, so the destructor and WM_DESTROY
  // delete only an icon that was actually added.
  tray_visible_ = Shell_NotifyIconW(NIM_ADD, &tray_) != FALSE;
}

bool MainWindow::tray_icon_visible() const { return tray_visible_; }

bool MainWindow::notification_area_available() const {
  // Shell_TrayWnd is the taskbar's window class. Without such a window there is no notification
  // area for an icon.
  return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr;
}

}  // namespace kestrova::win32
