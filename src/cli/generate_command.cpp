#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/run_options.h"
#include "base/server_settings.h"
#include "base/shell.h"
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

// A numbered choice option: `from_text` reads its value; `allowed` says it in the error.
template <typename Choice, typename FromText>
bool parse_choice(const std::string& value, const char* flag, const char* allowed, FromText from_text,
                  Choice& out, std::string& error) {
  if (value.empty()) return true;
  const std::optional<Choice> choice = from_text(value);
  if (!choice) {
    error = std::string(flag) + " must be " + allowed + ", not " + value;
    return false;
  }
  out = *choice;
  return true;
}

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

}  // namespace

int generate(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
             Summary& summary) {
  const GenerateArgs& a = args.generate;
  const std::filesystem::path home = home_folder(args, env);

  // The saved settings first, then what the options say.
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  LiveSettings live;
  live.download_description_images = page.download_description_images || a.desc_images;
  live.taobao_only = page.taobao_only || a.taobao_only;
  live.failed_image_handling = values.failed_image_handling.load();
  live.hyperlink_handling =
      page.hyperlink_choice == HyperlinkHandling::Unset ? HyperlinkHandling::Remove : page.hyperlink_choice;
  live.replacement_link = page.replacement_link;
  live.output_kind = values.output_kind.load();
  live.image_parallel = page.image_parallel;
  std::string error;
  if (!parse_choice(a.kind, "--kind", "4 or 5", output_kind_from_text, live.output_kind, error) ||
      !parse_choice(a.on_fail, "--on-fail", "1 to 3", failed_image_handling_from_text,
                    live.failed_image_handling, error) ||
      !parse_choice(a.links, "--links", "1 to 3", hyperlink_handling_from_text, live.hyperlink_handling,
                    error) ||
      !parse_choice(a.image_parallel, "--image-parallel", "1 to 16", image_parallel_from_text,
                    live.image_parallel, error))
    return fail(err, error);
  if (!a.link.empty()) live.replacement_link = a.link;
  if (live.hyperlink_handling == HyperlinkHandling::Replace && live.replacement_link.empty())
    return fail(err, "--links 3 needs a replacement link (--link URL)");

  PackageJobRequest request;
  request.save = derive_save_path(a.save);
  if (request.save.save_path.find('.') == std::string::npos) request.save = derive_save_path(a.save + ".csv");
  request.list_file = a.list;
  request.settings = live;
  request.split = a.split;
  request.resume = a.resume;
  const SavePath& save = request.save;
  summary.list_file = a.list;
  summary.data_file = save.save_path;
  summary.picture_folder = save.output_folder + save.package_base_name;

  auto shell = std::make_shared<ConsoleShell>(out, err, args.common.quiet, env.progress, live);
  shell->silence_when(env.interrupted);
  PackageJobHooks hooks;
  hooks.note = [&err](const std::string& text) { err << kProgram << ": " << text << '\n'; };
  hooks.interrupted = env.interrupted;
  hooks.may_leave_running = env.work_left_running != nullptr;
  hooks.on_interrupt = [&shell] { shell->silence(); };
  hooks.package_written = [&](const PackageResult& done) {
    shell->finish_progress();
    out << completion_line(done.report) << '\n';
    out << "数据包：" << done.save.save_path << "  图片："
        << done.save.output_folder + done.save.package_base_name << '\n';
    if (done.report.failures > 0)
      err << kProgram << ": " << done.report.failures << " of " << done.report.total
          << " items failed; they stay in " << a.list << '\n';
  };

  PackageJob job(request);
  PackageOutcome outcome;
  if (!job.prepare(hooks, outcome)) return fail(err, outcome.reason, exit_code_of(outcome.end));
  ApiKeyPool pool;
  ServerSettings server = load_server_settings(home);
  if (!load_key_pool(server, *shell, pool, err)) return kExitStartup;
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
  if (!outcome.files.empty()) {
    summary.data_file = outcome.files.back().save_path;
    summary.picture_folder = outcome.files.back().output_folder + outcome.files.back().package_base_name;
  }
  if (outcome.any_run && outcome.end != PackageEnd::Interrupted)
    summary.report = CompletionReport{outcome.total, outcome.written, outcome.failed,
                                      outcome.end != PackageEnd::NotWritten, ""};
  const int code = exit_code_of(outcome.end);
  if (outcome.unwritten) {
    err << kProgram << ": " << completion_line(*outcome.unwritten) << '\n';
    return code;
  }
  if (outcome.end == PackageEnd::Done || outcome.end == PackageEnd::Partial) {
    if (a.split)
      out << "分包：" << outcome.files.size() << " 个数据包  "
          << completion_line(CompletionReport{outcome.total, outcome.written, outcome.failed, true, ""})
          << '\n';
    return code;
  }
  if (outcome.end == PackageEnd::Interrupted) {
    err << kProgram << ": " << outcome.reason << '\n';
    return code;
  }
  return fail(err, outcome.reason, code);
}

}  // namespace kestrova::cli::detail
