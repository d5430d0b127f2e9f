#pragma once
// The check of catalogued items: workers re-fetch offer.get for each entry with the key pool's
// rotation (no pictures), compare with the last answer seen and hand the results to one writer
// thread, which records them in the store in batches and only then reports them.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"

namespace kestrova {

class XmlDocument;

inline constexpr int kCheckWorkers = 5;

struct CheckRunOptions {
  std::string gateway_host;
  PageFetcher fetcher;
  int workers = kCheckWorkers;
  // Ctrl-C: the workers take no further item, an item whose answer had not come is not recorded.
  const std::atomic<bool>* interrupted = nullptr;
  // While set, the workers take no further item (a stop still ends the check).
  const std::atomic<bool>* paused = nullptr;
  // A batch is written once it holds this many results or its first result waited this long.
  size_t batch_size = 100;
  std::chrono::milliseconds flush_interval{200};
};

struct CheckTotals {
  int total = 0;  // entries handed in
  int unchanged = 0;
  int changed = 0;
  int gone = 0;
  int not_checked = 0;
  int recorded = 0;          // results the store holds
  bool interrupted = false;  // stopped before every entry was checked
  StoreStatus store;         // the first write that failed; the run stopped there
};

// Called on the writer thread for each result once it is recorded; `entry` is the one checked.
using CheckReport = std::function<void(const CatalogueEntry& entry, const CheckResult& result)>;

// Checks `entries` in their order (the store gives the longest-unchecked first).
CheckTotals run_check(CatalogueStore& store, const std::vector<CatalogueEntry>& entries,
                      const ApiKeyPool& pool, const CheckRunOptions& options, const CheckReport& report = {});

// What one answer says about `entry`: its outcome against the last answer seen. `refused_by_all`:
// every key pair was refused; `transfer` the last exchange (why nothing came).
CheckResult judge_document(const CatalogueEntry& entry, const XmlDocument& doc, bool refused_by_all,
                           const TransferResult& transfer);

// An error answer about the offer itself (its code in the gateway's "offer." family, such as
// offer.NotExist), which no other key pair changes; any other error answer refuses the key pair.
bool is_offer_error(const XmlDocument& doc);

}  // namespace kestrova
