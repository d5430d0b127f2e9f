/*
 * Runs a check of catalogue entries. Workers take entries through a shared atomic index, fetch
 * each offer with the key pool, judge the answer against the entry's last seen snapshot and hand
 * the result to a ResultWriter. The writer's one thread gathers results into batches and stores
 * each batch with record_checks. Only after a batch is stored does it count the results and pass
 * them to the report callback. A failed write or an interruption makes stop_now true, so workers
 * take no further entry. run_check joins the workers before it closes the writer, so every queued
 * result has been handled before the totals are returned.
 */
#include "catalogue/check_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "api/offer_snapshot.h"
#include "api/xml_document.h"
#include "base/log_time.h"
#include "base/worker_group.h"
#include "catalogue/offer_changes.h"
#include "generate/offer_fetch.h"

namespace kestrova {
namespace {

// index is the entry's position in entries, kept so the report callback gets the entry that was
// checked.
struct Finished {
  size_t index = 0;
  CheckResult result;
};

// The results the workers hand over, and the one thread that records them.
class ResultWriter {
 public:
  ResultWriter(CatalogueStore& store, const std::vector<CatalogueEntry>& entries,
               const CheckRunOptions& options, const CheckReport& report, CheckTotals& totals)
      : store_(store), entries_(entries), options_(options), report_(report), totals_(totals) {
    // The thread starts in the constructor and runs loop() until close() sets closing_ and the
    // queue is empty.
    thread_ = std::thread([this] { loop(); });
  }
  ~ResultWriter() { close(); }

  void add(Finished f) {
    {
      std::lock_guard lock(mutex_);
      // The timer starts when a result lands in an empty queue, so the flush interval counts from
      // the oldest result still waiting.
      if (queue_.empty()) first_waiting_since_ = std::chrono::steady_clock::now();
      queue_.push_back(std::move(f));
    }
    changed_.notify_one();
  }
  // Writes what is left and ends the thread.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_one();
    // The joinable test makes a second close() harmless. run_check calls close() itself, and the
    // destructor calls it again on a thread already joined.
    if (thread_.joinable()) thread_.join();
  }
  bool failed() const { return failed_.load(); }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      // The wait ends on closing, on batch_size waiting results, or when the oldest result has
      // waited flush_interval. With 100 and 200 ms, thirty results arriving over 50 ms are written
      // about 200 ms after the first one.
      changed_.wait_until(lock, first_waiting_since_ + options_.flush_interval, [this] {
        return closing_ || queue_.size() >= options_.batch_size ||
               (!queue_.empty() &&
                std::chrono::steady_clock::now() >= first_waiting_since_ + options_.flush_interval);
      });
      if (queue_.empty()) {
        if (closing_) return;
        // With nothing queued the deadline is moved an hour ahead, so wait_until does not keep
        // waking on a time already past. add() resets the deadline when the next result arrives.
        first_waiting_since_ = std::chrono::steady_clock::now() + std::chrono::hours(1);
        continue;
      }
      std::deque<Finished> batch;
      // The batch is swapped out under the lock and written unlocked, so workers can keep adding
      // results while the store call runs.
      batch.swap(queue_);
      lock.unlock();
      write(batch);
      lock.lock();
    }
  }

  void write(std::deque<Finished>& batch) {
    if (failed_) return;  // what comes after a failed write is not reported as done
    std::vector<CheckResult> results;
    results.reserve(batch.size());
    for (const Finished& f : batch) results.push_back(f.result);
    StoreStatus status = store_.record_checks(results);
    if (!status.ok) {
      // Only the first failure is kept here, because failed_ makes every later write() return
      // before reaching the store.
      totals_.store = status;
      failed_ = true;
      return;
    }
    for (const Finished& f : batch) {
      ++totals_.recorded;
      switch (f.result.outcome) {
        case CheckOutcome::Unchanged:
          ++totals_.unchanged;
          break;
        case CheckOutcome::Changed:
          ++totals_.changed;
          break;
        case CheckOutcome::Gone:
          ++totals_.gone;
          break;
        case CheckOutcome::NotChecked:
          ++totals_.not_checked;
          break;
      }
      // The report is made only after record_checks succeeded for the whole batch, and always on
      // this thread.
      if (report_) report_(entries_[f.index], f.result);
    }
  }

  CatalogueStore& store_;
  // These are references to run_check's arguments and locals, which stay alive until close() has
  // joined the thread.
  const std::vector<CatalogueEntry>& entries_;
  const CheckRunOptions& options_;
  const CheckReport& report_;
  CheckTotals& totals_;  // written by this thread only until close() returns

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Finished> queue_;
  std::chrono::steady_clock::time_point first_waiting_since_ = std::chrono::steady_clock::now();
  bool closing_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// No checked_at and no seen snapshot are set here; run_check stamps the time afterwards. Without
