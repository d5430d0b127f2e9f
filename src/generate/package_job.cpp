#include "generate/package_job.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "itemlist/list_file.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

std::string counts_text(size_t finished, size_t total) {
  return "已完成 " + std::to_string(finished) + " / 共 " + std::to_string(total) + " 个宝贝";
}

// The Shell a run talks to: the front end's, but with the settings the run must use and the
// completion kept for the job.
class JobShell : public Shell {
 public:
  JobShell(Shell& front, LiveSettings live) : front_(front), live_(std::move(live)) {}
  void append_log(const std::string& text) override { front_.append_log(text); }
  void set_count_label(int count) override { front_.set_count_label(count); }
  void set_run_state(RunState state) override { front_.set_run_state(state); }
  void trigger_completion(const CompletionReport& report) override {
    {
      std::lock_guard lock(mutex_);
      completion_ = report;
    }
    front_.trigger_completion(report);
  }
  void show_message(const std::string& text, const std::string& title) override {
    {
      std::lock_guard lock(mutex_);
      last_message_ = text;
    }
    front_.show_message(text, title);
  }
  LiveSettings live_settings() override { return live_; }
  std::optional<CompletionReport> completion() const {
    std::lock_guard lock(mutex_);
    return completion_;
  }
  std::string last_message() const {
    std::lock_guard lock(mutex_);
    return last_message_;
  }

 private:
  Shell& front_;
  const LiveSettings live_;
  mutable std::mutex mutex_;
  std::optional<CompletionReport> completion_;
  std::string last_message_;
};

// What a run's workers use; a run still busy after a stop is handed back with it.
struct RunSession {
  RunSession(Shell& front, LiveSettings live) : shell(front, std::move(live)) {}
  JobShell shell;
  ItemList list;
  // Set after the run is told to stop, so an abandoned request never reads as a failed item that
  // the run still writes into a file.
  std::atomic<bool> abandon_fetches{false};
  // What the run's data file holds, told by its last worker once the file stands.
  std::mutex package_mutex;
  std::optional<WrittenPackage> package;
  std::optional<GenerationDriver> driver;
};

// One package: a fresh run of `rows`, or the run `resumed` was read from.
struct PackageRun {
  SavePath save;
  std::vector<ItemRow> rows;
  std::optional<JournalContent> resumed;
};

void say(const PackageJobHooks& hooks, const std::string& text) {
  if (hooks.note) hooks.note(text);
}

bool interrupted(const PackageJobHooks& hooks) { return hooks.interrupted && hooks.interrupted->load(); }

// Rows the generation run cannot use (no ID) are set aside and written back as they were.
std::vector<ItemRow> take_rows_without_id(std::vector<ItemRow>& rows) {
  std::vector<ItemRow> without;
  std::vector<ItemRow> with;
  for (ItemRow& row : rows) (trim_blanks(row.id).empty() ? without : with).push_back(std::move(row));
  rows = std::move(with);
  return without;
}

// The save path of package k: "name.csv" gives "name-k.csv", its pictures in "name-k".
SavePath split_save_path(const SavePath& save, int k) {
  const std::string rest = save.save_path.substr(save.output_folder.size() + save.package_base_name.size());
  return derive_save_path(save.output_folder + save.package_base_name + "-" + std::to_string(k) + rest);
}

fs::path split_note_path(const SavePath& save) {
  return platform::path_from_utf8(save.output_folder + save.package_base_name + ".split");
}

fs::path picture_folder_of(const SavePath& save) {
  return platform::path_from_utf8(save.output_folder + save.package_base_name);
}

// Two names of one place: the same file through links, "..", a hard link, or one not there yet.
bool same_place(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  if (fs::equivalent(a, b, ea)) return true;
  const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  if (ea || eb) return fs::absolute(a, ea).lexically_normal() == fs::absolute(b, eb).lexically_normal();
  return ca == cb;
}

