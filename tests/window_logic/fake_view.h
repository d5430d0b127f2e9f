/*
 * Test doubles that let the window logic run without a real window. QueueShell treats the thread
 * that builds it as the UI thread. It keeps calls posted from other threads, and calls scheduled
 * for later, in queues under one mutex, and runs them only while the test pumps it. FakeView
 * implements both WindowView and Desktop, so one object can be passed to the controller twice.
 * Every output call stores its arguments in a public field for the test to read back. Every dialog
 * or question pops the next queued answer, or a default when the queue is empty. Tests fill the
 * answer queues, run a command, pump, then check the fields.
 */
#pragma once
// A view that records what a window would show and answers questions and file dialogs from queues,
// and a shell whose "UI thread" is the test's own thread: workers' calls wait in a queue until the
// test pumps them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "window_logic/desktop.h"
#include "window_logic/window_shell.h"
#include "window_logic/window_view.h"

namespace kestrova::test {

using namespace window_logic;

// A fixture that holds the shell as a member makes the test's own thread the UI thread, so calls
// given to post_to_ui or run_later_on_ui run only inside pump_until or pump_for.
class QueueShell : public WindowShell {
 public:
  using Clock = std::chrono::steady_clock;
  // Runs queued calls (and timed ones once due) on this thread until `done` holds or `ms` pass;
  // returns `done()`.
  bool pump_until(const std::function<bool()>& done, int ms = 30000) {
    // The deadline is taken once, so `ms` bounds the time spent waiting in the whole pump, not
    // each single wait.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // done is checked before each call. A condition that already holds returns true at once and
    // leaves the queues untouched.
    while (!done()) {
      std::function<void()> call;
      {
        // The lock covers only picking the next call. It is released before call() runs, so a call
        // that posts more work does not block on mutex_.
        std::unique_lock lock(mutex_);
        for (;;) {
          // Posted calls come first, in the order they arrived; a timed call that is already due
          // waits behind them.
          if (!queue_.empty()) {
            call = std::move(queue_.front());
            queue_.pop_front();
            break;
          }
          // The multimap is ordered by due time, so begin() is the earliest; calls with equal
          // times run in insertion order.
          if (!timed_.empty() && timed_.begin()->first <= Clock::now()) {
            call = std::move(timed_.begin()->second);
            timed_.erase(timed_.begin());
            break;
          }
          // Sleeps until the deadline or the next due time, whichever is sooner. For example, with
          // 30 s left and a timed call due in 50 ms, it wakes after 50 ms.
          const auto wake = timed_.empty() ? end : std::min(end, timed_.begin()->first);
          // The deadline is checked only when nothing is runnable. Calls that are already queued
          // therefore still run after it, and even pump_for(0) drains them.
          if (Clock::now() >= end) return done();
          // Spurious wakeups are harmless because the loop looks at both queues again.
          ready_.wait_until(lock, wake);
        }
      }
      // Runs on the pumping thread with no lock held.
      call();
    }
    // Reached only after done() returned true.
    return true;
  }
  // Runs what is queued now and whatever arrives within `ms`.
  void pump_for(int ms) {
    // done never holds, so this returns only at the deadline, after draining whatever was queued
    // by then.
    pump_until([] { return false; }, ms);
  }

 protected:
  // True only for the thread that constructed the shell.
  bool on_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
  // The notify wakes a pump that is blocked in wait_until.
  void post_to_ui(std::function<void()> call) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(call));
    ready_.notify_one();
  }
  // The due time is measured from when the call is scheduled. The pump takes it once that time has
  // passed and the posted queue is empty.
  void run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) override {
    std::lock_guard lock(mutex_);
    timed_.emplace(Clock::now() + delay, std::move(call));
  }

 private:
  // Set when the shell is constructed, which fixes the UI thread for the shell's whole life.
  const std::thread::id ui_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  // A multimap, so several calls may share one due time.
  std::multimap<Clock::time_point, std::function<void()>> timed_;
};

