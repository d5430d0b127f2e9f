#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "base/run_options.h"
#include "base/server_settings.h"
#include "base/shell.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "itemlist/save_path.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/settings_store.h"
#include "text/slicing.h"

namespace kestrova::cli::detail {
namespace {

// The run's finished rows (those it started with and no longer holds) leave the list file as it is
// now: rows another program added while the run went on, and every other line, stay as they are.
bool remove_finished_rows(const std::filesystem::path& file, const std::vector<ItemRow>& started,
                          const std::vector<ItemRow>& left, const std::vector<ItemRow>& without_id,
                          const std::vector<std::string>& other_lines, std::string& error) {
  const std::vector<ItemRow> finished = rows_without(started, left);
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // Removed while the run went on: what the run knows is written back.
    std::vector<ItemRow> rows = left;
    rows.insert(rows.end(), without_id.begin(), without_id.end());
    return write_list_file(file, rows, other_lines, error);
  }
  std::string bytes;
  if (!read_list_file_bytes(file, bytes, error)) return false;
  if (finished.empty()) return true;
  const WriteResult written = write_file_atomically(file, list_file_bytes_without_rows(bytes, finished));
  if (!written.ok) error = written.error;
  return written.ok;
}

// Rows the generation run cannot use (no ID) are set aside and written back as they were.
std::vector<ItemRow> take_rows_without_id(std::vector<ItemRow>& rows) {
  std::vector<ItemRow> without;
  std::vector<ItemRow> with;
  for (ItemRow& row : rows) (trim_blanks(row.id).empty() ? without : with).push_back(std::move(row));
  rows = std::move(with);
  return without;
}

void warn_rows_without_id(std::ostream& err, const std::filesystem::path& file, size_t n) {
  if (n == 0) return;
  err << kProgram << ": " << n << (n == 1 ? " row" : " rows") << " of " << file.string()
      << " without an ID; kept in the file as they are\n";
}

// What a generate's workers use; a run still busy after Ctrl-C is handed over with it.
struct GenerateSession {
  GenerateSession(std::ostream& out, std::ostream& err, bool quiet, bool progress, LiveSettings live)
      : shell(out, err, quiet, progress, std::move(live)) {}
  ConsoleShell shell;
  ItemList list;
  // Set after the run is told to stop, so an abandoned request never reads as a failed item
  // that the run still writes into a file.
  std::atomic<bool> abandon_fetches{false};
  std::optional<GenerationDriver> driver;
};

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

// One package: a fresh run of `rows`, or the run `resumed` was read from.
struct PackageRun {
  SavePath save;
  std::vector<ItemRow> rows;
  std::optional<JournalContent> resumed;
  // What the list file holds besides the rows to run, written back should it vanish meanwhile.
  std::vector<ItemRow> without_id;
  std::vector<std::string> other_lines;
};

// A journal at the save path is an unfinished run: it goes on with --resume, and nothing starts
// over it without.
int find_journal(const GenerateArgs& a, std::ostream& err, const SavePath& save, PackageRun& job) {
  const std::filesystem::path journal = journal_path_for(platform::path_from_utf8(save.save_path));
  std::error_code ec;
  if (!std::filesystem::exists(journal, ec)) return kExitDone;
  JournalReadResult read = read_run_journal(journal);
  if (!read.ok) return fail(err, "cannot go on with the unfinished run: " + read.error);
  const JournalContent& c = read.content;
  const std::string counts = "已完成 " + std::to_string(c.entries.size()) + " / 共 " +
                             std::to_string(c.header.rows.size()) + " 个宝贝";
  if (!a.resume)
    return fail(err, "an unfinished run is recorded in " + journal.string() + " (" + counts +
                         "); add --resume to go on with it, or remove that file to start afresh");
  if (c.tail_dropped)
    err << kProgram << ": the last entry of " << journal.string()
        << " was cut short; that item is done again\n";
  err << kProgram << ": going on with the unfinished run (" << counts << ")\n";
  job.resumed = std::move(read.content);
  return kExitDone;
}

bool load_pool_for_generate(const ServerSettings& server, std::ostream& out, std::ostream& err,
                            const Args& args, const Environment& env, ApiKeyPool& pool) {
  ConsoleShell shell(out, err, args.common.quiet, env.progress, LiveSettings{});
  return load_key_pool(server, shell, pool, err);
}

// Runs one package, then puts the list file right: the rows written into the data file leave it.
// The journal goes last, so a crash at any point leaves either the journal or a list file that
// matches the data file.
int run_package(const PackageRun& job, LiveSettings live, const ServerSettings& server,
                const ApiKeyPool& pool, const Args& args, std::ostream& out, std::ostream& err,
                const Environment& env, Summary& summary) {
  const std::filesystem::path list_path = platform::path_from_utf8(args.generate.list);
  const SavePath& save = job.save;
  std::string error;
  summary.data_file = save.save_path;
  summary.picture_folder = save.output_folder + save.package_base_name;
  if (job.resumed) live = job.resumed->header.settings;  // the run goes on as it began
  auto session = std::make_shared<GenerateSession>(out, err, args.common.quiet, env.progress, live);
  ConsoleShell& shell = session->shell;
  shell.silence_when(env.interrupted);

  ItemList& list = session->list;
  const std::vector<ItemRow>& run_rows = job.resumed ? job.resumed->header.rows : job.rows;
  list.append_rows(job.resumed ? unfinished_rows(*job.resumed) : job.rows);
  std::optional<CompletionReport> report;
  bool interrupted = false;
  bool left_running = false;
  {
    GenerationOptions options;
    options.gateway_host = server.api_gateway_host;
    options.fetcher = page_fetcher_for(server);
    options.max_image_bytes = server.max_image_bytes;
    options.fetcher.set_interrupt(&session->abandon_fetches);
    options.fetcher.set_log(&shell);
    options.keep_journal_after_write = true;
    GenerationDriver& driver = session->driver.emplace(shell, list, pool, options);
    const bool started = job.resumed ? driver.resume_run(save, *job.resumed) : driver.start_run(save);
    if (!started)
      return fail(err, shell.last_message().empty() ? "the run did not start" : shell.last_message());
    std::chrono::steady_clock::time_point give_up;
    while (!driver.wait_for_run_end(std::chrono::milliseconds(20))) {
      if (!interrupted && interrupt_requested(env)) {
        interrupted = true;
        shell.silence();
        driver.stop_run();
        session->abandon_fetches = true;
        // A worker inside a picture download stops only when it ends; the command does not wait.
        give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
      }
      if (interrupted && env.work_left_running && std::chrono::steady_clock::now() > give_up) {
        left_running = true;
        break;
      }
    }
    report = shell.completion();
  }
  if (left_running) {
    *env.work_left_running = session;
  } else {
    session->driver.reset();
  }
  shell.finish_progress();
  const std::filesystem::path journal = journal_path_for(platform::path_from_utf8(save.save_path));
  // What the data file holds now: every row of the run but the ones left in the list.
  auto update_list_file = [&] {
    return remove_finished_rows(list_path, run_rows, list.rows(), job.without_id, job.other_lines, error);
  };
  if (interrupted && !left_running && report && report->file_written) {
    // The run was writing its file when the stop came: the file stands, so the list follows it.
    if (!update_list_file())
      return fail(err, "cannot rewrite " + list_path.string() + ": " + error, kExitNotWritten);
    remove_run_journal(journal);
    err << kProgram << ": interrupted after " << save.save_path << " was written; " << list_path.string()
        << " holds the items that were not\n";
    return kExitInterrupted;
  }
  if (interrupted) {
    err << kProgram << ": interrupted; no data file written, " << list_path.string()
        << " left as it was; partial pictures in " << summary.picture_folder << '\n';
    return kExitInterrupted;
  }
  if (!report) return fail(err, "the run ended without completing", kExitNotWritten);
  summary.report = report;
  if (!report->file_written) {
    err << kProgram << ": " << completion_line(*report) << '\n';
    return kExitNotWritten;
  }
  out << completion_line(*report) << '\n';
  if (!update_list_file())
    return fail(err,
                "cannot rewrite " + list_path.string() + " (its finished items are still in it): " + error,
                kExitNotWritten);
  remove_run_journal(journal);
  out << "数据包：" << save.save_path << "  图片：" << summary.picture_folder << '\n';
  if (report->failures > 0) {
    err << kProgram << ": " << report->failures << " of " << report->total << " items failed; they stay in "
        << list_path.string() << '\n';
    return kExitPartial;
  }
  return kExitDone;
}

// The save path of package k: "name.csv" gives "name-k.csv", its pictures in "name-k".
SavePath split_save_path(const SavePath& save, int k) {
  const std::string rest = save.save_path.substr(save.output_folder.size() + save.package_base_name.size());
  return derive_save_path(save.output_folder + save.package_base_name + "-" + std::to_string(k) + rest);
}

// The number of the package a split run is at, kept beside the packages while it runs, so a run
// that was cut off goes on with the next number and never writes over a package it finished.
std::filesystem::path split_note_path(const SavePath& save) {
  return save.output_folder + save.package_base_name + ".split";
}

int read_split_note(const SavePath& save) {
  std::string bytes;
  if (platform::read_regular_file(split_note_path(save), bytes, 64) != 0) return 1;
  const int k = std::atoi(bytes.c_str());
  return k > 0 ? k : 1;
}

// A list longer than one package: packages of at most kMaxRunRows rows, one after the other.
int generate_split(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
                   Summary& summary, const LiveSettings& live, const SavePath& save,
                   std::vector<ItemRow> rows) {
  const std::filesystem::path list_path = platform::path_from_utf8(args.generate.list);
  int k = read_split_note(save);
  if (k > 1)
    err << kProgram << ": an earlier split run wrote packages up to " << k - 1 << "; going on with " << k
        << '\n';
  std::error_code ec;
  // Journals of packages before the note's are of packages that are complete.
  for (int j = 1; j < k; ++j)
    remove_run_journal(journal_path_for(platform::path_from_utf8(split_save_path(save, j).save_path)));
  PackageRun first;
  first.save = split_save_path(save, k);
  if (int code = find_journal(args.generate, err, first.save, first); code != kExitDone) return code;
  if (!first.resumed && rows.empty()) return fail(err, "the list file holds no items: " + list_path.string());

  ServerSettings server = load_server_settings(home_folder(args, env));
  ApiKeyPool pool;
  if (!load_pool_for_generate(server, out, err, args, env, pool)) return kExitStartup;

  std::vector<ItemRow> tried;  // rows this command already ran; failed ones are not run again
  CompletionReport sum;
  int code = kExitDone;
  for (;; ++k) {
    PackageRun job;
    job.save = split_save_path(save, k);
    if (first.resumed) {
      job = std::move(first);
      first.resumed.reset();
      tried.insert(tried.end(), job.resumed->header.rows.begin(), job.resumed->header.rows.end());
    } else {
      ListFileContent now;
      std::string error;
      if (!read_list_file(list_path, now, error)) return fail(err, error);
      job.without_id = take_rows_without_id(now.rows);
      job.other_lines = now.other_lines;
      for (ItemRow& row : rows_without(std::move(now.rows), tried)) {
        if (job.rows.size() == static_cast<size_t>(kMaxRunRows)) break;
        job.rows.push_back(std::move(row));
      }
      if (job.rows.empty()) break;
      tried.insert(tried.end(), job.rows.begin(), job.rows.end());
    }
    const WriteResult noted = write_file_atomically(split_note_path(save), std::to_string(k));
    if (!noted.ok)
      return fail(err, "cannot write " + split_note_path(save).string() + ": " + noted.error,
                  kExitNotWritten);
    const std::filesystem::path journal = journal_path_for(platform::path_from_utf8(job.save.save_path));
    const int package = run_package(job, live, server, pool, args, out, err, env, summary);
    if (summary.report) {
      sum.total += summary.report->total;
      sum.written += summary.report->written;
      sum.failures += summary.report->failures;
    }
    if (package != kExitDone && package != kExitPartial) return package;
    if (package == kExitPartial) code = kExitPartial;
    // The next number is noted before this package's journal goes (run_package removed it
    // already when all went well; a crash before the note finds it and finishes it again).
    const WriteResult next = write_file_atomically(split_note_path(save), std::to_string(k + 1));
    if (!next.ok)
      return fail(err, "cannot write " + split_note_path(save).string() + ": " + next.error, kExitNotWritten);
    remove_run_journal(journal);
  }
  std::filesystem::remove(split_note_path(save), ec);
  summary.report = sum;
  out << "分包：" << k - 1 << " 个数据包  " << completion_line(sum) << '\n';
  return code;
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

  SavePath save = derive_save_path(a.save);
  if (save.save_path.find('.') == std::string::npos) save = derive_save_path(a.save + ".csv");
  if (save.package_base_name.empty()) return fail(err, "bad --save path (no file name): " + a.save);
  const std::filesystem::path list_path = platform::path_from_utf8(a.list);
  summary.list_file = list_path.string();
  summary.data_file = save.save_path;
  summary.picture_folder = save.output_folder + save.package_base_name;

  ListFileContent content;
  platform::FileLock lock;
  if (!lock_list_file(list_path, lock, error)) return fail(err, error);
  if (!read_list_file(list_path, content, error)) return fail(err, error);
  warn_other_lines(err, list_path, content);
  const std::vector<ItemRow> without_id = take_rows_without_id(content.rows);
  warn_rows_without_id(err, list_path, without_id.size());
  if (!check_output_folder(list_path, false, error)) return fail(err, "--list: " + error);
  if (!check_output_folder(save.save_path, true, error)) return fail(err, "--save: " + error);
  if (a.split) return generate_split(args, out, err, env, summary, live, save, std::move(content.rows));
  PackageRun job;
  job.save = save;
  job.without_id = without_id;
  job.other_lines = content.other_lines;
  if (int code = find_journal(a, err, save, job); code != kExitDone) return code;
  if (!job.resumed && content.rows.empty())
    return fail(err, "the list file holds no items: " + list_path.string());
  if (!job.resumed && content.rows.size() > static_cast<size_t>(kMaxRunRows))
    return fail(err, std::string(kTooManyRowsMessage) + " (--split makes packages of " +
                         std::to_string(kMaxRunRows) + " rows each)");
  job.rows = std::move(content.rows);
  ApiKeyPool pool;
  ServerSettings server = load_server_settings(home);
  if (!load_pool_for_generate(server, out, err, args, env, pool)) return kExitStartup;
  return run_package(job, live, server, pool, args, out, err, env, summary);
}

}  // namespace kestrova::cli::detail