// Where a file is to be written: not a folder and not a loop of links ("" when fine; a missing
// folder on the way is for the folder check to say).
bool usable_file_place(const fs::path& file, std::string& why) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec.value() == ELOOP) {
    why = "is a loop of symbolic links (" + system_error_text(ELOOP) + ")";
    return false;
  }
  if (fs::is_directory(status)) {
    why = "is a folder, not a file";
    return false;
  }
  return true;
}

bool usable_folder_place(const fs::path& folder, std::string& why) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec.value() == ELOOP) {
    why = system_error_text(ELOOP);
    return false;
  }
  if (fs::exists(status) && !fs::is_directory(status)) {
    why = kNotAFolderReason;
    return false;
  }
  return true;
}

// The number of the package a split run is at, kept beside the packages while it runs, so a run
// that was cut off goes on with the next number and never writes over a package it finished.
int read_split_note(const SavePath& save) {
  std::string bytes;
  if (platform::read_regular_file(split_note_path(save), bytes, 64) != 0) return 1;
  const int k = std::atoi(bytes.c_str());
  return k > 0 ? k : 1;
}

}  // namespace

UnfinishedRun inspect_journal(const fs::path& journal) {
  UnfinishedRun run;
  run.journal = journal;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(journal, ec))) return run;
  run.found = true;
  JournalReadResult read = read_run_journal(journal);
  run.header_cut_short = read.header_cut_short;
  if (!read.ok) {
    run.error = read.error;
    return run;
  }
  run.usable = true;
  run.content = std::move(read.content);
  const JournalHeader& h = run.content.header;
  run.finished = run.content.entries.size();
  run.total = h.rows.size();
  run.save_path = h.save_path;
  run.list_file = h.list_file;
  run.settings = h.settings;
  return run;
}

UnfinishedRun inspect_unfinished_run(const fs::path& save_path) {
  return inspect_journal(journal_path_for(save_path));
}

std::string resume_question(const UnfinishedRun& run) {
  return "上次生成未完成（" + counts_text(run.finished, run.total) + "），是否继续？";
}

bool set_aside_unfinished_run(const UnfinishedRun& run) { return set_aside_run_journal(run.journal); }

std::vector<std::string> settings_not_used(const LiveSettings& started, const LiveSettings& given) {
  std::vector<std::string> flags;
  if (given.output_kind != started.output_kind) flags.push_back("--kind");
  if (given.download_description_images != started.download_description_images)
    flags.push_back("--desc-images");
  if (given.taobao_only != started.taobao_only) flags.push_back("--taobao-only");
  if (given.failed_image_handling != started.failed_image_handling) flags.push_back("--on-fail");
  if (given.hyperlink_handling != started.hyperlink_handling) flags.push_back("--links");
  if (given.replacement_link != started.replacement_link) flags.push_back("--link");
  if (given.image_parallel != started.image_parallel) flags.push_back("--image-parallel");
  if (given.rules != started.rules) flags.push_back("--rules");
  return flags;
}

struct PackageJob::State {
  PackageJobRequest request;
  platform::FileLock lock;
  std::vector<ItemRow> rows;  // the list's rows with an ID, as the job started
  int first_package = 1;      // a split run's: the number its note gives
  std::optional<JournalContent> resumed;
  bool prepared = false;

  PackageOutcome run_package(const PackageRun& job, Shell& front, const ApiKeyPool& pool,
                             const GenerationOptions& base, const PackageJobHooks& hooks);
  bool rewrite_list(const std::vector<ItemRow>& started, const std::vector<ItemRow>& left,
                    std::string& error);
  bool check_paths(size_t row_count, std::string& error);
  bool find_unfinished_run(const PackageJobHooks& hooks, const SavePath& save, std::string& error);
};

PackageJob::PackageJob(PackageJobRequest request) : state_(std::make_unique<State>()) {
  state_->request = std::move(request);
}

PackageJob::~PackageJob() = default;

