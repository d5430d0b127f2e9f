#pragma once
// What the Main window does, for any toolkit: the start-up sequence, the Navigation bar's entries,
// the control states of a run, every command of the 采集 and 配置 pages, the messages and their
// texts, the question about an unfinished run, pause / continue / stop and the completion totals.
// A toolkit's window implements WindowView and calls the commands from its handlers.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/shell.h"
#include "catalogue/check_reports.h"
#include "catalogue/check_run.h"
#include "itemlist/address_mode.h"
#include "itemlist/save_path.h"
#include "window_logic/app_context.h"
#include "window_logic/desktop.h"
#include "window_logic/key_check.h"
#include "window_logic/monitor_rows.h"
#include "window_logic/window_commands.h"
#include "window_logic/window_view.h"

namespace kestrova {
class CatalogueFile;
class GenerationDriver;
class Harvester;
}  // namespace kestrova

namespace kestrova::window_logic {

class WindowShell;

// One entry of the Navigation bar and what choosing it shows.
struct NavigationEntry {
  const char* text;
  Banner picture;  // its tag says the text of the first entry that shows it (banner_tag)
  const char* banner_text;
  const char* address_caption;  // nullptr: unchanged
  Page page;
  std::optional<AddressMode> mode;  // nullopt: unchanged
};

// Entries 1 to 7; the last ("退出系统") only asks to exit.
const std::vector<NavigationEntry>& navigation_entries();

// The text on a banner picture's tag: the text of the first entry that shows the picture.
const char* banner_tag(Banner picture);
// The key-pair dialog's text above its fields: what to fill in, and where it is saved (the
// settings folder `options`).
std::string setup_intro(SetupKind kind, const std::filesystem::path& options_folder);

// The Completion window's texts for a finished run.
CompletionText completion_text(const CompletionReport& report);

struct StartupOptions {
  int splash_wait_ms = 300;
  bool bind_to_first_processor = true;
};

class WindowController {
 public:
  // `context`, `shell`, `view` and `desktop` must outlive the controller; the shell is attached to
  // it, and a run is handed the controls as the view shows them now.
  WindowController(AppContext& context, WindowShell& shell, WindowView& view, Desktop& desktop);
  // Late calls from workers are dropped from here on, the view lets go of what it follows
  // (WindowView::controller_closing); then the workers are waited for.
  ~WindowController();
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // Splash, the key pool from the configuration endpoint (else the pairs kept on this computer, else
  // the key-pair dialog), then the window made ready and shown and an unfinished run offered. False
  // when the user cancelled that dialog: the message was shown and the process asked to exit with 0.
  bool start_up(const StartupOptions& options = {});

  // How the key-pair dialog's 测试 asks the gateway about a pair; by default check_key_pair with
  // the program's server settings.
  using KeyChecker = std::function<KeyCheck(const ApiKeyPair&)>;
  void set_key_checker(KeyChecker checker) { key_checker_ = std::move(checker); }

  // ---- The user's commands, from the view's handlers
  // A widget's or a key's command (`entry`: Navigate's entry number); nothing when the control
  // states keep it from taking input.
  void run(Command command, int entry = 0);
  void navigate(int entry);  // 1 to 7
  void add_to_list();        // 添加到列表 (and Enter in the address box)
  void import_list();
  void export_list();  // 导出列表 and the menu's 导出宝贝列表
  void change_save_path();
  void delete_selected();  // 删除, 删除选中宝贝 and the Delete key; not while a run edits the list
  void clear_list();
  void start_generation();
  void pause_or_continue();
  void stop_generation();
  void load_settings();
  void save_settings();
  void settings_edited();   // a control a run reads live was changed
  void add_local_key();     // 配置 page: 添加 (the key-pair dialog)
  void remove_local_key();  // 配置 page: 删除 the chosen app key
  void open_rules_page();   // the 配置 page's "导出规则"
  void save_rules();        // the 规则 page's "保存规则"
  void close_rules_page();  // the 规则 page's "返回配置"
  void open_current_in_browser();
  void copy_current_address();
  void copy_current_name();
  void open_in_spreadsheet();
  void open_service_page();
  // The 货源监控 tab: its rows read from the catalogue again (off the UI thread); 检查更新 on
  // worker threads, its progress and findings in the log, 暂停 / 停止 its own while it runs;
  // 加入列表 the changed items into the Item list; 导出报告 the findings as HTML or CSV.
  void refresh_monitor();
  void start_check();
  void add_changed_to_list();
  void export_check_report();
  void open_link(const std::string& address);  // a link clicked in the news or help page
  void request_exit();                         // 退出系统, the tray menu's 退出程序
  void close_requested();                      // the window's close button
  void housekeeping();                         // the view's timer
  // A Completion window's button, and the window closed.
  void completion_action(const CompletionAction& action);
  void completion_closed(int slot);

