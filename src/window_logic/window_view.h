#pragma once
// What a window toolkit offers the controller: controls to set, texts to show, questions and file
// dialogs to answer (the desktop's services are desktop.h's). The view paints and reports the user's input;
// every decision is the controller's. All calls come on the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "itemlist/address_mode.h"
#include "settings/settings_store.h"
#include "window_logic/banner.h"
#include "window_logic/monitor_rows.h"

namespace kestrova::window_logic {

// The two pages shown from the web, or from what the program carries.
enum class WebPage { News, Help };

// The pages of the window, in the order of its page control. The 规则 page is reached from the
// 配置 page, not from a Navigation bar entry of its own.
enum class Page { Start = 0, Collect = 1, Settings = 2, Help = 3, Rules = 4 };

// Which controls of the 采集 page take input.
struct ControlStates {
  bool start = true;         // 生成数据包
  bool pause = false;        // 暂停 / 继续
  bool stop = false;         // 停止
  bool list_editing = true;  // 导入列表, 更改, the list view, 删除, 清空 (and the Delete key)
  bool add = true;           // 添加到列表
  bool check = true;         // 检查更新 (while a check runs, 暂停 and 停止 are the check's)
  bool operator==(const ControlStates&) const = default;
};

// A file dialog's one filter: "宝贝列表文件" with "*.txt"; a typed name without a suffix gets
// `default_suffix` (none in an open dialog). The dialog opens in `folder` ("": the toolkit's choice).
struct FileFilter {
  std::string caption;
  std::string pattern;
  std::string default_suffix;
  std::string folder;
};

// The key-pair dialog: at start-up without any key pair it offers the configuration address and
// a pair; from the 配置 page's 添加 a pair only.
enum class SetupKind { FirstRun, AddPair };

// The button the user pressed in the key-pair dialog (Cancel also for its close button and Esc),
// with the fields as they stand.
enum class SetupAction { Test, Save, Cancel };
struct SetupInput {
  SetupAction action = SetupAction::Cancel;
  std::string config_endpoint;  // always "" in an AddPair dialog
  std::string appkey;
  std::string appsecret;
};

// A button of the Completion window; a click hands it to WindowController::completion_action.
struct CompletionAction {
  std::string caption;  // "预览", "打开文件夹"
  std::string path;     // the file or folder it opens
};

// The Completion window's texts and buttons.
struct CompletionText {
  std::string title;
  std::string heading;
  std::vector<std::string> lines;
  std::vector<CompletionAction> actions;
  // 0 for the lowest place at the bottom right of the screen; each next one sits above the one
  // before, so a window still open is never covered. Closing it calls
  // WindowController::completion_closed(slot).
  int slot = 0;
};

// One choice of a drop-down field: the value it stands for and its text.
struct RulesChoice {
  std::string value;
  std::string caption;
};

// One field of the 规则 page: a caption, the value, and an example line shown under it. A field
// with choices is a drop-down list; a value none of them holds is shown as it is.
struct RulesField {
  std::string key;  // its key in rules.ini
  std::string caption;
  std::string example;
  std::string value;
  std::vector<RulesChoice> choices;  // empty: free text
};

class WindowView {
 public:
  virtual ~WindowView() = default;

  // ---- Start-up
  // The Splash window's label and progress; the first call shows it.
  virtual void show_splash(const std::string& label, int progress) = 0;
  virtual void close_splash() = 0;
  // Runs `work` on another thread while the windows keep painting; returns once it is done.
  virtual void run_while_painting(const std::function<void()>& work) = 0;
  // Keeps painting for `ms` milliseconds.
  virtual void wait_painting(int ms) = 0;
  // The designed size and layout heights, fitted to the screen's work area.
  virtual void fit_to_screen() = 0;
  virtual void show_service_picture() = 0;
  virtual void set_navigation_entries(const std::vector<std::string>& texts,
                                      const std::vector<std::string>& tips) = 0;
  // The news or help page's HTML; `address` is where it came from ("" for a bundled page), the
  // base for its links.
  virtual void show_web_page(WebPage page, const std::string& html, const std::string& address) = 0;
  // From now on the view calls WindowController::housekeeping() every `ms` milliseconds.
  virtual void start_housekeeping_timer(int ms) = 0;
  virtual void show_window() = 0;
  virtual void hide_window() = 0;