// The run's finished rows (those it started with and no longer holds) leave the list file as it is
// now: rows another program added while the run went on, and every other line, stay as they are.
bool PackageJob::State::rewrite_list(const std::vector<ItemRow>& started, const std::vector<ItemRow>& left,
                                     std::string& error) {
  const fs::path& file = request.list_file;
  const std::vector<ItemRow> finished = rows_without(started, left);
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    // Removed while the run went on: what the run knows is written back.
    return write_list_file(file, left, {}, error);
  }
  if (finished.empty()) return true;
  std::string bytes;
  if (!read_list_file_bytes(file, bytes, error)) return false;
  const WriteResult written = write_file_atomically(file, list_file_bytes_without_rows(bytes, finished));
  if (!written.ok) error = written.error;
  return written.ok;
}

// The unfinished run at `save`: one goes on only when asked to, from its own list, with its own
// settings; nothing starts over one without --resume; --resume with none refuses.
bool PackageJob::State::find_unfinished_run(const PackageJobHooks& hooks, const SavePath& save,
                                            std::string& error) {
  UnfinishedRun found = inspect_unfinished_run(platform::path_from_utf8(save.save_path));
  const std::string journal = found.journal.string();
  if (found.found && found.header_cut_short) {
    // Killed while its first part was being written: nothing was finished, nothing rewritten.
    say(hooks, journal +
                   " was cut short before its first part was whole; nothing of that run was "
                   "finished, so it starts afresh");
    return true;
  }
  if (!found.found) {
    if (request.resume && first_package == 1) {
      error = "nothing to resume: no unfinished run at " + save.save_path + " (no " + journal +
              "); the list file and the save path are left as they are";
      return false;
    }
    return true;
  }
  if (!found.usable) {
    error = "cannot go on with the unfinished run: " + found.error;
    return false;
  }
  const std::string counts = counts_text(found.finished, found.total);
  if (!request.resume) {
    error = "an unfinished run is recorded in " + journal + " (" + counts +
            "); add --resume to go on with it, or remove that file to start afresh";
    return false;
  }
  if (!found.list_file.empty() && !same_place(found.list_file, request.list_file)) {
    error = "the unfinished run in " + journal + " is of the list file " + found.list_file + ", not " +
            request.list_file.string() + "; resume it with --list " + found.list_file;
    return false;
  }
  if (found.content.tail_dropped)
    say(hooks, "the last entry of " + journal + " was cut short; that item is done again");
  std::string line = "going on with the unfinished run (" + counts + ") with the settings it started with";
  const std::vector<std::string> unused = settings_not_used(found.settings, request.settings);
  if (!unused.empty()) {
    line += "; not used now:";
    for (const std::string& flag : unused) line += " " + flag;
  }
  say(hooks, line);
  resumed = std::move(found.content);
  return true;
}