  // ---- What the core reports, on the UI thread (the WindowShell delivers it)
  void append_log(const std::string& text);
  void show_count(int count);
  void apply_run_state(RunState state);
  void show_completion(const CompletionReport& report);
  void show_message(const std::string& title, const std::string& text);

  // ---- State, for the view and tests
  AddressMode address_mode() const { return address_mode_; }
  int current_entry() const { return current_entry_; }
  const SavePath& save_path() const { return save_path_; }
  RunState run_state() const { return run_state_; }
  ControlStates controls() const;
  bool adding() const { return adding_; }
  bool checking() const { return checking_; }
  bool monitor_loading() const { return monitor_loading_; }
  const std::vector<MonitorRow>& monitor_rows() const { return monitor_rows_; }
  const ExportRules& rules() const { return rules_; }
  Harvester& harvester();
  GenerationDriver& driver();

 private:
  void build_navigation_bar();
  void load_web_pages();
  void add_tray_icon();
  void set_mode(AddressMode mode);
  void set_save_path(const SavePath& path);
  std::string dialog_folder() const;  // where the file dialogs open
  void show_controls();
  void push_live_settings();
  // Reads rules.ini into the runs' settings; false (and said) when the file has a wrong value.
  bool reload_rules(const std::string& when_wrong);
  std::filesystem::path rules_file() const;
  void copy_current_field(std::string ItemRow::*field);
  void add_finished();
  // The key-pair dialog until it is saved (true) or cancelled. A first-run save also fills the
  // key pool; it stays open while that gives no pair.
  bool run_setup(SetupKind kind);
  std::string test_setup(const std::string& endpoint, const ApiKeyPair& pair, bool& good);
  // Writes what the dialog holds; "" when done, else what went wrong.
  std::string save_setup(const std::string& endpoint, const ApiKeyPair& pair);
  void show_local_keys();
  // At start-up: a run the last session left unfinished is offered to go on with.
  void offer_unfinished_run();
  // Asks whether to go on with the run `journal` records; true when it was resumed. 否 sets the
  // journal aside. A journal that cannot be read is said so and set aside too.
  bool offer_resume(const std::filesystem::path& journal, bool take_its_save_path);
  void note_run_started(const SavePath& path);
  void monitor_loaded(std::vector<MonitorRow> rows, std::vector<CheckFinding> findings, std::string error);
  void check_finished(const CheckTotals& totals);
  void forget_ended_run();

  AppContext& context_;
  WindowShell& shell_;
  WindowView& view_;
  Desktop& desktop_;

  AddressMode address_mode_ = AddressMode::None;
  int current_entry_ = 0;
  SavePath save_path_;
  RunState run_state_ = RunState::Idle;
  bool run_end_awaited_ = false;  // a run was started and its end has not arrived yet
  bool start_enabled_ = true;
  bool pause_enabled_ = false;
  bool stop_enabled_ = false;
  bool list_editing_ = true;
  bool adding_ = false;
  bool tray_added_ = false;
  ExportRules rules_;
  int duplicates_reported_ = 0;
  int copied_seen_reported_ = 0;
  int copied_skipped_reported_ = 0;
  bool checking_ = false;
  bool monitor_loading_ = false;
  bool monitor_reload_ = false;  // asked again while loading
  std::atomic<bool> check_stop_{false};
  std::atomic<bool> check_paused_{false};
  std::vector<MonitorRow> monitor_rows_;
  std::vector<CheckFinding> monitor_findings_;  // the marked rows' last findings, for the report
  std::vector<bool> completion_slots_;          // true: a Completion window is open in that slot

  KeyChecker key_checker_;

  // Before the workers that use it, so it outlives them.
  std::shared_ptr<CatalogueFile> catalogue_;
  std::unique_ptr<Harvester> harvester_;
  std::unique_ptr<GenerationDriver> driver_;
  std::thread add_thread_;
  std::vector<std::thread> page_threads_;  // the news and help pages' fetches
  std::thread monitor_thread_;
  std::thread check_thread_;  // the news and help pages' fetches
};

}  // namespace kestrova::window_logic
