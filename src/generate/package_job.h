#pragma once
// One package job: a list file turned into an import package (or, split, into packages of at most
// kMaxRunRows rows each), with the run's journal, the list file put right after each package and
// the journal retired last. Every decision about an unfinished run lives here: whether there is
// one, whether it may go on, with which settings and from which list. A front end only asks the
// user, shows progress and prints or paints the outcome.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "base/shell.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "itemlist/item_list.h"
#include "itemlist/save_path.h"
#include "settings/key_pool.h"

namespace kestrova {

// What lies at a save path from a run that did not end.
struct UnfinishedRun {
  bool found = false;   // a journal lies at the save path
  bool usable = false;  // it can be gone on with; otherwise `error` says why
  // The journal was being made when the run ended: a run with nothing finished yet. Not usable;
  // going on with it is starting the same rows afresh.
  bool header_cut_short = false;
  std::string error;
  std::filesystem::path journal;
  size_t finished = 0;
  size_t total = 0;
  std::string save_path;  // the data file the run writes
  std::string list_file;  // the list its rows came from ("" for the window's list or an old journal)
  LiveSettings settings;  // what it started with; a resumed run keeps them all
  JournalContent content;
};

// Looks for the journal of `save_path` and reads it.
UnfinishedRun inspect_unfinished_run(const std::filesystem::path& save_path);
// The journal read from wherever it lies (the window's note of the run in progress).
UnfinishedRun inspect_journal(const std::filesystem::path& journal);
// The question before going on: "上次生成未完成（已完成 N / 共 M 个宝贝），是否继续？".
std::string resume_question(const UnfinishedRun& run);
// The user chose not to go on (or the journal cannot be used): it is kept as "<journal>.old".
bool set_aside_unfinished_run(const UnfinishedRun& run);
// The options of `given` that differ from those the run started with, as console flag names
// ("--kind", "--links" ...), for the line that says they are not used.
std::vector<std::string> settings_not_used(const LiveSettings& started, const LiveSettings& given);

struct PackageJobRequest {
  std::filesystem::path list_file;
  SavePath save;
  LiveSettings settings;  // a fresh run's; a resumed one uses its journal's
  bool split = false;     // packages of kMaxRunRows rows, one after the other
  bool resume = false;    // go on with the unfinished run at the save path (there must be one)
};

enum class PackageEnd { Done, Partial, Refused, NotWritten, Interrupted };

// One data file that stands, and the list file rewritten after it.
struct PackageResult {
  SavePath save;
  CompletionReport report;
};

struct PackageOutcome {
  PackageEnd end = PackageEnd::Refused;
  int total = 0;                // items the job's runs set out with
  int written = 0;              // items in data files that reached the disk
  int failed = 0;               // items that stay in the list file
  bool any_run = false;         // a run ended with a report (the totals mean something)
  std::vector<SavePath> files;  // the data files written, in order
  std::string reason;           // one line: why it was refused, not written or interrupted
  // A run whose data file could not be written: its report (the console prints its totals).
  std::optional<CompletionReport> unwritten;
  // A run still inside a transfer after a stop: kept alive here until the caller lets it go.
  std::shared_ptr<void> left_running;
};

struct PackageJobHooks {
  // A warning or a word about the run (the rows without ID, going on with a run ...).
  std::function<void(const std::string&)> note;
  // Each data file once the list file was rewritten after it.
  std::function<void(const PackageResult&)> package_written;
  // The items of each data file that stands, once the list file was rewritten after it; before
  // `package_written`, and also for a file that was written when a stop came.
  std::function<void(const WrittenPackage&)> items_copied;
  // Told once, as soon as the stop is noticed (before any waiting).
  std::function<void()> on_interrupt;
  const std::atomic<bool>* interrupted = nullptr;
  // After a stop, work still inside a transfer may be handed back in `left_running` instead of
  // waited for.
  bool may_leave_running = false;
};

class PackageJob {
 public:
  explicit PackageJob(PackageJobRequest request);
  ~PackageJob();
  PackageJob(const PackageJob&) = delete;
  PackageJob& operator=(const PackageJob&) = delete;

  // Before any request: locks the list file by its name for the job's life, reads it, refuses a
  // save path, picture folder, journal or list file that is another one of them (or a folder, or
  // a link loop), and finds the unfinished run. Nothing is changed on disk but the lock file, which
  // goes with the job. False: `refused` says why, and the lock is let go (its file gone).
  bool prepare(const PackageJobHooks& hooks, PackageOutcome& refused);

  // The packages, one after the other, after prepare succeeded. `shell` hears the runs' log lines
  // and must outlive any work handed back in `left_running`.
  PackageOutcome run(Shell& shell, const ApiKeyPool& pool, GenerationOptions options,
                     const PackageJobHooks& hooks);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kestrova
