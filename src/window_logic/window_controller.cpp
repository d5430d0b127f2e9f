#include "window_logic/window_controller.h"

#include "base/log_time.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "catalogue/catalogue_file.h"
#include "generate/generation_run.h"
#include "itemlist/address_prompt.h"
#include "itemlist/harvester.h"
#include "itemlist/list_commands.h"
#include "itemlist/list_file.h"
#include "itemlist/xls_writer.h"
#include "net/address_parts.h"
#include "settings/rules_file.h"
#include "window_logic/page_texts.h"
#include "window_logic/rules_page.h"
#include "window_logic/unfinished_run.h"
#include "window_logic/window_shell.h"

namespace kestrova::window_logic {

const std::vector<NavigationEntry>& navigation_entries() {
  static const std::vector<NavigationEntry> entries = {
      {"开始页面", Banner::Start, "", nullptr, Page::Start, std::nullopt},
      {"单个采集", Banner::Single,
       "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", "宝贝地址：",
       Page::Collect, AddressMode::SingleItem},
      {"列表采集", Banner::List, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
       "列表地址：", Page::Collect, AddressMode::ShopList},
      {"店铺采集", Banner::Shop, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
       "店铺地址：", Page::Collect, AddressMode::WholeShop},
      {"下载配置", Banner::Settings, "可以对采集的一些信息进行设置", nullptr, Page::Settings, std::nullopt},
      {"使用帮助", Banner::Help, "", nullptr, Page::Help, std::nullopt},
      {"退出系统", Banner::Start, nullptr, nullptr, Page::Start, std::nullopt},
  };
  return entries;
}

const char* banner_tag(Banner picture) {
  for (const NavigationEntry& e : navigation_entries())
    if (e.picture == picture) return e.text;
  return "";
}

CompletionText completion_text(const CompletionReport& report) {
  CompletionText text;
  text.title = "复制完成！";
  text.heading = "复制已经完成：";
  text.lines = {"下载总数： " + std::to_string(report.total), "成功下载： " + std::to_string(report.written),
                "下载失败： " + std::to_string(report.failures)};
  // A data file that could not be written is said here, not hidden behind the totals.
  if (!report.file_written) text.lines.push_back("数据文件写入失败：" + report.error);
  if (report.file_written && !report.save_path.empty()) {
    text.lines.push_back("数据包： " + report.save_path);
    if (!report.preview_path.empty()) text.actions.push_back({"预览", report.preview_path});
    // The Output folder: the data file, its picture folder and the preview page are all there.
    const size_t slash = report.save_path.find_last_of("/\\");
    if (slash != std::string::npos)
      text.actions.push_back({"打开文件夹", report.save_path.substr(0, slash == 0 ? 1 : slash)});
  }
  return text;
}

WindowController::WindowController(AppContext& context, WindowShell& shell, WindowView& view,
                                   Desktop& desktop)
    : context_(context),
      shell_(shell),
      view_(view),
      desktop_(desktop),
      catalogue_(std::make_shared<CatalogueFile>(catalogue_file_path(context.program_folder))) {
  apply_run_state(RunState::Idle);
  shell_.attach(this);
  push_live_settings();
}

WindowController::~WindowController() {
  shell_.detach();
  view_.controller_closing();
  check_stop_ = true;
  if (check_thread_.joinable()) check_thread_.join();
  if (monitor_thread_.joinable()) monitor_thread_.join();
  if (add_thread_.joinable()) add_thread_.join();
  for (std::thread& t : page_threads_) t.join();
  driver_.reset();
  harvester_.reset();
}

Harvester& WindowController::harvester() {
  // Made on first use: start-up sets the fetcher it reads pages with.
  if (!harvester_)
    harvester_ = std::make_unique<Harvester>(context_.items, shell_, context_.server, context_.fetcher);
  return *harvester_;
}

GenerationDriver& WindowController::driver() {
  if (!driver_) {
    GenerationOptions options;
    options.gateway_host = context_.server.api_gateway_host;
    options.fetcher = context_.fetcher;
    options.max_image_bytes = context_.server.max_image_bytes;
    // On the finishing worker, so the window never waits for the catalogue. A package that does
    // not get in stays as written; the log says so.
    options.package_written = [catalogue = catalogue_, this](const WrittenPackage& package) {
      if (const std::string error = catalogue->record(package); !error.empty())
        log_line(shell_, "  " + error + "\r\n");
      else
        shell_.deliver([](WindowController& c) { c.refresh_monitor(); });
    };
    driver_ = std::make_unique<GenerationDriver>(shell_, context_.items, context_.keys, options);
  }
  return *driver_;
}

// ---- Navigation

void WindowController::build_navigation_bar() {
  std::vector<std::string> texts;
  std::vector<std::string> tips;
  for (const NavigationEntry& e : navigation_entries()) {
    texts.push_back(e.text);
    tips.push_back(e.text);
  }
  // The tip names the key that chooses the entry too.
  for (const KeyBinding& key : key_bindings()) {
    if (key.command == Command::Navigate && key.alt && key.entry >= 1 &&
        key.entry <= static_cast<int>(tips.size()))
      tips[static_cast<size_t>(key.entry - 1)] += " (Alt+" + std::to_string(key.digit) + ")";
  }
  view_.set_navigation_entries(texts, tips);
  // The start page shows at start-up, so its entry is the highlighted one.
  if (current_entry_ == 0) {
    current_entry_ = 1;
    view_.highlight_entry(1);
  }
}

void WindowController::navigate(int entry) {
  const auto& entries = navigation_entries();
  if (entry < 1 || entry > static_cast<int>(entries.size())) return;
  if (entry == static_cast<int>(entries.size())) {
    request_exit();
    return;
  }
  const NavigationEntry& e = entries[static_cast<size_t>(entry - 1)];
  view_.show_banner(e.picture, e.banner_text);
  if (e.address_caption) view_.show_address_caption(e.address_caption);
  view_.show_page(e.page);
  if (e.mode) set_mode(*e.mode);
  current_entry_ = entry;
  view_.highlight_entry(entry);
}

void WindowController::set_mode(AddressMode mode) {
  const std::string box = view_.address_text();
  std::string after = box_text_after_mode_change(box, address_mode_, mode);
  if (is_address_prompt(after)) after.clear();  // the box draws the prompt itself
  if (after != box) view_.set_address_text(after);
  address_mode_ = mode;
  view_.set_address_mode(mode);
}

// ---- Control states

ControlStates WindowController::controls() const {
  // One "添加到列表" at a time: the first page is fetched off the UI thread.
  // A check and a run share 暂停 and 停止, so one waits for the other.
  if (checking_) return {false, true, true, list_editing_, list_editing_ && !adding_, false};
  return {start_enabled_, pause_enabled_, stop_enabled_, list_editing_, list_editing_ && !adding_,
          start_enabled_};
}

void WindowController::run(Command command, int entry) {
  if (!command_enabled(controls(), command)) return;
  using Handler = void (WindowController::*)();
  static constexpr std::pair<Command, Handler> kHandlers[] = {
      {Command::AddToList, &WindowController::add_to_list},
      {Command::ImportList, &WindowController::import_list},
      {Command::ExportList, &WindowController::export_list},
      {Command::ChangeSavePath, &WindowController::change_save_path},
      {Command::DeleteSelected, &WindowController::delete_selected},
      {Command::ClearList, &WindowController::clear_list},
      {Command::StartGeneration, &WindowController::start_generation},
      {Command::PauseOrContinue, &WindowController::pause_or_continue},
      {Command::StopGeneration, &WindowController::stop_generation},
      {Command::OpenInBrowser, &WindowController::open_current_in_browser},
      {Command::OpenInSpreadsheet, &WindowController::open_in_spreadsheet},
      {Command::CopyAddress, &WindowController::copy_current_address},
      {Command::CopyName, &WindowController::copy_current_name},
      {Command::SaveSettings, &WindowController::save_settings},
      {Command::AddLocalKey, &WindowController::add_local_key},
      {Command::RemoveLocalKey, &WindowController::remove_local_key},
      {Command::OpenRulesPage, &WindowController::open_rules_page},
      {Command::SaveRules, &WindowController::save_rules},
      {Command::CloseRulesPage, &WindowController::close_rules_page},
      {Command::OpenServicePage, &WindowController::open_service_page},
      {Command::StartCheck, &WindowController::start_check},
      {Command::AddChangedToList, &WindowController::add_changed_to_list},
      {Command::ExportCheckReport, &WindowController::export_check_report},
      {Command::RequestExit, &WindowController::request_exit},
  };
  if (command == Command::Navigate) {
    navigate(entry);
    return;
  }
  for (const auto& [c, handler] : kHandlers) {
    if (c == command) {
      (this->*handler)();
      return;
    }
  }
}

void WindowController::show_controls() { view_.show_controls(controls()); }

void WindowController::apply_run_state(RunState state) {
  run_state_ = state;
  if (state != RunState::Running) run_end_awaited_ = false;
  switch (state) {
    case RunState::Idle:
      forget_ended_run();
      start_enabled_ = true;
      pause_enabled_ = stop_enabled_ = false;
      list_editing_ = true;
      break;
    case RunState::Running:
      start_enabled_ = false;
      pause_enabled_ = stop_enabled_ = true;
      list_editing_ = false;
      break;
    case RunState::Stopped:
      forget_ended_run();
      // The list-editing controls stay as they are until a later run finishes.
      start_enabled_ = true;
      pause_enabled_ = stop_enabled_ = false;
      break;
  }
  show_controls();
}

// ---- What the core reports

void WindowController::append_log(const std::string& text) { view_.append_log(text); }

void WindowController::show_count(int count) { view_.show_count(count); }

void WindowController::show_completion(const CompletionReport& report) {
  CompletionText text = completion_text(report);
  // The lowest free place: a window the user has not closed yet stays in sight.
  size_t slot = 0;
  while (slot < completion_slots_.size() && completion_slots_[slot]) ++slot;
  if (slot == completion_slots_.size()) completion_slots_.push_back(false);
  completion_slots_[slot] = true;
  text.slot = static_cast<int>(slot);
  view_.show_completion(text);
}

void WindowController::completion_closed(int slot) {
  if (slot >= 0 && slot < static_cast<int>(completion_slots_.size()))
    completion_slots_[static_cast<size_t>(slot)] = false;
}

void WindowController::completion_action(const CompletionAction& action) {
  std::error_code ec;
  // The package may have been moved or deleted since the window opened.
  if (!std::filesystem::exists(platform::path_from_utf8(action.path), ec)) {
    view_.show_message("提示", "找不到：" + action.path);
    return;
  }
  desktop_.open_file(action.path);
}

void WindowController::show_message(const std::string& title, const std::string& text) {
  view_.show_message(title, text);
}

// ---- Commands

void WindowController::add_to_list() {
  if (adding_ || !list_editing_) return;
  const AddressMode mode = address_mode_;
  // An empty box reads as its prompt, so "添加到列表" then reports the address as not recognised.
  std::string text = view_.address_text();
  if (text.empty()) text = address_prompt(mode);
  if (add_thread_.joinable()) add_thread_.join();
  adding_ = true;
  show_controls();
  // The first page can take up to the fetch time-out; the window keeps painting meanwhile.
  Harvester* h = &harvester();
  WindowShell* shell = &shell_;
  add_thread_ = std::thread([h, shell, mode, text] {
    h->add_to_list(mode, text);
    shell->deliver([](WindowController& c) { c.add_finished(); });
  });
}

void WindowController::add_finished() {
  adding_ = false;
  show_controls();
}

void WindowController::import_list() {
  const std::string file = view_.choose_open_file({"宝贝列表文件", "*.txt", "", dialog_folder()});
  if (file.empty()) return;
  import_list_file(context_.items, shell_, file);
}

void WindowController::export_list() {
  if (context_.items.row_count() == 0) return;
  const std::string file = view_.choose_save_file({"宝贝列表文件", "*.txt", "txt", dialog_folder()});
  if (file.empty()) return;
  export_list_file(context_.items, shell_, file);
}

void WindowController::change_save_path() {
  const std::string file = view_.choose_save_file({"逗号分隔符文件", "*.csv", "csv", dialog_folder()});
  if (file.empty()) return;
  set_save_path(choose_save_path(file, shell_));
}

std::string WindowController::dialog_folder() const {
  // The folder of the Save path as the box shows it now, where the packages and lists go.
  const std::string folder = derive_save_path(view_.save_path_text()).output_folder;
  return folder.empty() ? save_path_.output_folder : folder;
}

void WindowController::set_save_path(const SavePath& path) {
  save_path_ = path;
  view_.show_save_path(path.save_path);
}

void WindowController::delete_selected() {
  if (list_editing_) delete_selected_rows(context_.items, shell_);
}

void WindowController::clear_list() { kestrova::clear_list(context_.items, shell_); }

void WindowController::start_generation() {
  SavePath path = save_path_;
  path.save_path = view_.save_path_text();
  // The last run's end arrived here, but its last worker may still be returning from it.
  if (!run_end_awaited_ && driver().running()) driver().wait_for_run_end(std::chrono::seconds(5));
  if (!path.save_path.empty() && !driver().running()) {
    std::error_code ec;
    const std::filesystem::path journal = journal_path_for(path.save_path);
    if (std::filesystem::exists(journal, ec) && offer_resume(journal, false)) return;
  }
  // A new run takes the rules as the file holds them now; a wrong value stops it before it starts.
  if (!driver().running() && !reload_rules("规则文件有误，没有开始生成：\n")) return;
  if (driver().start_run(path)) note_run_started(path);
}

void WindowController::pause_or_continue() {
  if (checking_) {
    const bool pause = !check_paused_.load();
    check_paused_ = pause;
    view_.append_log(pause ? "  检查已暂停\r\n" : "  检查继续\r\n");
    view_.show_pause_caption(pause ? "继续" : "暂停");
    return;
  }
  driver().pause_or_continue();
  view_.show_pause_caption(driver().pause_caption());
}

void WindowController::stop_generation() {
  if (checking_) {
    check_stop_ = true;
    view_.append_log("  正在停止检查…\r\n");
    return;
  }
  driver().stop_run();
}

void WindowController::load_settings() {
  SettingsPage page = view_.settings_page();
  kestrova::load_settings(options_file_path(context_.program_folder), page, context_.values);
  view_.show_settings_page(page);
  push_live_settings();
}

void WindowController::save_settings() {
  const SaveOutcome outcome = kestrova::save_settings(options_file_path(context_.program_folder),
                                                      view_.settings_page(), context_.values);
  push_live_settings();
  if (!outcome.message.empty()) view_.show_message(outcome.title, outcome.message);
}

void WindowController::settings_edited() { push_live_settings(); }

void WindowController::push_live_settings() {
  // A link choice never made stays unset: the run then replaces every link.
  LiveSettings live = live_settings_of(view_.settings_page(), context_.values, UnsetHyperlinks::StayUnset);
  live.rules = rules_;
  shell_.update_live_settings(live);
  context_.items.set_skip_duplicates(rules_.skip_duplicates);
  context_.items.set_copied_lookup(
      [catalogue = catalogue_](const std::vector<std::string>& ids) { return catalogue->copied_ids(ids); },
      rules_.skip_copied);
}

std::filesystem::path WindowController::rules_file() const {
  return rules_file_path(options_file_path(context_.program_folder));
}

bool WindowController::reload_rules(const std::string& when_wrong) {
  RulesLoad load = load_export_rules(rules_file());
  if (!load.error.empty()) {
    // No rules rather than half of them; the message names the line and the key.
    rules_ = ExportRules{};
    push_live_settings();
    view_.show_message("提示", when_wrong + load.error);
    return false;
  }
  rules_ = std::move(load.rules);
  push_live_settings();
  return true;
}

void WindowController::open_rules_page() {
  std::string error;
  const auto values = rules_file_values(rules_file(), error);
  view_.show_banner(Banner::Settings, text::kRulesBanner);
  view_.show_rules_fields(rules_fields(values));
  view_.show_page(Page::Rules);
  if (!error.empty()) view_.show_message("提示", "无法读取规则文件：" + error);
}

void WindowController::save_rules() {
  const std::vector<RulesField> fields = rules_fields({});
  const std::vector<std::string> texts = view_.rules_values();
  if (texts.size() != fields.size()) return;
  std::vector<std::pair<std::string, std::string>> values;
  for (size_t i = 0; i < fields.size(); ++i) values.emplace_back(fields[i].key, texts[i]);
  const RulesSave saved = save_export_rules(rules_file(), values);
  if (!saved.key.empty()) {
    std::string value;
    for (const auto& [key, text] : values)
      if (key == saved.key) value = text;
    view_.show_message("提示", rules_refusal_text(saved.key, value));
    return;
  }
  if (!saved.saved) {
    view_.show_message("提示", "规则未保存：" + saved.error);
    return;
  }
  rules_ = saved.rules;
  push_live_settings();
  view_.show_message("提示", "规则已保存：" + rules_file().string());
}

void WindowController::close_rules_page() { navigate(5); }

void WindowController::open_current_in_browser() {
  const int row = context_.items.current_row();
  if (row < 0) return;
  if (const auto address = web_address(context_.items.row(row).address)) desktop_.open_web_address(*address);
}

void WindowController::copy_current_address() { copy_current_field(&ItemRow::address); }

void WindowController::copy_current_name() { copy_current_field(&ItemRow::name); }

void WindowController::copy_current_field(std::string ItemRow::*field) {
  const int row = context_.items.current_row();
  desktop_.copy_text(row >= 0 ? context_.items.row(row).*field : std::string());
}

void WindowController::open_in_spreadsheet() {
  SheetRows sheet;
  sheet.push_back({"宝贝名称", "宝贝价格", "宝贝地址"});
  for (const ItemRow& row : context_.items.rows()) sheet.push_back({row.name, row.price, row.address});
  const std::filesystem::path file = context_.program_folder / "temp.xls";
  if (!write_text_workbook(file, sheet)) {
    // Opening an older temp.xls here would show a list that is not the current one.
    view_.show_message("提示", "无法写入文件：" + file.string());
    return;
  }
  desktop_.open_file(file.string());
}

void WindowController::open_service_page() { open_link(context_.server.service_page); }

void WindowController::open_link(const std::string& address) {
  if (const auto checked = web_address(address)) desktop_.open_web_address(*checked);
}

void WindowController::request_exit() {
  if (view_.confirm_exit()) desktop_.exit_process(0);
}

void WindowController::close_requested() {
  if (view_.tray_icon_visible() && view_.notification_area_available()) {
    view_.hide_window();  // a run goes on; the Tray icon brings the window back
    return;
  }
  // Without a notification area a hidden window could never come back: ask to exit instead.
  request_exit();
}

void WindowController::add_tray_icon() {
  if (tray_added_) return;
  view_.add_tray_icon();
  tray_added_ = true;
  if (view_.notification_area_available()) view_.show_tray_icon();
}

void WindowController::housekeeping() {
  platform::release_unused_memory();
  // Crawls add rows long after "添加到列表" returned: the skipped ones are told as they add up.
  if (const int skipped = context_.items.duplicates_skipped(); skipped > duplicates_reported_) {
    view_.append_log("  跳过重复宝贝 " + std::to_string(skipped - duplicates_reported_) + " 个\r\n");
    duplicates_reported_ = skipped;
  }
  if (const int seen = context_.items.copied_seen(); seen > copied_seen_reported_) {
    view_.append_log("  已在货源目录中（以前复制过）的宝贝 " + std::to_string(seen - copied_seen_reported_) +
                     " 个\r\n");
    copied_seen_reported_ = seen;
  }
  if (const int skipped = context_.items.copied_skipped(); skipped > copied_skipped_reported_) {
    view_.append_log("  跳过已复制宝贝 " + std::to_string(skipped - copied_skipped_reported_) + " 个\r\n");
    copied_skipped_reported_ = skipped;
  }
  if (const std::string error = catalogue_->take_error(); !error.empty())
    view_.append_log("  " + error + "\r\n");
  // A notification area that came back (or came late) gets the icon again.
  if (tray_added_ && !view_.tray_icon_visible() && view_.notification_area_available())
    view_.show_tray_icon();
}

}  // namespace kestrova::window_logic