bool PackageJob::prepare(const PackageJobHooks& hooks, PackageOutcome& refused) {
  State& s = *state_;
  const PackageJobRequest& r = s.request;
  const fs::path& list_path = r.list_file;
  refused = {};
  auto refuse = [&](std::string reason) {
    refused.end = PackageEnd::Refused;
    refused.reason = std::move(reason);
    s.lock.release();
    return false;
  };
  std::string error;
  if (r.save.package_base_name.empty()) return refuse("bad --save path (no file name): " + r.save.save_path);
  if (!check_output_folder(list_path, false, error)) return refuse("--list: " + error);
  if (!lock_list_file(list_path, s.lock, error)) return refuse(error);

  std::error_code ec;
  if (!fs::exists(list_path, ec))
    // A link loop or an unreadable folder is not a missing file.
    return refuse(ec ? "cannot read list file: " + list_path.string() + " (" + system_error_text(ec.value()) +
                           ")"
                     : "list file not found: " + list_path.string());
  std::string bytes;
  if (!read_list_file_bytes(list_path, bytes, error))
    return refuse("cannot read list file: " + list_path.string() + " (" + error + ")");
  // Counted first, in one pass: a list far past one package is refused without its rows in memory.
  const ListFileCounts counts = count_list_file_lines(bytes);
  if (counts.rows == 0 && counts.other_lines > 0)
    return refuse("not a list file (no line of the form name||id||price||address): " + list_path.string());
  if (counts.other_lines > 0)
    say(hooks, std::to_string(counts.other_lines) + (counts.other_lines == 1 ? " line" : " lines") + " of " +
                   list_path.string() +
                   " not of the form name||id||price||address; kept in the file as they are");

  if (!s.check_paths(counts.rows, error)) return refuse(error);
  if (r.split) s.first_package = read_split_note(r.save);
  const SavePath first = r.split ? split_save_path(r.save, s.first_package) : r.save;
  if (!s.find_unfinished_run(hooks, first, error)) return refuse(error);
  if (!s.resumed && !r.split && counts.rows > static_cast<size_t>(kMaxRunRows))
    return refuse(std::string(kTooManyRowsMessage) + " (--split makes packages of " +
                  std::to_string(kMaxRunRows) + " rows each)");

  s.rows = parse_list_file_bytes(bytes).rows;
  bytes = std::string();
  const std::vector<ItemRow> without_id = take_rows_without_id(s.rows);
  if (!without_id.empty())
    say(hooks, std::to_string(without_id.size()) + (without_id.size() == 1 ? " row" : " rows") + " of " +
                   list_path.string() + " without an ID; kept in the file as they are");
  if (!s.resumed && s.rows.empty()) return refuse("the list file holds no items: " + list_path.string());
  if (!check_output_folder(platform::path_from_utf8(r.save.save_path), true, error))
    return refuse("--save: " + error);
  s.prepared = true;
  return true;
}

// Every file and folder the job writes is its own: none is the list, its lock or another of them,
// and none is a folder where a file goes or a loop of links.
bool PackageJob::State::check_paths(size_t row_count, std::string& error) {
  const PackageJobRequest& r = request;
  std::vector<std::pair<std::string, fs::path>> places = {
      {"the list file", r.list_file}, {"the list file's lock", list_file_lock_path(r.list_file)}};
  std::vector<SavePath> saves;
  if (r.split) {
    const int from = read_split_note(r.save);
    // Enough numbers for every row of the list, each in a package of its own at worst.
    const int to = from + static_cast<int>(row_count / kMaxRunRows) + 1;
    places.push_back({"the split note", split_note_path(r.save)});
    for (int k = from; k <= to; ++k) saves.push_back(split_save_path(r.save, k));
  } else {
    saves.push_back(r.save);
  }
  for (const SavePath& save : saves) {
    places.push_back({"the data file", platform::path_from_utf8(save.save_path)});
    places.push_back({"the picture folder", picture_folder_of(save)});
    places.push_back({"the journal", journal_path_for(platform::path_from_utf8(save.save_path))});
  }
  for (size_t i = 0; i < places.size(); ++i) {
    for (size_t j = i + 1; j < places.size(); ++j) {
      if (!same_place(places[i].second, places[j].second)) continue;
      error = "--save " + r.save.save_path + " and --list " + r.list_file.string() +
              " collide: " + places[i].first + " would be " + places[j].first + " (" +
              places[i].second.string() + "); nothing was changed";
      return false;
    }
  }
  for (const SavePath& save : saves) {
    const fs::path data = platform::path_from_utf8(save.save_path);
    const fs::path pictures = picture_folder_of(save);
    std::string why;
    if (!usable_file_place(data, why)) {
      error = "--save: " + data.string() + " " + why;
      return false;
    }
    if (!usable_file_place(journal_path_for(data), why)) {
      error = "--save: " + journal_path_for(data).string() + " " + why;
      return false;
    }
    if (!usable_folder_place(pictures, why)) {
      error = std::string(kImageFolderFailedMessage) + pictures.string() + "（" + why + "）";
      return false;
    }
  }
  return true;
}

