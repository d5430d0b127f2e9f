#include "generate/generation_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "api/xml_document.h"
#include "base/atomic_file.h"
#include "base/log_time.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "base/worker_group.h"
#include "generate/data_file.h"
#include "generate/description_cleanup.h"
#include "generate/image_naming.h"
#include "generate/item_images.h"
#include "generate/item_record.h"
#include "generate/offer_fetch.h"
#include "generate/package_preview.h"
#include "generate/record_rules.h"
#include "generate/run_journal.h"
#include "itemlist/item_list.h"

namespace kestrova {

// One item's record, kept apart from the others until the file is written.
struct FinishedRecord {
  int row = 0;       // the item's row index in the Item list as the run started; -1 when it was
                     // finished before a resume and is no longer in the list
  std::string text;  // the laid-out record, quotes still held as the placeholder
  PreviewRow preview;
  std::vector<std::string> picture_names;  // file names of its main pictures
  PackageItem item;
};

class GenerationRun {
 public:
  int total = 0;
  std::atomic<int> next_item{0};
  int failures = 0;  // set by the finisher

  std::mutex records_mutex;
  std::vector<FinishedRecord> records;         // in the order the workers finished them
  std::map<int, std::string> failure_reasons;  // by row index: why an item gave no record
  // A resumed run: the items its journal had finished, and the rows it set out with.
  std::vector<FinishedRecord> resumed_records;
  int resumed_total = 0;
  bool resumed = false;

  // Each finished item is on disk here before it counts; the file goes once the data file stands
  // or the run is stopped. Closed (and the run carries on without) when it cannot be written.
  std::mutex journal_mutex;
  RunJournalWriter journal;
  std::filesystem::path journal_path;

  // Taken when the run starts, so every row of the file has one layout.
  OutputKind output_kind = OutputKind::TaobaoAssistant;
  // A resumed run goes on with every setting it started with, whatever the front end shows now,
  // so it gives the package the interrupted run would have given.
  std::optional<LiveSettings> started_with;
  // The rules every item of the run goes through, whatever is saved while it runs.
  ExportRules rules;
  SavePath save_path;
  std::filesystem::path main_image_folder;

  WorkerGroup workers;
  // The last item each worker processed, by worker number; the finisher names its own.
  std::array<int, kGenerationWorkers + 1> last_items{};

  // Held around every visible effect of a worker (log line, record, row selection) together with
  // its stop check, so once stop_run returns the run changes nothing more.
  std::mutex effects_mutex;

  // Pause and stop requests; `finishing` once the last worker took over (a stop comes too late).
  std::mutex control_mutex;
  std::condition_variable control_changed;
  bool pause_requested = false;
  bool stop_requested = false;
  bool finishing = false;

  // Waits while paused; false once the run was stopped.
  bool checkpoint();
  bool stopped();
};

bool GenerationRun::checkpoint() {
  std::unique_lock lock(control_mutex);
  control_changed.wait(lock, [this] { return !pause_requested || stop_requested; });
  return !stop_requested;
}

bool GenerationRun::stopped() {
  std::lock_guard lock(control_mutex);
  return stop_requested;
}

namespace {

// Creates the main-image folder (one that exists is fine); the reason when there is none after.
std::string make_main_image_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  try {
    std::filesystem::create_directories(folder, ec);
  } catch (const std::bad_alloc&) {
    return system_error_text(ENOMEM);
  }
  std::error_code status_ec;
  if (std::filesystem::is_directory(folder, status_ec)) return {};
  const auto link = std::filesystem::symlink_status(folder, status_ec);
  if (std::filesystem::is_symlink(link)) {
    // A link that leads nowhere (a loop, a missing target) says so; one to a file is a file.
    if (!std::filesystem::exists(std::filesystem::status(folder, status_ec)) && status_ec)
      return system_error_text(status_ec.value());
  }
  if (std::filesystem::exists(link)) return kNotAFolderReason;
  return system_error_text(ec ? ec.value() : ENOTDIR);
}

}  // namespace

GenerationDriver::GenerationDriver(Shell& shell, ItemList& list, ApiKeyPool key_pool,
                                   GenerationOptions options)
    : shell_(shell), list_(list), key_pool_(std::move(key_pool)), options_(std::move(options)) {}