// Pops the front of a test's answer queue, or returns `none` when the test queued nothing. For
// example, an empty yes_no_answers makes ask_yes_no return false.
template <typename T>
T take(std::deque<T>& answers, T none) {
  if (answers.empty()) return none;
  T a = std::move(answers.front());
  answers.pop_front();
  return a;
}

// All fields are public: tests write the inputs (typed text, answers) and read what the controller
// showed.
struct FakeView : WindowView, Desktop {
  // Start-up
  std::vector<std::pair<std::string, int>> splash;
  bool splash_open = false;
  bool window_shown = false;
  bool fitted = false;
  bool service_picture = false;
  std::vector<std::string> entries, tips;
  std::pair<std::string, std::string> news, help;  // the shown page's HTML and address
  int timer_ms = 0;
  // Tray icon
  bool tray_added = false;
  bool tray_visible = false;
  bool area_available = false;
  // Navigation and the address box
  Banner banner = Banner::Start;
  std::string banner_text;
  Page page = Page::Start;
  int highlighted = 0;
  // The starting captions are what the view holds until the controller sets them.
  std::string address_caption = "商品地址：";
  std::string address;
  AddressMode address_mode = AddressMode::None;
  // Pages
  ControlStates controls;
  std::string pause_caption = "暂停";
  int count = 0;
  std::vector<MonitorRow> monitor_rows;
  std::string log;
  std::string setup_intro;  // the key-pair dialog's text, as last asked
  int log_appends = 0;
  std::string save_path;
  SettingsPage settings;
  std::vector<RulesField> rules_fields;
  std::vector<std::string> rules_entered;  // what the user left in the 规则 page's fields
  // Other windows
  std::vector<std::pair<std::string, std::string>> messages;  // title, text
  std::vector<std::string> questions;
  std::deque<bool> yes_no_answers;  // 否 when none is queued
  int exit_confirmations = 0;
  std::deque<bool> exit_answers;  // "取消" when none is queued
  std::vector<FileFilter> file_dialogs;
  std::deque<std::string> file_answers;  // cancel when none is queued
  std::vector<CompletionText> completions;
  std::vector<std::string> opened_addresses, opened_files;
  std::string clipboard;
  std::vector<int> exit_codes;
  // The key-pair dialog and the 配置 page's pairs
  std::vector<std::string> local_keys;
  std::string chosen_local_key;
  std::deque<SetupInput> setup_answers;  // 取消 when none is queued
  std::vector<SetupKind> setup_asks;
  std::vector<std::pair<std::string, bool>> setup_statuses;  // the last one after each ask
  bool setup_open = false;