PackageOutcome PackageJob::run(Shell& shell, const ApiKeyPool& pool, GenerationOptions options,
                               const PackageJobHooks& hooks) {
  State& s = *state_;
  const PackageJobRequest& r = s.request;
  PackageOutcome sum;
  if (!s.prepared) {
    sum.reason = "the job was not prepared";
    return sum;
  }
  options.list_file = r.list_file.string();
  if (!r.split) {
    PackageRun job;
    job.save = r.save;
    job.rows = std::move(s.rows);
    job.resumed = std::move(s.resumed);
    return s.run_package(job, shell, pool, options, hooks);
  }

  int k = s.first_package;
  if (k > 1)
    say(hooks, "an earlier split run wrote packages up to " + std::to_string(k - 1) + "; going on with " +
                   std::to_string(k));
  // Journals of packages before the note's are of packages that are complete.
  for (int j = 1; j < k; ++j)
    remove_run_journal(journal_path_for(platform::path_from_utf8(split_save_path(r.save, j).save_path)));
  // The packages are cut from the rows the list held when the job started; rows added meanwhile
  // stay in the list for another run, and a failed row is not run again.
  std::vector<ItemRow> plan = std::move(s.rows);
  std::optional<JournalContent> first = std::move(s.resumed);
  if (first) plan = rows_without(std::move(plan), first->header.rows);
  size_t next_row = 0;
  sum.end = PackageEnd::Done;
  for (;; ++k) {
    PackageRun job;
    job.save = split_save_path(r.save, k);
    if (first) {
      job.resumed = std::move(first);
      first.reset();
    } else {
      if (next_row == plan.size()) break;
      const size_t end = std::min(plan.size(), next_row + static_cast<size_t>(kMaxRunRows));
      job.rows.assign(plan.begin() + static_cast<std::ptrdiff_t>(next_row),
                      plan.begin() + static_cast<std::ptrdiff_t>(end));
      next_row = end;
    }
    const WriteResult noted = write_file_atomically(split_note_path(r.save), std::to_string(k));
    if (!noted.ok) {
      sum.end = PackageEnd::NotWritten;
      sum.reason = "cannot write " + split_note_path(r.save).string() + ": " + noted.error;
      return sum;
    }
    PackageOutcome one = s.run_package(job, shell, pool, options, hooks);
    sum.total += one.total;
    sum.written += one.written;
    sum.failed += one.failed;
    sum.any_run = sum.any_run || one.any_run;
    sum.files.insert(sum.files.end(), one.files.begin(), one.files.end());
    if (one.end != PackageEnd::Done && one.end != PackageEnd::Partial) {
      one.total = sum.total;
      one.written = sum.written;
      one.failed = sum.failed;
      one.files = sum.files;
      return one;
    }
    if (one.end == PackageEnd::Partial) sum.end = PackageEnd::Partial;
    // The next number is noted before this package's journal goes (run_package removed it
    // already when all went well; a crash before the note finds it and finishes it again).
    const WriteResult next = write_file_atomically(split_note_path(r.save), std::to_string(k + 1));
    if (!next.ok) {
      sum.end = PackageEnd::NotWritten;
      sum.reason = "cannot write " + split_note_path(r.save).string() + ": " + next.error;
      return sum;
    }
    remove_run_journal(journal_path_for(platform::path_from_utf8(job.save.save_path)));
  }
  std::error_code ec;
  fs::remove(split_note_path(r.save), ec);
  return sum;
}

