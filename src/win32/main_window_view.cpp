// The Main window's side of the controller's calls: what it is told to show, the dialogs it asks
// through and the desktop's services.
// clang-format off
#include <windows.h>  // before the other system headers, which need its types
// clang-format on
#include <commctrl.h>
#include <commdlg.h>

#include "win32/collect_page.h"
#include "win32/config_page.h"
#include "win32/control_ids.h"
#include "win32/help_page.h"
#include "win32/item_list_view.h"
#include "win32/main_window.h"
#include "win32/painted_bars.h"
#include "win32/popup_windows.h"
#include "win32/rules_page.h"
#include "win32/setup_dialog.h"
#include "win32/start_page.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"
#include "window_logic/window_controller.h"

namespace kestrova::win32 {

// ---- Navigation and the address box

void MainWindow::show_banner(window_logic::Banner picture, const std::string& text) {
  // The banner gets the picture both as its enum index and as the tag window_logic gives it.
  banner_->show(static_cast<int>(picture), window_logic::banner_tag(picture), text);
}

void MainWindow::show_page(window_logic::Page page) {
  // This order must match the values of window_logic::Page: a Page that converts to 2, for
  // example, shows config_->page and hides the other four.
  const HWND pages[] = {start_->page, collect_->page, config_->page, help_->page, rules_->page};
  current_page_ = static_cast<int>(page);
  for (int i = 0; i < 5; ++i) ShowWindow(pages[i], i == current_page_ ? SW_SHOW : SW_HIDE);
}

void MainWindow::highlight_entry(int entry) { nav_->set_current(entry); }

void MainWindow::show_address_caption(const std::string& caption) {
  set_window_text(collect_->address_caption, caption);
}

std::string MainWindow::address_text() const { return window_text(collect_->address_box); }

void MainWindow::set_address_text(const std::string& text) { set_window_text(collect_->address_box, text); }

void MainWindow::set_address_mode(AddressMode mode) { collect_->set_address_prompt(mode); }

// ---- The 采集 and 配置 pages

void MainWindow::show_controls(const window_logic::ControlStates& states) {
  // Each entry pairs a control id with a command; ids with no window on the Collect page are
  // skipped, and the others are enabled as command_enabled decides for these states.
  for (const ids::CommandControl& c : ids::kCommandControls) {
    if (HWND button = GetDlgItem(collect_->page, c.id))
      EnableWindow(button, window_logic::command_enabled(states, c.command));
  }
  // The item list is enabled or disabled as a whole, according to list_editing.
  EnableWindow(collect_->list_view, states.list_editing);
}

void MainWindow::show_pause_caption(const std::string& caption) {
  set_window_text(collect_->pause_button, caption);
}

void MainWindow::show_count(int count) { set_window_text(collect_->count_label, std::to_string(count)); }

void MainWindow::show_monitor_rows(const std::vector<window_logic::MonitorRow>& rows) {
  collect_->show_monitor_rows(rows);
}

void MainWindow::append_log(const std::string& text) { collect_->append_log(text); }

std::string MainWindow::save_path_text() const { return window_text(collect_->save_path_box); }

void MainWindow::show_save_path(const std::string& text) { set_window_text(collect_->save_path_box, text); }

SettingsPage MainWindow::settings_page() const { return config_->settings(); }

void MainWindow::show_settings_page(const SettingsPage& page) { config_->set_settings(page); }

void MainWindow::show_local_keys(const std::vector<std::string>& appkeys) {
  config_->set_local_keys(appkeys);
}

std::string MainWindow::selected_local_key() const { return config_->selected_local_key(); }

// ---- The key-pair dialog and the 规则 page

window_logic::SetupInput MainWindow::ask_setup(window_logic::SetupKind kind, const std::string& intro) {
  // A dialog of another kind is thrown away. One of the same kind is reused as it stands, so
  // `intro` is applied only when a new dialog is made.
  if (setup_ && setup_->kind() != kind) setup_.reset();
  if (!setup_) setup_ = std::make_unique<SetupDialog>(kind, intro, dialog_owner(), fonts_);
  return setup_->wait_for_action();
}

void MainWindow::show_setup_status(const std::string& text, bool good) {
  // With no setup dialog open, the status text is dropped.
  if (setup_) setup_->set_status(text, good);
}

void MainWindow::close_setup() { setup_.reset(); }

void MainWindow::show_rules_fields(const std::vector<window_logic::RulesField>& fields) {
  rules_->show_fields(fields);
}

std::vector<std::string> MainWindow::rules_values() const { return rules_->values(); }

// ---- Other windows and the desktop

HWND MainWindow::dialog_owner() const {
  // The splash outranks the main window, so prompts raised during start-up appear above it; with
  // the main window hidden (for example, in the tray), the box has no owner.
  if (splash_) return splash_->handle();
  return IsWindowVisible(window_) ? window_ : nullptr;
}

void MainWindow::show_message(const std::string& title, const std::string& text) {
  MessageBoxW(dialog_owner(), widen(text).c_str(), widen(title).c_str(), MB_OK);
}

namespace {

// The message box names its buttons in the system's language; ours are named as the program's
// texts say, set when the box is about to show.
LRESULT CALLBACK name_answer_buttons(int code, WPARAM wparam, LPARAM lparam) {
  // HCBT_ACTIVATE arrives just before the message box is activated, and wparam is the box's
  // handle, so the captions are in place before the user sees it.
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wparam);
    SetDlgItemTextW(box, IDYES, widen(window_logic::text::kYesCaption).c_str());
    SetDlgItemTextW(box, IDNO, widen(window_logic::text::kNoCaption).c_str());
  }
  // Every hook call, including the ones renamed above, is passed on down the chain.
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

bool MainWindow::ask_yes_no(const std::string& title, const std::string& text) {
  // The hook is local to this thread and lives only around this one box. If installing it fails,
  // the box simply keeps the system's captions.
  HHOOK hook = SetWindowsHookExW(WH_CBT, name_answer_buttons, nullptr, GetCurrentThreadId());
  const int answer =
      MessageBoxW(dialog_owner(), widen(text).c_str(), widen(title).c_str(), MB_YESNO | MB_ICONQUESTION);
  // Unhooking right after the box keeps later activations on this thread from being renamed.
  if (hook) UnhookWindowsHookEx(hook);
  // Any answer other than IDYES counts as no.
  return answer == IDYES;
}

bool MainWindow::confirm_exit() { return run_exit_confirmation(dialog_owner(), fonts_); }

namespace {

// "宝贝列表文件(*.txt)" and its pattern, as the common dialog wants them: pairs ending in two NULs.
std::wstring filter_text(const window_logic::FileFilter& filter) {
  std::wstring text = widen(filter.caption + "(" + filter.pattern + ")");
  text.push_back(L'\0');
  text += widen(filter.pattern);
  text.push_back(L'\0');
  // The second NUL ends the list; the string is built with push_back because literals would stop
  // at the first NUL.
  text.push_back(L'\0');
  return text;
}

std::string file_dialog(HWND owner, const window_logic::FileFilter& filter, bool save) {
  // The buffer holds 32768 wide characters, and nMaxFile is given the same size; it starts all
  // NULs, so the dialog opens with no file name filled in.
  std::wstring name(32768, L'\0');
  const std::wstring filters = filter_text(filter);
  const std::wstring suffix = widen(filter.default_suffix);
  std::wstring folder = widen(filter.folder);
  // The folder may come with forward slashes, and they are turned into backslashes for the dialog.
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters.c_str();
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = static_cast<DWORD>(name.size());
  // An empty suffix or folder is passed as null, which leaves the dialog's own default in place.
  ofn.lpstrDefExt = suffix.empty() ? nullptr : suffix.c_str();
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  // OFN_NOCHANGEDIR keeps the process's current directory unchanged by the dialog; opening
  // additionally requires the file to exist.
  ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  if (!save) ofn.Flags |= OFN_FILEMUSTEXIST;
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancel, or a failure of the dialog, yields an empty string.
  if (!chosen) return {};
  // The fixed buffer is cut at its first NUL before conversion.
  name.resize(wcslen(name.c_str()));
  return narrow(name);
}

}  // namespace

std::string MainWindow::choose_save_file(const window_logic::FileFilter& filter) {
  // Unlike the message boxes, file dialogs are always owned by the main window, even while the
  // splash is up.
  return file_dialog(window_, filter, true);
}

std::string MainWindow::choose_open_file(const window_logic::FileFilter& filter) {
  return file_dialog(window_, filter, false);
}

void MainWindow::show_completion(const window_logic::CompletionText& text) {
  // Both callbacks forward to controller_, one for the window's actions and one for its closing
  // with the window's slot number; controller_closing closes these windows.
  open_completion_window(
      window_, text, fonts_,
      [this](const window_logic::CompletionAction& action) { controller_->completion_action(action); },
      [this](int slot) { controller_->completion_closed(slot); });
}

void MainWindow::controller_closing() {
  // Before the controller goes, the list is detached, completion windows are closed and the setup
  // dialog is destroyed, so none of them reaches it afterwards.
  list_->detach();
  close_completion_windows();
  setup_.reset();
}

}  // namespace kestrova::win32