// seen, record_checks keeps the previous seen snapshot.
CheckResult not_checked(const CatalogueEntry& entry, std::string reason) {
  CheckResult r;
  r.offer_id = entry.offer_id;
  r.outcome = CheckOutcome::NotChecked;
  r.reason = std::move(reason);
  return r;
}

}  // namespace

bool is_offer_error(const XmlDocument& doc) {
  // Both parts must hold: a message must be present and the code must start with "offer.". An
  // "offer." code with an empty message does not count.
  return !doc.get_text("@1/msg").empty() && doc.get_text("@1/code").rfind("offer.", 0) == 0;
}

CheckResult judge_document(const CatalogueEntry& entry, const XmlDocument& doc, bool refused_by_all,
                           const TransferResult& transfer) {
  const std::string msg = doc.get_text("@1/msg");
  // The order of these tests decides the outcome. Refusal by every key pair comes first, then an
  // offer error (gone), then any other message, an oversized answer, a network failure and an
  // answer with no offer. Only an answer that passes all of them is compared.
  if (refused_by_all) return not_checked(entry, "refused by every key pair: " + msg);
  if (is_offer_error(doc)) return judge_missing(entry.last_seen, msg);
  if (!msg.empty()) return not_checked(entry, "refused: " + msg);
  if (doc.refused_for_size()) return not_checked(entry, "answer too large");
  if (!transfer.ok()) return not_checked(entry, "network: " + transfer.detail);
  // An answer holding no offer is counted as not checked rather than compared, so an empty reply
  // cannot make the offer look changed.
  if (doc.child_count(kOfferPath.substr(0, kOfferPath.size() - 1)) == 0)
    return not_checked(entry, "no offer in the answer");
  OfferSnapshot now = read_offer_snapshot(doc);
  // An answer without an offer ID takes the entry's ID, so the snapshot stored as seen names the
  // offer that was checked.
  if (now.offer_id.empty()) now.offer_id = entry.offer_id;
  return judge_answer(entry.last_seen, std::move(now));
}

CheckTotals run_check(CatalogueStore& store, const std::vector<CatalogueEntry>& entries,
                      const ApiKeyPool& pool, const CheckRunOptions& options, const CheckReport& report) {
  CheckTotals totals;
  // total counts every entry handed in, even when the run stops early or no key pairs are given.
  totals.total = static_cast<int>(entries.size());
  if (entries.empty()) return totals;
  if (pool.empty()) {
    // With no key pairs nothing can be fetched. The reason goes into totals.store, nothing is
    // recorded and interrupted stays false.
    totals.store = {false, "no key pairs"};
    return totals;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped_early{false};
  // The writer is built before any worker starts and closed only after every worker has joined, so
  // no add() can come after close().
  ResultWriter writer(store, entries, options, report, totals);
  auto stop_now = [&] { return (options.interrupted && options.interrupted->load()) || writer.failed(); };
  WorkerGroup workers;
  // The worker count is held to between 1 and 64: 0 runs one worker and 100 runs 64.
  workers.start(std::clamp(options.workers, 1, 64), [&](int) {
    XmlDocument doc;
    // key_index is declared once per worker, outside the item loop, so whatever
    // fetch_offer_with_keys leaves in it carries over to that worker's next item.
    int key_index = 0;
    OfferFetchSteps steps;
    steps.checkpoint = [&] { return !stop_now(); };
    // An error answer that is not about the offer counts as a refusal of the key pair. An offer
    // error does not, since no other key pair would change it.
    steps.refused = [](const XmlDocument& d) { return !d.get_text("@1/msg").empty() && !is_offer_error(d); };
    for (;;) {
      // While paused, the worker polls every 50 ms, and a stop still ends the wait.
      while (options.paused && options.paused->load() && !stop_now())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (stop_now()) {
        stopped_early = true;
        return;
      }
      // fetch_add hands each index to exactly one worker; a worker that draws an index past the
      // end returns.
      const size_t i = next.fetch_add(1);
      if (i >= entries.size()) return;
      const CatalogueEntry& entry = entries[i];
      const OfferFetchResult fetched = fetch_offer_with_keys(options.fetcher, options.gateway_host, pool,
                                                             entry.offer_id, key_index, doc, steps);
      // An answer that never came because of Ctrl-C is no finding: the item stays unchecked.
      if (fetched.stopped || fetched.transfer.outcome == TransferOutcome::Interrupted || stop_now()) {
        // The entry is dropped without a result, so the store keeps its previous check.
        stopped_early = true;
        return;
      }
      CheckResult result = judge_document(entry, doc, fetched.all_refused, fetched.transfer);
      // Each result is stamped when it is judged, not when its batch is written.
      result.checked_at = local_time_text_now();
      writer.add({i, std::move(result)});
    }
  });
  workers.join();
  writer.close();
  // A failed write also stops the workers early, but that is reported through totals.store rather
  // than as interrupted.
  totals.interrupted = stopped_early.load() && !writer.failed();
  return totals;
}

}  // namespace kestrova