  void show_splash(const std::string& label, int progress) override {
    splash_open = true;
    splash.emplace_back(label, progress);
  }
  void close_splash() override { splash_open = false; }
  // Runs the work on a new thread and joins it, so the caller blocks. Because that thread is not
  // the shell's UI thread, shell calls made by the work are queued until pumped.
  void run_while_painting(const std::function<void()>& work) override { std::thread(work).join(); }
  // There is no painting to wait for, so this does nothing.
  void wait_painting(int) override {}
  void fit_to_screen() override { fitted = true; }
  void show_service_picture() override { service_picture = true; }
  void set_navigation_entries(const std::vector<std::string>& t, const std::vector<std::string>& p) override {
    entries = t;
    tips = p;
  }
  // Any page other than News is stored as help.
  void show_web_page(WebPage page, const std::string& html, const std::string& address) override {
    (page == WebPage::News ? news : help) = {html, address};
  }
  void start_housekeeping_timer(int ms) override { timer_ms = ms; }
  void show_window() override { window_shown = true; }
  void hide_window() override { window_shown = false; }
  void add_tray_icon() override { tray_added = true; }
  void show_tray_icon() override { tray_visible = true; }
  // Tests set tray_visible and area_available directly to choose how a close request behaves.
  bool tray_icon_visible() const override { return tray_visible; }
  bool notification_area_available() const override { return area_available; }
  void show_banner(Banner b, const std::string& text) override {
    banner = b;
    banner_text = text;
  }
  void show_page(Page p) override { page = p; }
  void highlight_entry(int entry) override { highlighted = entry; }
  void show_address_caption(const std::string& caption) override { address_caption = caption; }
  std::string address_text() const override { return address; }
  void set_address_text(const std::string& text) override { address = text; }
  void set_address_mode(AddressMode mode) override { address_mode = mode; }
  void show_controls(const ControlStates& states) override { controls = states; }
  void show_pause_caption(const std::string& caption) override { pause_caption = caption; }
  void show_count(int n) override { count = n; }
  void show_monitor_rows(const std::vector<MonitorRow>& rows) override { monitor_rows = rows; }
  void append_log(const std::string& text) override {
    log += text;
    ++log_appends;
  }
  std::string save_path_text() const override { return save_path; }
  void show_save_path(const std::string& text) override { save_path = text; }
  SettingsPage settings_page() const override { return settings; }
  void show_settings_page(const SettingsPage& p) override { settings = p; }
  void show_local_keys(const std::vector<std::string>& keys) override { local_keys = keys; }
  std::string selected_local_key() const override { return chosen_local_key; }
  // Each ask adds a blank status entry. show_setup_status calls up to the next ask overwrite it,
  // so setup_statuses keeps the last status of each ask. A dialog that closes without showing a
  // status leaves {"", false}.
  SetupInput ask_setup(SetupKind kind, const std::string& intro) override {
    setup_open = true;
    setup_intro = intro;
    setup_asks.push_back(kind);
    setup_statuses.emplace_back();
    return take(setup_answers, SetupInput{});
  }
  void show_setup_status(const std::string& text, bool good) override {
    // Guards against a status being shown before any ask.
    if (setup_statuses.empty()) setup_statuses.emplace_back();
    setup_statuses.back() = {text, good};
  }
  void close_setup() override { setup_open = false; }
  // rules_entered starts as the values shown, so a test changes only the fields it edits, and the
  // others are read back unchanged.
  void show_rules_fields(const std::vector<RulesField>& fields) override {
    rules_fields = fields;
    rules_entered.clear();
    for (const RulesField& f : fields) rules_entered.push_back(f.value);
  }
  std::vector<std::string> rules_values() const override { return rules_entered; }
  void show_message(const std::string& title, const std::string& text) override {
    messages.emplace_back(title, text);
  }
  // The title is ignored; only the question text is recorded.
  bool ask_yes_no(const std::string&, const std::string& text) override {
    questions.push_back(text);
    return take(yes_no_answers, false);
  }
  bool confirm_exit() override {
    ++exit_confirmations;
    return take(exit_answers, false);
  }
  // Save and open dialogs share file_dialogs and file_answers, so queued answers are used in call
  // order across both kinds.
  std::string choose_save_file(const FileFilter& filter) override {
    file_dialogs.push_back(filter);
    return take(file_answers, std::string());
  }
  std::string choose_open_file(const FileFilter& filter) override {
    file_dialogs.push_back(filter);
    return take(file_answers, std::string());
  }
  void show_completion(const CompletionText& text) override { completions.push_back(text); }
  void open_web_address(const std::string& a) override { opened_addresses.push_back(a); }
  void open_file(const std::string& path) override { opened_files.push_back(path); }
  void copy_text(const std::string& text) override { clipboard = text; }
  // Records the code instead of ending the test process.
  void exit_process(int code) override { exit_codes.push_back(code); }
  // Set when the controller reports that it is closing.
  void controller_closing() override { controller_gone = true; }
  bool controller_gone = false;
};

}  // namespace kestrova::test