GenerationDriver::~GenerationDriver() {
  std::vector<std::shared_ptr<GenerationRun>> runs;
  {
    std::lock_guard lock(mutex_);
    runs = runs_;
    runs_.clear();
  }
  for (auto& run : runs) {
    {
      std::lock_guard effects(run->effects_mutex);
      std::lock_guard lock(run->control_mutex);
      // A run that is writing its file is let finish; any other one is stopped quietly.
      if (!run->finishing) run->stop_requested = true;
      run->pause_requested = false;
    }
    run->control_changed.notify_all();
  }
  for (auto& run : runs) run->workers.join();
}

void GenerationDriver::log(GenerationRun& run, const std::string& text) {
  std::lock_guard effects(run.effects_mutex);
  if (run.stopped()) return;
  log_line(shell_, text);
}

LiveSettings GenerationDriver::settings_now(const GenerationRun& run) {
  return run.started_with ? *run.started_with : shell_.live_settings();
}

void GenerationDriver::reap_finished_runs() {
  // Called with mutex_ held; joins threads whose run has ended (they are past their last step).
  for (auto it = runs_.begin(); it != runs_.end();) {
    if ((*it)->workers.ended() && *it != current_) {
      (*it)->workers.join();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

bool GenerationDriver::start_run(const SavePath& save_path) { return begin_run(save_path, nullptr); }

bool GenerationDriver::resume_run(const SavePath& save_path, const JournalContent& journal) {
  return begin_run(save_path, &journal);
}

bool GenerationDriver::begin_run(const SavePath& save_path, const JournalContent* resumed) {
  std::lock_guard lock(mutex_);
  if (running_locked()) return false;
  // A resumed run whose items were all finished still has its file to write.
  if (list_.row_count() == 0 && !resumed) return false;
  if (save_path.save_path.empty()) {
    shell_.show_message(kBadSavePathMessage);
    return false;
  }
  if (list_.row_count() > kMaxRunRows) {
    shell_.show_message(kTooManyRowsMessage);
    return false;
  }
  if (key_pool_.empty()) {
    shell_.show_message(kKeyPoolFailedMessage);
    return false;
  }
  // Before the list changes: a run that cannot hold its images does not start.
  const std::filesystem::path main_image_folder =
      platform::path_from_utf8(save_path.output_folder + save_path.package_base_name);
  const std::string folder_error = make_main_image_folder(main_image_folder);
  if (!folder_error.empty()) {
    shell_.show_message(std::string(kImageFolderFailedMessage) + main_image_folder.string() + "（" +
                        folder_error + "）");
    return false;
  }
  for (int i = list_.row_count() - 1; i >= 0; --i) {
    if (list_.row(i).id.empty()) list_.remove_row(i);
  }
  const int total = list_.row_count();
  log_line(shell_, "  去除空ID宝贝【实际宝贝数量为" + std::to_string(total) + "  个宝贝】\r\n");
  shell_.set_count_label(total);

  auto run = std::make_shared<GenerationRun>();
  run->total = total;
  const LiveSettings live = shell_.live_settings();
  if (resumed) run->started_with = resumed->header.settings;
  run->rules = resumed ? resumed->header.settings.rules : live.rules;
  run->output_kind = resumed ? resumed->header.settings.output_kind : live.output_kind;
  run->save_path = save_path;
  // An existing folder is kept as it is: a resumed run's finished items have their images there.
  run->main_image_folder = main_image_folder;

  run->journal_path = journal_path_for(platform::path_from_utf8(save_path.save_path));
  std::string journal_error;
  if (resumed) {
    run->resumed = true;
    run->resumed_total = static_cast<int>(resumed->header.rows.size());
    for (const JournalEntry& entry : resumed->entries) {
      PreviewRow done{entry.row.id, entry.row.name, entry.row.price, "", {}, {}, "（上次运行中已完成）"};
      std::vector<std::string> names;
      for (const JournalImage& image : entry.images)
        names.push_back(platform::path_from_utf8(image.file).filename().string());
      PackageItem item;
      item.snapshot.offer_id = entry.row.id;
      item.snapshot.title = entry.row.name;
      item.values_known = false;
      item.source_address = entry.row.address;
      run->resumed_records.push_back({-1, entry.record, std::move(done), std::move(names), std::move(item)});
    }
    log_line(shell_, "  继续上次未完成的生成【已完成 " + std::to_string(resumed->entries.size()) + " / 共 " +
                         std::to_string(run->resumed_total) + " 个宝贝】\r\n");
    if (!options_.no_journal) journal_error = run->journal.reopen(run->journal_path, resumed->valid_bytes);
  } else if (!options_.no_journal) {
    JournalHeader header;
    header.rows = list_.rows();
    header.save_path = save_path.save_path;
    header.settings = live;
    header.list_file = options_.list_file;
    journal_error = run->journal.create(run->journal_path, header);
  }
  if (!journal_error.empty()) log_line(shell_, kJournalFailedLine + journal_error + "\r\n");

  reap_finished_runs();
  current_ = run;
  runs_.push_back(run);
  // Running before the workers start: an empty run may finish (and go idle) at once.
  shell_.set_run_state(RunState::Running);
  // The driver holds the run until its workers are joined.
  GenerationRun* r = run.get();
  r->workers.start(
      kGenerationWorkers, [this, r](int w) { worker_main(*r, w); },
      [this, r](int w) {
        bool finish = false;
        {
          std::lock_guard lock(r->control_mutex);
          if (!r->stop_requested) finish = r->finishing = true;
        }
        if (finish) finish_run(*r, w, r->last_items[static_cast<size_t>(w)]);
      });
  return true;
}

void GenerationDriver::pause_or_continue() {
  std::shared_ptr<GenerationRun> run;
  bool pause;
  {
    std::lock_guard lock(mutex_);
    run = current_;
    pause = pause_caption_is_pause_;
    pause_caption_is_pause_ = !pause_caption_is_pause_;
  }
  if (!run) return;
  {
    std::lock_guard lock(run->control_mutex);
    if (run->stop_requested) return;
    run->pause_requested = pause;
  }
  run->control_changed.notify_all();
}

std::string GenerationDriver::pause_caption() const {
  std::lock_guard lock(mutex_);
  return pause_caption_is_pause_ ? "暂停" : "继续";
}

void GenerationDriver::stop_run() {
  std::shared_ptr<GenerationRun> run;
  {
    std::lock_guard lock(mutex_);
    run = current_;
  }
  if (!run) return;
  {
    std::lock_guard effects(run->effects_mutex);
    std::lock_guard lock(run->control_mutex);
    if (run->stop_requested || run->finishing || run->workers.ended()) return;
    run->stop_requested = true;
    run->pause_requested = false;
  }
  run->control_changed.notify_all();
  {
    // No worker appends after the stop; one in the middle of an append is waited for.
    std::lock_guard journal(run->journal_mutex);
    if (run->journal.is_open()) {
      run->journal.close();
      remove_run_journal(run->journal_path);
    }
  }
  shell_.set_run_state(RunState::Stopped);
}

bool GenerationDriver::running() const {
  std::lock_guard lock(mutex_);
  return running_locked();
}

bool GenerationDriver::running_locked() const {
  auto run = current_;
  if (!run) return false;
  if (run->workers.ended()) return false;
  std::lock_guard lock(run->control_mutex);
  return !run->stop_requested;
}

void GenerationDriver::wait_for_run_end() {
  std::shared_ptr<GenerationRun> run;
  {
    std::lock_guard lock(mutex_);
    run = current_;
  }
  if (run) run->workers.wait();
}

bool GenerationDriver::wait_for_run_end(std::chrono::milliseconds timeout) {
  std::shared_ptr<GenerationRun> run;
  {
    std::lock_guard lock(mutex_);
    run = current_;
  }
  return !run || run->workers.wait_for(timeout);
}

void GenerationDriver::worker_main(GenerationRun& run, int worker_number) {
  XmlDocument doc;
  ItemImageDownloader images;
  int key_index = 0;
  int last_item = 0;
  for (;;) {
    if (!run.checkpoint()) break;
    int n = run.next_item.fetch_add(1) + 1;
    if (n > run.total) break;
    if (!process_item(run, worker_number, n, key_index, doc, images)) break;
    last_item = n;
  }
  run.last_items[static_cast<size_t>(worker_number)] = last_item;
}

bool GenerationDriver::fetch_offer(GenerationRun& run, int worker_number, int n, const std::string& id,
                                   int& key_index, XmlDocument& doc) {
  const std::string head = "线程：" + std::to_string(worker_number) + "  第" + std::to_string(n);
  OfferFetchSteps steps;
  steps.checkpoint = [&run] { return run.checkpoint(); };
  // An empty document fails the item; the line says it was the answer's size, not the network.
  steps.on_too_large = [&] {
    log(run,
        head + "个宝贝 数据节点过多（超过 " + std::to_string(kMaxXmlElements) + " 个），已放弃该宝贝\r\n");
  };
  steps.on_retry = [&] { log(run, head + "个宝贝下载失败！正在重试！\r\n"); };
  steps.on_all_refused = [&] {
    log(run, head + "个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n");
  };
  return !fetch_offer_with_keys(options_.fetcher, options_.gateway_host, key_pool_, id, key_index, doc, steps)
              .stopped;
}

bool GenerationDriver::process_item(GenerationRun& run, int worker_number, int n, int& key_index,
                                    XmlDocument& doc, ItemImageDownloader& images) {
  const std::string id = list_.row(n - 1).id;
  const std::string name = list_.row(n - 1).name;
  const std::string w = "线程：" + std::to_string(worker_number);
  const std::string of_total = std::to_string(n) + "/" + std::to_string(run.total);

  log(run, w + "  开始下载 第：" + of_total + " 个宝贝:" + name + "\r\n");
  if (!fetch_offer(run, worker_number, n, id, key_index, doc)) return false;
  log(run, w + "  开始获取 第：" + of_total + " 个宝贝   基本信息！\r\n");
  // Before the record reader uses the answer up. The item is filed under the ID it was asked by.
  PackageItem copied{read_offer_snapshot(doc), true, list_.row(n - 1).address, {}};
  copied.snapshot.offer_id = id;
  ItemRecord record = read_basic_fields(doc, run.output_kind, id);
  log(run, w + "  获取成功 第：" + of_total + " 个宝贝   基本信息！\r\n");
  log(run, w + "  开始获取 第：" + of_total + "  个宝贝   描述信息！\r\n");
  record.details = clean_description(doc.get_text(std::string(kOfferPath) + "details"));
  log(run, w + "  成功获取 第：" + of_total + "  个宝贝   描述信息！\r\n");
  const LiveSettings live = settings_now(run);
  const RecordRulesOutcome ruled = apply_record_rules(record, run.output_kind, run.rules);
  copied.price_written = run.output_kind == OutputKind::TaobaoAssistant ? record.price : record.price_ranges;
  if (const std::string lines = record_rules_log(ruled, id, run.rules); !lines.empty()) log(run, lines);

  std::vector<std::pair<std::filesystem::path, uint64_t>> files_written;
  ItemImageContext item;
  item.files_written = &files_written;
  item.worker = worker_number;
  item.item_number = n;
  item.total = run.total;
  item.title = record.subject;
  item.id = id;
  item.main_image_folder = run.main_image_folder;
  item.output_kind = run.output_kind;
  item.image_timeout_seconds =
      options_.image_timeout_seconds > 0
          ? options_.image_timeout_seconds
          : std::min(options_.fetcher.default_timeout_seconds(), kDefaultImageTimeoutSeconds);
  RunHooks hooks;
  hooks.checkpoint = [&run] { return run.checkpoint(); };
  hooks.log = [this, &run](const std::string& text) { log(run, text); };
  hooks.stopped = [&run] { return run.stopped(); };

  item.image_parallel = std::clamp(live.image_parallel, 1, kMaxImageParallel);
  auto settings = [this, &run] {
    LiveSettings now = settings_now(run);
    return DescriptionImageSettings{now.taobao_only, now.failed_image_handling};
  };
  ItemDownloads downloads(item.image_timeout_seconds, hooks, options_.max_image_bytes);
  images.prefetch(downloads, doc, live.download_description_images ? &record.details : nullptr, item,
                  DescriptionImageSettings{live.taobao_only, live.failed_image_handling});
  ImageStep step = ImageStep::Done;
  if (live.download_description_images)
    step = images.download_description_images(record.details, item, settings, downloads, hooks);
  if (step == ImageStep::Done)
    step = images.download_main_images(doc, item, downloads, hooks, record.picture);
  if (step == ImageStep::Stopped) return false;

  // An item missing an image file adds no record: its row stays for another run.
  if (record.subject.empty() || step != ImageStep::Done) {
    std::string reason;
    if (record.subject.empty()) {
      const std::string msg = doc.get_text("@1/msg");
      reason = msg.empty() ? "接口没有返回宝贝信息（无标题）" : "接口返回错误：" + msg;
    } else {
      reason = "图片文件写入失败";
    }
    std::lock_guard lock(run.records_mutex);
    run.failure_reasons[n - 1] = reason;
  }
  if (!record.subject.empty() && step == ImageStep::Done) {
    std::string row = lay_out_record(record, run.output_kind);
    if (!journal_item(run, n, row, files_written)) return false;
    std::vector<std::filesystem::path> pictures;
    std::vector<std::string> picture_names;
    for (const auto& [file, size] : files_written)
      if (file.extension() == std::string(".") + main_image_extension(run.output_kind)) {
        pictures.push_back(file);
        picture_names.push_back(file.filename().string());
      }
    PreviewRow preview =
        preview_row_of(record, run.output_kind, ruled, pictures, run.save_path.output_folder);
    std::lock_guard effects(run.effects_mutex);
    if (run.stopped()) return false;
    {
      std::lock_guard lock(run.records_mutex);
      run.records.push_back(FinishedRecord{n - 1, std::move(row), std::move(preview),
                                           std::move(picture_names), std::move(copied)});
    }
    list_.select_row(n - 1);
  }
  log(run, " " + w + " 第：" + of_total + " 个宝贝 下载完成！\r\n");
  return true;
}

bool GenerationDriver::journal_item(GenerationRun& run, int n, const std::string& record,
                                    const std::vector<std::pair<std::filesystem::path, uint64_t>>& files) {
  if (options_.no_journal) return !run.stopped();
  // The images are not flushed one by one (that would cost more than the rest of the journal):
  // the entry names them with their sizes, and a reader leaves out an entry whose images did not
  // survive.
  JournalEntry entry;
  entry.row = list_.row(n - 1);
  entry.record = record;
  const std::filesystem::path base = platform::path_from_utf8(run.save_path.output_folder);
  for (const auto& [file, size] : files)
    entry.images.push_back({file.lexically_relative(base).generic_string(), size});
  std::lock_guard journal(run.journal_mutex);
  if (run.stopped()) return false;
  if (!run.journal.is_open()) return true;
  const std::string error = run.journal.append(entry);
  if (!error.empty()) {
    run.journal.close();
    log(run, kJournalFailedLine + run.journal_path.string() + "：" + error + "\r\n");
  }
  return true;
}

std::string GenerationDriver::write_preview(GenerationRun& run, const std::vector<int>& processed_rows) {
  std::vector<PreviewRow> rows;
  for (const FinishedRecord& record : run.records) rows.push_back(record.preview);
  std::vector<PreviewFailure> failures;
  std::vector<char> done(static_cast<size_t>(list_.row_count()), 0);
  for (int r : processed_rows)
    if (r >= 0 && r < static_cast<int>(done.size())) done[static_cast<size_t>(r)] = 1;
  for (size_t r = 0; r < done.size(); ++r) {
    if (done[r]) continue;
    const ItemRow row = list_.row(static_cast<int>(r));
    const auto reason = run.failure_reasons.find(static_cast<int>(r));
    failures.push_back({row.id, row.name,
                        (reason != run.failure_reasons.end() ? reason->second : std::string("没有下载完成")) +
                            "，宝贝已保留在列表中"});
  }
  // As UTF-8 text for the log and the Completion window; through path_from_utf8 for the file.
  std::string page_text = run.save_path.save_path;
  const size_t name = page_text.find_last_of("/\\") + 1;  // npos + 1 is 0
  if (const size_t dot = page_text.rfind('.'); dot != std::string::npos && dot > name) page_text.erase(dot);
  page_text += ".html";
  const std::filesystem::path page = platform::path_from_utf8(page_text);
  const WriteResult written =
      write_file_atomically(page, preview_page(run.save_path.package_base_name, rows, failures));
  log_line(shell_, written.ok ? "  预览：" + page_text + "\r\n"
                              : "  预览写入失败：" + page_text + "：" + written.error + "\r\n");
  return written.ok ? page_text : std::string();
}

void GenerationDriver::remove_unnamed_pictures(GenerationRun& run) {
  // The items in flight when the last run was cut off left pictures that no record names; the
  // package's own picture type only, so nothing else in the folder is touched.
  std::vector<std::string> named;
  for (const FinishedRecord& record : run.records)
    named.insert(named.end(), record.picture_names.begin(), record.picture_names.end());
  std::sort(named.begin(), named.end());
  const std::string extension = std::string(".") + main_image_extension(run.output_kind);
  int removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(run.main_image_folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::filesystem::path& file = it->path();
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || file.extension() != extension) continue;
    if (std::binary_search(named.begin(), named.end(), file.filename().string())) continue;
    std::error_code remove_ec;
    if (std::filesystem::remove(file, remove_ec)) ++removed;
  }
  if (removed > 0)
    log_line(shell_, "  已删除上次中断时未完成宝贝的图片 " + std::to_string(removed) + " 张\r\n");
}

void GenerationDriver::finish_run(GenerationRun& run, int worker_number, int n) {
  // Every other worker has left its loop; the records are ours alone now. A resumed run's file
  // holds the items finished before it too, first.
  if (!run.resumed_records.empty()) {
    run.records.insert(run.records.begin(), std::make_move_iterator(run.resumed_records.begin()),
                       std::make_move_iterator(run.resumed_records.end()));
    run.resumed_records.clear();
  }
  const int total = std::max(run.total, run.resumed_total);
  const int records_written = static_cast<int>(run.records.size());
  run.failures = total - records_written;
  const std::string of_total = std::to_string(n) + "/" + std::to_string(run.total);

  LiveSettings live = settings_now(run);
  bool any_link = false;
  for (const FinishedRecord& record : run.records)
    any_link = any_link || record.text.find("href") != std::string::npos;
  const bool links_due = live.hyperlink_handling != HyperlinkHandling::Leave && any_link;
  if (links_due) log_line(shell_, "  根据设置，正在进行描述超链接处理……\r\n");
  // Record by record: an anchor one description leaves open must not swallow the records after it.
  std::string records;
  std::vector<int> processed_rows;
  for (FinishedRecord& record : run.records) {
    process_hyperlinks(record.text, live.hyperlink_handling, live.replacement_link);
    records += record.text;
    if (record.row >= 0) processed_rows.push_back(record.row);
  }
  if (links_due) log_line(shell_, "  描述超链接处理完毕\r\n");

  log_line(shell_, " 线程：" + std::to_string(worker_number) + " 第：" + of_total +
                       " 个宝贝 下载完成！成功： " + std::to_string(records_written) + " 失败：" +
                       std::to_string(run.failures) + " 正在写文件...\r\n");

  DataFileResult written =
      write_data_file(records, run.output_kind, platform::path_from_utf8(run.save_path.save_path));
  CompletionReport report;
  report.total = total;
  report.written = records_written;
  report.failures = run.failures;
  report.save_path = run.save_path.save_path;
  if (written.ok) {
    log_line(shell_, " 文件写成功！\r\n");
    if (options_.package_written) {
      WrittenPackage package{run.save_path.save_path, run.output_kind, local_time_text_now(), {}};
      for (FinishedRecord& record : run.records) package.items.push_back(std::move(record.item));
      options_.package_written(package);
    }
    {
      std::lock_guard journal(run.journal_mutex);
      run.journal.close();
    }
    if (!options_.keep_journal_after_write) remove_run_journal(run.journal_path);
    report.preview_path = write_preview(run, processed_rows);
    if (run.resumed) remove_unnamed_pictures(run);
    // Exactly the rows that produced a record go; failed ones stay for another run.
    list_.set_selected_rows(std::move(processed_rows));
    list_.delete_selected();
  } else {
    log_line(shell_,
             " 文件写入失败！" + run.save_path.save_path + "：" + written.error + "  宝贝已保留在列表中\r\n");
    list_.set_selected_rows({});  // a later "删除" must not take the unsaved items away
    report.file_written = false;
    report.error = written.error;
  }
  shell_.set_count_label(list_.row_count());
  shell_.trigger_completion(report);
  shell_.set_run_state(RunState::Idle);
}

}  // namespace kestrova
