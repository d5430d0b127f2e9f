#pragma once
// The Generation run: five workers turn the Item list into an import package (data file plus
// image files), reporting through the Shell. Pause and stop act at safe points: before every
// HTTP request, every file write and every claim of an item.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/offer_snapshot.h"
#include "base/defaults.h"
#include "base/shell.h"
#include "itemlist/save_path.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"

namespace kestrova {

class ItemImageDownloader;
class ItemList;
class XmlDocument;
struct JournalContent;

inline constexpr int kGenerationWorkers = 5;
inline constexpr int kMaxRunRows = 1000;

inline constexpr const char* kBadSavePathMessage = "请检查保存的文件名是否正确！";
// Followed by the reason: the run goes on, but could not be resumed after a crash.
inline constexpr const char* kJournalFailedLine = "  生成记录文件写入失败，中断后将无法继续：";
inline constexpr const char* kTooManyRowsMessage =
    "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！";
// Followed by the folder and, in brackets, the reason.
inline constexpr const char* kImageFolderFailedMessage = "无法创建图片文件夹，数据包没有开始生成：";
inline constexpr const char* kNotAFolderReason = "该位置已有同名文件，不是文件夹";

// The state one run's five workers share; its insides are the driver's own.
class GenerationRun;

// An item of a data file that stands.
struct PackageItem {
  // What the offer.get answer said. An item finished before the run was interrupted and resumed
  // is known only by its list row (the journal keeps the laid-out record, not the answer): its
  // snapshot holds the offer ID and the row's title, and `values_known` is false.
  OfferSnapshot snapshot;
  bool values_known = true;
  std::string source_address;  // the list row's address
  std::string price_written;   // after the rules: the item price (kind 5) or the price ranges (kind 4)
};

// A data file that stands, with its items in the file's order.
struct WrittenPackage {
  std::string data_file;  // the save path, UTF-8
  OutputKind kind = OutputKind::TaobaoAssistant;
  std::string written_at;  // local time, "2026-12-15 08:30:00"
  std::vector<PackageItem> items;
};

struct GenerationOptions {
  std::string gateway_host;  // host[:port] of the open-platform API
  // Per image download; 0 follows the fetcher's time-out, at most kDefaultImageTimeoutSeconds.
  int image_timeout_seconds = 0;
  PageFetcher fetcher;                                // the offer.get requests
  long long max_image_bytes = kDefaultMaxImageBytes;  // a longer image body is a failed download
  // The journal stays once the data file is written, for a caller that has more to put in place
  // first (the console rewrites the list file, then removes it).
  bool keep_journal_after_write = false;
  // No journal at all (the benchmark's comparison); such a run cannot be resumed.
  bool no_journal = false;
  // The list file the rows came from, recorded in the journal ("" for the window's list).
  std::string list_file;
  // Told by the finishing worker once the data file stands, before the completion; never for a
  // run that was stopped or whose file could not be written.
  std::function<void(const WrittenPackage&)> package_written;
};

class GenerationDriver {
 public:
  GenerationDriver(Shell& shell, ItemList& list, ApiKeyPool key_pool, GenerationOptions options);
  // Stops a running run and waits for every worker thread of every run.
  ~GenerationDriver();
  GenerationDriver(const GenerationDriver&) = delete;
  GenerationDriver& operator=(const GenerationDriver&) = delete;

  // "生成数据包": checks, empty-ID removal, main-image folder, the run's journal beside the data file
  // (`journal_path_for`), five workers. True when a run started.
  bool start_run(const SavePath& save_path);
  // Goes on with the run `journal` was read from: the list holds its unfinished rows
  // (`unfinished_rows`), its finished items keep their records and images, every setting it
  // started with holds (not the shell's), and new entries follow the last whole one.
  bool resume_run(const SavePath& save_path, const JournalContent& journal);
  // "暂停" / "继续": toggles the caption and the current run's pause request.
  void pause_or_continue();
  std::string pause_caption() const;
  // "停止": the current run's workers end at their next safe point and change nothing after; its
  // journal is removed.
  void stop_run();

  // True while the latest run's workers are at work and it was neither stopped nor finished.
  bool running() const;
  // Waits until every worker of the latest run has ended (finished or stopped); with a time-out,
  // false when it ran out first.
  void wait_for_run_end();
  bool wait_for_run_end(std::chrono::milliseconds timeout);

 private:
  bool begin_run(const SavePath& save_path, const JournalContent* resumed);
  void worker_main(GenerationRun& run, int worker_number);
  bool fetch_offer(GenerationRun& run, int worker_number, int n, const std::string& id, int& key_index,
                   XmlDocument& doc);
  bool process_item(GenerationRun& run, int worker_number, int n, int& key_index, XmlDocument& doc,
                    ItemImageDownloader& images);
  // Puts a finished item into the run's journal; false once the run was stopped.
  bool journal_item(GenerationRun& run, int n, const std::string& record,
                    const std::vector<std::pair<std::filesystem::path, uint64_t>>& files);
  // After a resumed run's file stands: pictures of the package that no record names go.
  void remove_unnamed_pictures(GenerationRun& run);
  void finish_run(GenerationRun& run, int worker_number, int n);
  // <name>.html beside the data file: the finished rows, then the rows that stay in the list.
  // The preview page's path, "" when it could not be written (the log says why).
  std::string write_preview(GenerationRun& run, const std::vector<int>& processed_rows);
  void log(GenerationRun& run, const std::string& text);
  // The settings a run uses at this moment: the shell's, or those a resumed run started with.
  LiveSettings settings_now(const GenerationRun& run);
  void reap_finished_runs();
  bool running_locked() const;

  Shell& shell_;
  ItemList& list_;
  const ApiKeyPool key_pool_;
  const GenerationOptions options_;

  mutable std::mutex mutex_;
  std::shared_ptr<GenerationRun> current_;
  std::vector<std::shared_ptr<GenerationRun>> runs_;  // every run whose threads are not joined yet
  bool pause_caption_is_pause_ = true;
};

}  // namespace kestrova