  // ---- Tray icon ("系统菜单" with "退出程序", which asks WindowController::request_exit)
  virtual void add_tray_icon() = 0;  // made hidden
  virtual void show_tray_icon() = 0;
  virtual bool tray_icon_visible() const = 0;
  virtual bool notification_area_available() const = 0;

  // ---- Navigation and the address box
  virtual void show_banner(Banner picture, const std::string& text) = 0;
  virtual void show_page(Page page) = 0;
  virtual void highlight_entry(int entry) = 0;
  virtual void show_address_caption(const std::string& caption) = 0;
  // The box's own text (never the prompt) and the prompt it draws while empty.
  virtual std::string address_text() const = 0;
  virtual void set_address_text(const std::string& text) = 0;
  virtual void set_address_mode(AddressMode mode) = 0;

  // ---- The 采集 and 配置 pages
  virtual void show_controls(const ControlStates& states) = 0;
  virtual void show_pause_caption(const std::string& caption) = 0;
  virtual void show_count(int count) = 0;
  // Whole lines ending "\r\n", appended at the end of the Operation log.
  virtual void append_log(const std::string& text) = 0;
  virtual std::string save_path_text() const = 0;
  virtual void show_save_path(const std::string& text) = 0;
  virtual SettingsPage settings_page() const = 0;
  virtual void show_settings_page(const SettingsPage& page) = 0;
  // The 货源监控 tab's rows, in the catalogue's order (longest-unchecked first); a marked row
  // (monitor_row_marked) is coloured.
  virtual void show_monitor_rows(const std::vector<MonitorRow>& rows) = 0;
  // The 配置 page's list of the key pairs kept on this computer: app keys only, never a secret.
  virtual void show_local_keys(const std::vector<std::string>& appkeys) = 0;
  // The app key chosen in that list; "" when none is.
  virtual std::string selected_local_key() const = 0;

  // ---- The key-pair dialog (modal, its secret box masked)
  // Shows the dialog of `kind` (made on the first call, kept open until close_setup) and waits for
  // 测试, 保存 or 取消; its buttons take no input between the calls. `intro` is its text above the
  // fields (setup_intro).
  virtual SetupInput ask_setup(SetupKind kind, const std::string& intro) = 0;
  // The dialog's status line; `good` for an accepted test or a save, false for a problem.
  virtual void show_setup_status(const std::string& text, bool good) = 0;
  virtual void close_setup() = 0;
  // The 规则 page: its fields in order (the first call lays them out), and the values the user
  // left in them, in the same order (a choice field gives its choice's value).
  virtual void show_rules_fields(const std::vector<RulesField>& fields) = 0;
  virtual std::vector<std::string> rules_values() const = 0;

  // ---- Other windows
  // Modal message box with an OK button.
  virtual void show_message(const std::string& title, const std::string& text) = 0;
  // Modal question with 是 / 否; true for 是.
  virtual bool ask_yes_no(const std::string& title, const std::string& text) = 0;
  // The Exit confirmation window; true for "确 定".
  virtual bool confirm_exit() = 0;
  // File dialogs; "" when the user cancelled.
  virtual std::string choose_save_file(const FileFilter& filter) = 0;
  virtual std::string choose_open_file(const FileFilter& filter) = 0;
  // Not modal, at the bottom right of the screen, above the windows of lower slots.
  virtual void show_completion(const CompletionText& text) = 0;

  // ---- The end
  // The controller is going: the view stops following the Item list and closes the windows that
  // report to the controller (Completion windows, the key-pair dialog). Nothing is asked after it.
  virtual void controller_closing() = 0;
};

}  // namespace kestrova::window_logic