// Runs one package, then puts the list file right: the rows written into the data file leave it.
// The journal goes last, so a crash at any point leaves either the journal or a list file that
// matches the data file.
PackageOutcome PackageJob::State::run_package(const PackageRun& job, Shell& front, const ApiKeyPool& pool,
                                              const GenerationOptions& base, const PackageJobHooks& hooks) {
  const fs::path& list_path = request.list_file;
  const SavePath& save = job.save;
  const std::string pictures = picture_folder_of(save).string();
  PackageOutcome out;
  std::string error;
  // A resumed run goes on as it began.
  const LiveSettings live = job.resumed ? job.resumed->header.settings : request.settings;
  auto session = std::make_shared<RunSession>(front, live);
  JobShell& shell = session->shell;

  ItemList& list = session->list;
  const std::vector<ItemRow>& run_rows = job.resumed ? job.resumed->header.rows : job.rows;
  list.append_rows(job.resumed ? unfinished_rows(*job.resumed) : job.rows);
  std::optional<CompletionReport> report;
  bool stopped = false;
  bool left_running = false;
  {
    GenerationOptions options = base;
    options.fetcher.set_interrupt(&session->abandon_fetches);
    options.fetcher.set_log(&shell);
    options.keep_journal_after_write = true;
    options.package_written = [s = session.get()](const WrittenPackage& written) {
      std::lock_guard lock(s->package_mutex);
      s->package = written;
    };
    GenerationDriver& driver = session->driver.emplace(shell, list, pool, options);
    const bool started = job.resumed ? driver.resume_run(save, *job.resumed) : driver.start_run(save);
    if (!started) {
      out.reason = shell.last_message().empty() ? "the run did not start" : shell.last_message();
      return out;
    }
    std::chrono::steady_clock::time_point give_up;
    while (!driver.wait_for_run_end(std::chrono::milliseconds(20))) {
      if (!stopped && interrupted(hooks)) {
        stopped = true;
        if (hooks.on_interrupt) hooks.on_interrupt();
        driver.stop_run();
        session->abandon_fetches = true;
        // A worker inside a picture download stops only when it ends; the job does not wait.
        give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
      }
      if (stopped && hooks.may_leave_running && std::chrono::steady_clock::now() > give_up) {
        left_running = true;
        break;
      }
    }
    report = shell.completion();
  }
  if (left_running) {
    out.left_running = session;
  } else {
    session->driver.reset();
  }
  const fs::path journal = journal_path_for(platform::path_from_utf8(save.save_path));
  // What the data file holds now: every row of the run but the ones left in the list.
  auto update_list_file = [&] { return rewrite_list(run_rows, list.rows(), error); };
  auto tell_items = [&] {
    std::lock_guard lock(session->package_mutex);
    if (hooks.items_copied && session->package) hooks.items_copied(*session->package);
  };
  if (report) {
    out.any_run = true;
    out.total = report->total;
    out.written = report->file_written ? report->written : 0;
    out.failed = report->file_written ? report->failures : report->total;
  }
  if (stopped && !left_running && report && report->file_written) {
    // The run was writing its file when the stop came: the file stands, so the list follows it.
    out.files.push_back(save);
    if (!update_list_file()) {
      out.end = PackageEnd::NotWritten;
      out.reason = "cannot rewrite " + list_path.string() + ": " + error;
      return out;
    }
    remove_run_journal(journal);
    tell_items();
    out.end = PackageEnd::Interrupted;
    out.reason = "interrupted after " + save.save_path + " was written; " + list_path.string() +
                 " holds the items that were not";
    return out;
  }
  if (stopped) {
    out.end = PackageEnd::Interrupted;
    out.reason = "interrupted; no data file written, " + list_path.string() +
                 " left as it was; partial pictures in " + pictures;
    return out;
  }
  if (!report) {
    out.end = PackageEnd::NotWritten;
    out.reason = "the run ended without completing";
    return out;
  }
  if (!report->file_written) {
    out.end = PackageEnd::NotWritten;
    out.unwritten = report;
    out.reason = report->error;
    return out;
  }
  out.files.push_back(save);
  if (!update_list_file()) {
    out.end = PackageEnd::NotWritten;
    out.reason = "cannot rewrite " + list_path.string() + " (its finished items are still in it): " + error;
    return out;
  }
  remove_run_journal(journal);
  tell_items();
  if (hooks.package_written) hooks.package_written(PackageResult{save, *report});
  out.end = report->failures > 0 ? PackageEnd::Partial : PackageEnd::Done;
  return out;
}

}  // namespace kestrova
