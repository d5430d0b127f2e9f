// The controller's start-up sequence and the runs a session leaves unfinished.
#include "base/log_time.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "net/page_fetcher.h"
#include "net/trusted_certificates.h"
#include "settings/default_save_path.h"
#include "settings/key_pool.h"
#include "settings/local_keys.h"
#include "text/codepage.h"
#include "text/utf8.h"
#include "window_logic/bundled_pages.h"
#include "window_logic/unfinished_run.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_shell.h"

namespace kestrova::window_logic {

bool WindowController::start_up(const StartupOptions& options) {
  // A fetch that waits on the UI thread keeps its window messages flowing.
  context_.fetcher = page_fetcher_for(context_.server);
  context_.fetcher.set_log(&shell_);
  const std::string trust_error = trust_extra_certificates(context_.server, context_.program_folder);
  if (!trust_error.empty()) log_line(shell_, "  未使用 ca_file：" + trust_error + "\r\n");

  view_.show_splash("正在连接服务器--", 0);
  view_.show_splash("正在加载软件功能模块--", 50);
  view_.show_splash("正在加载预定信息--", 65);
  ApiKeyPool keys;
  view_.run_while_painting([&] { keys = fetch_key_pool(context_.server, &shell_); });
  // No pair from the configuration address: the ones the user keeps on this computer.
  bool foreign = false;
  if (keys.empty()) keys = read_local_keys(local_keys_path(context_.program_folder), &foreign);
  context_.keys = std::move(keys);
  if (context_.keys.empty() && foreign) view_.show_message("提示", kForeignKeysMessage);
  // Neither: the user may enter a configuration address or a pair of their own instead of ending.
  if (context_.keys.empty() && !run_setup(SetupKind::FirstRun)) {
    view_.show_splash(kKeyPoolFailedMessage, 65);
    view_.show_message("提示", kKeyPoolFailedMessage);
    desktop_.exit_process(0);
    return false;
  }

  view_.show_banner(Banner::Start, "");
  view_.show_service_picture();
  set_save_path(derive_save_path(
      default_save_path(context_.save_folder.empty() ? context_.program_folder : context_.save_folder)));
  view_.fit_to_screen();
  view_.show_splash("正在加载预定信息--", 85);
  build_navigation_bar();
  load_settings();
  show_local_keys();
  reload_rules("规则文件有误，生成数据包前请在“配置”页的“导出规则”里改正：\n");
  add_tray_icon();
  load_web_pages();
  view_.show_splash("正在加载预定信息--", 100);
  view_.wait_painting(options.splash_wait_ms);
  view_.close_splash();
  view_.show_window();
  refresh_monitor();
  offer_unfinished_run();
  view_.start_housekeeping_timer(3000);
  if (options.bind_to_first_processor) platform::bind_process_to_first_processor();
  return true;
}

void WindowController::load_web_pages() {
  // The pages the program carries show at once; a page from the web replaces its one on arrival.
  view_.show_web_page(WebPage::News, bundled_news_html(), "");
  view_.show_web_page(WebPage::Help, bundled_help_html(), "");
  const std::pair<WebPage, std::string> pages[] = {{WebPage::News, context_.server.news_page},
                                                   {WebPage::Help, context_.server.help_page}};
  for (const auto& [page, address] : pages) {
    if (address.empty()) continue;
    page_threads_.emplace_back([fetcher = context_.fetcher, shell = &shell_, page, address] {
      const std::string body = fetcher.fetch(address);
      if (body.empty()) return;
      std::string html = is_valid_utf8(body) ? body : page_text_from_bytes(body);
      shell->deliver([page, address, html = std::move(html)](WindowController& c) {
        c.view_.show_web_page(page, html, address);
      });
    });
  }
}

void WindowController::note_run_started(const SavePath& path) {
  run_end_awaited_ = true;
  note_run(context_.program_folder, path.save_path);
}

void WindowController::forget_ended_run() {
  // A run whose file could not be written keeps its journal, and the note that leads to it.
  const std::filesystem::path journal = noted_run(context_.program_folder);
  std::error_code ec;
  if (journal.empty() || !std::filesystem::exists(journal, ec)) forget_noted_run(context_.program_folder);
}

void WindowController::offer_unfinished_run() {
  const std::filesystem::path journal = noted_run(context_.program_folder);
  std::error_code ec;
  if (!journal.empty() && std::filesystem::exists(journal, ec)) {
    offer_resume(journal, true);
    return;
  }
  forget_noted_run(context_.program_folder);
}

bool WindowController::offer_resume(const std::filesystem::path& journal, bool take_its_save_path) {
  const UnfinishedRun run = inspect_journal(journal);
  if (!run.usable) {
    // Cut short while it was being made: nothing was finished, so there is nothing to ask.
    if (!run.header_cut_short) view_.show_message("提示", run.error);
    set_aside_unfinished_run(run);
    forget_noted_run(context_.program_folder);
    return false;
  }
  if (!view_.ask_yes_no("提示", resume_question(run))) {
    set_aside_unfinished_run(run);
    forget_noted_run(context_.program_folder);
    return false;
  }
  SavePath path = save_path_;
  path.save_path = view_.save_path_text();
  if (take_its_save_path) {
    set_save_path(derive_save_path(run.save_path));
    path = save_path_;
  }
  if (!resume_unfinished_run(driver(), context_.items, path, run)) return false;
  note_run_started(path);
  return true;
}

}  // namespace kestrova::window_logic
