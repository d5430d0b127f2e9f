// The 货源监控 tab: the catalogue's rows, 检查更新, 加入列表 and 导出报告.
#include <algorithm>
#include <cctype>
#include <set>

#include "base/log_time.h"
#include "base/platform.h"
#include "catalogue/catalogue_file.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_shell.h"

namespace kestrova::window_logic {
namespace {

// The last finding the catalogue keeps for a changed or gone item.
CheckFinding last_finding(CatalogueStore& store, const CatalogueEntry& entry) {
  // Builds the finding from what the catalogue stored for the entry's last check. An entry without
  // a stored outcome counts as Changed. Its changes and reason come from the newest history record
  // only, and stay empty when the history cannot be read or has no records.
  CheckResult result;
  result.offer_id = entry.offer_id;
  result.checked_at = entry.last_checked;
  result.outcome = entry.last_outcome.value_or(CheckOutcome::Changed);
  std::vector<CheckHistoryEntry> history;
  if (store.history(entry.offer_id, history).ok && !history.empty()) {
    result.changes = history.back().changes;
    result.reason = history.back().reason;
  }
  return check_finding_of(entry, result);
}

// `name` is taken by value, so lower-casing it leaves the caller's text alone. `suffix` is
// compared as given and must be lower case: "Report.CSV" matches ".csv", but nothing matches
// ".CSV".
bool has_suffix(std::string name, const std::string& suffix) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// While a load runs, a call only sets monitor_reload_, and monitor_loaded starts one more load
// when the current one ends. Any number of calls during one load therefore give a single reload.
void WindowController::refresh_monitor() {
  if (monitor_loading_) {
    monitor_reload_ = true;
    return;
  }
  // A std::thread that is still joinable must be joined before it is assigned, or std::terminate
  // is called. The previous load has already delivered its rows, so this waits at most for its
  // return.
  if (monitor_thread_.joinable()) monitor_thread_.join();
  monitor_loading_ = true;
  // The catalogue may be large or busy with a check's writes: read off the UI thread.
  monitor_thread_ = std::thread([catalogue = catalogue_, shell = &shell_] {
    std::vector<MonitorRow> rows;
    std::vector<CheckFinding> findings;
    std::string error;
    std::vector<CatalogueEntry> entries;
    // When the store cannot be opened, `error` holds the reason and no rows are made. After a
    // failed entries read, the loop still goes over whatever `entries` holds.
    if (std::shared_ptr<CatalogueStore> store = catalogue->store(error)) {
      if (StoreStatus status = store->entries({}, entries); !status.ok) error = status.error;
      for (const CatalogueEntry& entry : entries) {
        rows.push_back(monitor_row_of(entry));
        // Findings exist only for rows that monitor_row_marked accepts. They later feed the
        // exported report.
        if (monitor_row_marked(rows.back())) findings.push_back(last_finding(*store, entry));
      }
    }
    shell->deliver([rows = std::move(rows), findings = std::move(findings),
                    error = std::move(error)](WindowController& c) mutable {
      c.monitor_loaded(std::move(rows), std::move(findings), std::move(error));
    });
  });
}

void WindowController::monitor_loaded(std::vector<MonitorRow> rows, std::vector<CheckFinding> findings,
                                      std::string error) {
  // The flag is cleared first, so the refresh_monitor call below starts a real load instead of
  // only marking one.
  monitor_loading_ = false;
  // The rows are replaced even after an error, so a failed read shows an empty table beside the
  // logged reason.
  if (!error.empty()) view_.append_log("  无法读取货源目录：" + error + "\r\n");
  monitor_rows_ = std::move(rows);
  monitor_findings_ = std::move(findings);
  view_.show_monitor_rows(monitor_rows_);
  if (monitor_reload_) {
    monitor_reload_ = false;
    refresh_monitor();
  }
}

void WindowController::start_check() {
  // A second start while a check runs, or while starting is disabled, is ignored without a
  // message.
  if (checking_ || !start_enabled_) return;
  if (context_.keys.empty()) {
    view_.show_message("提示", "没有可用的密钥，无法检查更新。");
    return;
  }
  if (check_thread_.joinable()) check_thread_.join();
  // check_stop_ and check_paused_ are handed to run_check and to the fetcher's interrupt as
  // pointers. Stop and pause set on the UI thread therefore reach the worker mid-check. They must
  // be reset before the thread starts.
  checking_ = true;
  check_stop_ = false;
  check_paused_ = false;
  view_.show_pause_caption("暂停");
  show_controls();
  view_.append_log(log_time_stamp_now() + "开始检查货源更新\r\n");
  CheckRunOptions options;
  options.gateway_host = context_.server.api_gateway_host;
  options.fetcher = context_.fetcher;
  options.fetcher.set_interrupt(&check_stop_);
  options.interrupted = &check_stop_;
  options.paused = &check_paused_;
  // The worker reads context_.keys through `this` for the whole run.
  check_thread_ = std::thread([this, options, catalogue = catalogue_, shell = &shell_] {
    CheckTotals totals;
    std::string error;
    std::vector<CatalogueEntry> entries;
    std::shared_ptr<CatalogueStore> store = catalogue->store(error);
    if (store) {
      if (StoreStatus status = store->entries({}, entries); !status.ok) totals.store = status;
    } else {
      // A store that cannot be opened is recorded in totals.store. run_check is then skipped and
      // check_finished reports the failure.
      totals.store = {false, error};
    }
    if (store && totals.store.ok) {
      // Progress about every tenth of the items, and each finding as it is recorded.
      const size_t step = std::max<size_t>(1, entries.size() / 10);
      size_t done = 0;
      totals =
          run_check(*store, entries, context_.keys, options,
                    [&](const CatalogueEntry& entry, const CheckResult& result) {
                      ++done;
                      // NotChecked logs its reason, Unchanged logs nothing, and every other
                      // outcome logs its finding line.
                      if (result.outcome == CheckOutcome::NotChecked)
                        log_line(*shell, "  未能检查 " + entry.offer_id + "：" + result.reason + "\r\n");
                      else if (result.outcome != CheckOutcome::Unchanged)
                        log_line(*shell, "  " + check_finding_line(check_finding_of(entry, result)) + "\r\n");
                      if (done % step == 0 || done == entries.size())
                        log_line(*shell, "  已检查 " + std::to_string(done) + " / " +
                                             std::to_string(entries.size()) + "\r\n");
                    });
    }
    shell->deliver([totals](WindowController& c) { c.check_finished(totals); });
  });
}

void WindowController::check_finished(const CheckTotals& totals) {
  checking_ = false;
  check_paused_ = false;
  view_.show_pause_caption("暂停");
  show_controls();
  // Exactly one summary is logged, chosen in this order: a store failure, then an empty catalogue,
  // then an interruption, then the full counts.
  if (!totals.store.ok) {
    view_.append_log(log_time_stamp_now() + "检查结果未能记入货源目录：" + totals.store.error + "\r\n");
  } else if (totals.total == 0) {
    view_.append_log(log_time_stamp_now() + "货源目录中还没有宝贝：生成数据包后，其中的宝贝记入目录\r\n");
  } else if (totals.interrupted) {
    view_.append_log(log_time_stamp_now() + "检查已停止：已检查并记录 " + std::to_string(totals.recorded) +
                     " 个，其余下次先查\r\n");
  } else {
    view_.append_log(log_time_stamp_now() + "检查完成：共 " + std::to_string(totals.total) + " 个，未变 " +
                     std::to_string(totals.unchanged) + "，有变化 " + std::to_string(totals.changed) +
                     "，已失效 " + std::to_string(totals.gone) + "，未能检查 " +
                     std::to_string(totals.not_checked) + "\r\n");
  }
  // The reload shows the outcomes the check just recorded.
  refresh_monitor();
}

void WindowController::add_changed_to_list() {
  // An item the list holds already is not added twice, whatever skip_duplicates says.
  std::set<std::string> listed;
  // Item list ids are collected so that a Changed row whose offer_id is already listed is left
  // out.
  for (const ItemRow& row : context_.items.rows()) listed.insert(row.id);
  std::vector<ItemRow> rows;
  for (const MonitorRow& r : monitor_rows_)
    if (r.state == MonitorState::Changed && !listed.count(r.offer_id))
      rows.push_back({r.title, r.seen_price, r.address, r.offer_id});
  // When nothing qualifies, the list is left unchanged and only a log line is written.
  if (rows.empty()) {
    view_.append_log("  没有要加入列表的有变化宝贝\r\n");
    return;
  }
  // The count is taken before the rows are moved away.
  const size_t count = rows.size();
  context_.items.append_rows_again(std::move(rows));
  view_.append_log("  有变化的宝贝 " + std::to_string(count) + " 个已加入列表\r\n");
}

void WindowController::export_check_report() {
  const std::string file =
      view_.choose_save_file({"检查报告（.html 网页，或 .csv 表格）", "*.html", "html", dialog_folder()});
  // An empty name means the dialog was cancelled.
  if (file.empty()) return;
  CheckCounts counts;
  for (const MonitorRow& r : monitor_rows_) {
    switch (r.state) {
      case MonitorState::Unchanged:
        ++counts.unchanged;
        break;
      case MonitorState::Changed:
        ++counts.changed;
        break;
      case MonitorState::Gone:
        ++counts.gone;
        break;
      case MonitorState::NotChecked:
        ++counts.not_checked;
        break;
      // New rows count in none of the totals.
      case MonitorState::New:
        break;
    }
  }
  const std::filesystem::path path = platform::path_from_utf8(file);
  // A name ending in ".csv" in any case writes only the findings as CSV. Any other name, for
  // example "a.htm", writes the HTML report with the counts and the current local time. Both use
  // the rows and findings of the last load.
  const WriteResult written =
      has_suffix(file, ".csv") ? write_changes_csv(path, monitor_findings_)
                               : write_check_report(path, monitor_findings_, counts, local_time_text_now());
  // On failure the message names the file and the writer's error, and nothing is logged.
  if (!written.ok) {
    view_.show_message("提示", "报告未能写入：" + file + "（" + written.error + "）");
    return;
  }
  view_.append_log("  检查报告已导出：" + file + "\r\n");
}

}  // namespace kestrova::window_logic
