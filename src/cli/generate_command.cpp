/*
 * Runs the generate command from start to finish. It loads the saved settings and lays the
 * command's options over them, then checks the link and rule options and builds a package job
 * request around the derived save path. Hooks connect the job to console output and to the
 * catalogue file. The job is prepared before the server settings and key pool are loaded, so a
 * refused list or save path fails before any key is read. The outcome then fills the summary and
 * is mapped to an exit code, and a catalogue error can turn a finished run's code into
 * kExitCatalogue.
 */
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "base/run_options.h"
#include "base/server_settings.h"
#include "base/shell.h"
#include "catalogue/catalogue_file.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "generate/generation_run.h"
#include "generate/package_job.h"
#include "itemlist/save_path.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/settings_store.h"

namespace kestrova::cli::detail {
namespace {

// Each package end maps to its own exit code, and a refused job counts as a usage error; the
// return after the switch covers a value outside the listed enumerators.
int exit_code_of(PackageEnd end) {
  switch (end) {
    case PackageEnd::Done:
      return kExitDone;
    case PackageEnd::Partial:
      return kExitPartial;
    case PackageEnd::Refused:
      return kExitUsage;
    case PackageEnd::NotWritten:
      return kExitNotWritten;
    case PackageEnd::Interrupted:
      return kExitInterrupted;
  }
  return kExitUsage;
}

// The counts come straight from the outcome, while file_written is passed in because a NotWritten
// end still has counts but produced no file.
CompletionReport totals_of(const PackageOutcome& outcome, bool file_written) {
  CompletionReport report;
  report.total = outcome.total;
  report.written = outcome.written;
  report.failures = outcome.failed;
  report.file_written = file_written;
  return report;
}

}  // namespace

int generate(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
             Summary& summary) {
  const GenerateArgs& a = args.generate;
  const Language lang = args.common.language;
  const std::filesystem::path home = home_folder(args, env);

  // The saved settings first, then what the options say.
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  // Live settings come from the saved page and values; the flags applied next override them.
  LiveSettings live = live_settings_of(page, values, UnsetHyperlinks::MeanRemove);
  std::string error;
  if (!apply_setting_flags(a, live, error, args.common.language)) return fail(err, error);
  // This check runs after the flags are applied, so a replacement link given by --link satisfies
  // it just as a saved one does.
  if (live.hyperlink_handling == HyperlinkHandling::Replace && live.replacement_link.empty())
    return fail(err, say(lang, "--links 3 needs a replacement link (--link URL)"));
  if (!load_console_rules(home, a.rules, a.no_rules, live.rules, error)) return fail(err, error);

  PackageJobRequest request;
  request.save = derive_save_path(a.save);
  // When the derived save path holds no dot, the option is derived again with ".csv" appended, so
  // "shop" is treated as "shop.csv".
  if (request.save.save_path.find('.') == std::string::npos) request.save = derive_save_path(a.save + ".csv");
  request.list_file = platform::path_from_utf8(a.list);
  request.settings = live;
  request.split = a.split;
  request.resume = a.resume;
  const SavePath& save = request.save;
  summary.list_file = a.list;
  summary.data_file = save.save_path;
  // The picture folder is the output folder and the package base name joined as plain strings,
  // with no separator added.
  summary.picture_folder = save.output_folder + save.package_base_name;

  // The shell is shared because it may outlive this call, held beside work that is left running
  // after an interrupt.
  auto shell = std::make_shared<ConsoleShell>(out, err, args.common.quiet, env.progress, live);
  shell->silence_when(env.interrupted);
  PackageJobHooks hooks;
  hooks.note = [&err](const std::string& text) { err << kProgram << ": " << text << '\n'; };
  // Every data file that stands goes into the catalogue; one that does not get in stays as
  // written, and the command ends with the catalogue's exit code.
  CatalogueFile catalogue(catalogue_file_path(home));
  // A catalogue failure is printed and recorded in the summary but does not stop the job; when
  // several packages fail, the last error is the one kept.
  hooks.items_copied = [&](const WrittenPackage& package) {
    const std::string error = catalogue.record(package);
    if (error.empty()) return;
    err << kProgram << ": " << escape_for_console(error) << '\n';
    summary.catalogue_file = catalogue.path().string();
    summary.catalogue_error = error;
  };
  hooks.interrupted = env.interrupted;
  hooks.may_leave_running = env.work_left_running != nullptr;
  hooks.on_interrupt = [&shell] { shell->silence(); };
  // After each written package, the progress line is ended before the completion line and paths
  // are printed, and failed items are reported on err with the list file they remain in.
  hooks.package_written = [&](const PackageResult& done) {
    shell->finish_progress();
    out << completion_line(done.report) << '\n';
    out << "数据包：" << done.save.save_path << "  图片："
        << done.save.output_folder + done.save.package_base_name << '\n';
    if (done.report.failures > 0)
      err << kProgram << ": "
          << say(lang, "{} of {} items failed; they stay in {}",
                 {std::to_string(done.report.failures), std::to_string(done.report.total), a.list})
          << '\n';
  };

  PackageJob job(request);
  PackageOutcome outcome;
  // A job that cannot be prepared returns its reason with the exit code of its end, before any
  // server or key work.
  if (!job.prepare(hooks, outcome)) return fail(err, outcome.reason, exit_code_of(outcome.end));
  ApiKeyPool pool;
  ServerSettings server = load_server(home, err, lang);
  // When no key pool can be loaded, the command ends with the startup exit code.
  if (!load_key_pool(server, home, *shell, pool, err, lang, env.interrupted)) return kExitStartup;
  GenerationOptions options;
  options.gateway_host = server.api_gateway_host;
  options.fetcher = page_fetcher_for(server);
  options.max_image_bytes = server.max_image_bytes;
  outcome = job.run(*shell, pool, options, hooks);
  shell->finish_progress();
  if (outcome.left_running && env.work_left_running) {
    // The shell the left work talks to goes with it, and goes last (a pair ends its second first).
    *env.work_left_running =
        std::make_shared<std::pair<std::shared_ptr<ConsoleShell>, std::shared_ptr<void>>>(
            shell, outcome.left_running);
  }
  // With split packages, the summary shows the last file written.
  if (!outcome.files.empty()) {
    summary.data_file = outcome.files.back().save_path;
    summary.picture_folder = outcome.files.back().output_folder + outcome.files.back().package_base_name;
  }
  // Totals are reported only when items were actually run and the run was not interrupted; a
  // NotWritten end reports its counts with file_written false.
  if (outcome.any_run && outcome.end != PackageEnd::Interrupted)
    summary.report = totals_of(outcome, outcome.end != PackageEnd::NotWritten);
  int code = exit_code_of(outcome.end);
  // A catalogue error lowers only a done or partial code, so a worse code from the run is kept.
  if (!summary.catalogue_error.empty() && (code == kExitDone || code == kExitPartial)) code = kExitCatalogue;
  // A report for items that were not written is printed as its own completion line, and the run's
  // code is returned unchanged.
  if (outcome.unwritten) {
    err << kProgram << ": " << completion_line(*outcome.unwritten) << '\n';
    return code;
  }
  if (outcome.end == PackageEnd::Done || outcome.end == PackageEnd::Partial) {
    // With --split, one extra line gives the number of packages and the totals across all of them.
    if (a.split)
      out << "分包：" << outcome.files.size() << " 个数据包  " << completion_line(totals_of(outcome, true))
          << '\n';
    return code;
  }
  // An interrupted run prints its reason directly and keeps the interrupted code.
  if (outcome.end == PackageEnd::Interrupted) {
    err << kProgram << ": " << outcome.reason << '\n';
    return code;
  }
  // Any other end, such as Refused or a NotWritten end without an unwritten report, goes through
  // fail with its reason.
  return fail(err, outcome.reason, code);
}

}  // namespace kestrova::cli::detail
