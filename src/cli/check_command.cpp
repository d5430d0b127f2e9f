/*
 * Runs the check command: it validates the optional day and output paths, locks the list file,
 * reads the chosen catalogue entries, loads the key pool and then hands the entries to run_check.
 * A callback collects each non-unchanged result as a finding, and each changed item with fresh
 * data as a list row. After the run, the changes CSV, the HTML report and the list rows are
 * written in that order, and the outcome becomes one exit code. A catalogue recording error
 * outranks an interruption, which outranks a failed write, which outranks items left unchecked.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "base/log_time.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/check_reports.h"
#include "catalogue/check_run.h"
#include "catalogue/offer_changes.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "itemlist/list_file.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"

namespace kestrova::cli::detail {

int check(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary& summary) {
  const CheckArgs& a = args.check;
  const Language lang = args.common.language;
  const std::filesystem::path home = home_folder(args, env);
  // An empty --since means no lower bound on the copy day; anything else must pass is_day before
  // any file or network work begins.
  if (!a.since.empty() && !is_day(a.since))
    return fail(err, say(lang, "--since takes a day written YYYY-MM-DD, not {}", {a.since}));
  std::string error;
  // Every output path is checked up front, so a run over many items does not end with a file that
  // cannot be written.
  for (const std::string* file : {&a.changes, &a.report, &a.list})
    if (!file->empty() && !check_output_folder(platform::path_from_utf8(*file), false, error))
      return fail(err, error);

  // The list is held from before the first request to the last write, as collect holds it.
  platform::FileLock list_lock;
  if (!a.list.empty() && !lock_list_file(platform::path_from_utf8(a.list), list_lock, error))
    return fail(err, error);

  const std::filesystem::path catalogue_path = catalogue_file_path(home);
  // The path is put in the summary before the store is opened, so the JSON line names the
  // catalogue even when opening fails.
  summary.catalogue_file = catalogue_path.string();
  std::unique_ptr<CatalogueStore> store = open_catalogue(catalogue_path, error);
  if (!store) return fail(err, error, kExitStartup);
  CatalogueFilter filter;
  filter.ids = a.ids;
  filter.since = a.since;
  if (!a.package.empty()) filter.package_file = catalogue_file_name(platform::path_from_utf8(a.package));
  std::vector<CatalogueEntry> entries;
  if (StoreStatus status = store->entries(filter, entries); !status.ok)
    return fail(err, status.error, kExitStartup);
  // With --id, each unknown ID gets a warning and the check goes on for the others; for example,
  // `--id A --id B` with only A catalogued warns about B and checks A. The command is a usage
  // error only when none of the IDs match.
  if (!a.ids.empty()) {
    std::set<std::string> found;
    for (const CatalogueEntry& e : entries) found.insert(e.offer_id);
    for (const std::string& id : a.ids)
      if (!found.count(id)) err << kProgram << ": " << say(lang, "not in the catalogue: {}", {id}) << '\n';
    if (entries.empty()) return kExitUsage;
  }
  // Without --id, an empty selection is not an error: it prints a note, skips loading keys and
  // reaches the summary with all counts zero.
  if (entries.empty() && !args.common.quiet)
    out << say(lang, "No catalogued item to check: items are catalogued when a package of them is written.")
        << '\n';

  ServerSettings server = load_server(home, err, lang);
  ConsoleShell shell(out, err, args.common.quiet, false, LiveSettings{});
  ApiKeyPool pool;
  // The key pool is loaded only when there is something to fetch, so an empty catalogue still
  // exits with the done code.
  if (!entries.empty() && !load_key_pool(server, home, shell, pool, err, lang, env.interrupted))
    return kExitStartup;

  CheckRunOptions options;
  options.gateway_host = server.api_gateway_host;
  options.fetcher = page_fetcher_for(server);
  // Both the fetcher and the run get the interrupt flag, so Ctrl-C can stop a request in flight as
  // well as the loop between items.
  options.fetcher.set_interrupt(env.interrupted);
  options.interrupted = env.interrupted;
  std::vector<CheckFinding> findings;
  std::vector<ItemRow> changed_rows;
  const CheckTotals totals =
      run_check(*store, entries, pool, options, [&](const CatalogueEntry& entry, const CheckResult& result) {
        if (result.outcome == CheckOutcome::NotChecked) {
          err << kProgram << ": "
              << escape_for_console(say(lang, "not checked {}: {}", {entry.offer_id, result.reason})) << '\n';
          return;
        }
        if (result.outcome == CheckOutcome::Unchanged) return;
        CheckFinding f = check_finding_of(entry, result);
        if (!args.common.quiet) out << escape_for_console(check_finding_line(f)) << '\n' << std::flush;
        if (result.outcome == CheckOutcome::Changed && result.seen)
          changed_rows.push_back(
              {result.seen->title, result.seen->price, entry.source_address, entry.offer_id});
        findings.push_back(std::move(f));
      });

  CheckCounts counts{totals.unchanged, totals.changed, totals.gone, totals.not_checked};
  summary.counts = {{"items", totals.total},
                    {"unchanged", counts.unchanged},
                    {"changed", counts.changed},
                    {"gone", counts.gone},
                    {"not_checked", counts.not_checked},
                    {"not_reached", totals.total - totals.recorded}};
  // This totals line is printed even with --quiet and is not passed through say, so it reads the
  // same in every language.
  out << "检查完成：共 " << totals.total << " 个，未变 " << counts.unchanged << "，有变化 " << counts.changed
      << "，已失效 " << counts.gone << "，未能检查 " << counts.not_checked << '\n';

  // Every requested output is attempted even after an earlier one fails; each failure prints its
  // own message and sets the code to kExitNotWritten.
  int code = kExitDone;
  if (!a.changes.empty()) {
    const WriteResult w = write_changes_csv(platform::path_from_utf8(a.changes), findings);
    if (!w.ok)
      code = fail(err, say(lang, "changes file not written: {} ({})", {a.changes, w.error}), kExitNotWritten);
  }
  if (!a.report.empty()) {
    const WriteResult w =
        write_check_report(platform::path_from_utf8(a.report), findings, counts, local_time_text_now());
    if (!w.ok)
      code = fail(err, say(lang, "report not written: {} ({})", {a.report, w.error}), kExitNotWritten);
  }
  if (!a.list.empty()) {
    summary.list_file = a.list;
    // The list path goes into the summary even when no rows changed, and the file is left
    // untouched in that case.
    if (!changed_rows.empty() &&
        !append_rows_to_list_file(platform::path_from_utf8(a.list), changed_rows, error))
      code = fail(err, say(lang, "list file not written: {} ({})", {a.list, error}), kExitNotWritten);
  }
  // A failure to record results in the catalogue outranks both an interruption and any write
  // error.
  if (!totals.store.ok)
    return fail(err, say(lang, "check results not recorded: {}", {totals.store.error}), kExitCatalogue);
  if (totals.interrupted) {
    err << kProgram << ": "
        << say(lang, "interrupted; {} items checked and recorded, the rest first next time",
               {std::to_string(totals.recorded)})
        << '\n';
    return kExitInterrupted;
  }
  if (code != kExitDone) return code;
  // Items that could not be checked make the run partial only when nothing above already set a
  // different exit code.
  return counts.not_checked > 0 ? kExitPartial : kExitDone;
}

}  // namespace kestrova::cli::detail
