#pragma once
// "添加到列表": reads a single item page at once, or probes a shop or list address and starts a
// crawl of all its listing pages (five workers, not waited for). Every outcome goes to the
// Operation log. The fetch of the first page is a plain blocking call on the caller's thread.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/server_settings.h"
#include "base/shell.h"
#include "itemlist/address_mode.h"
#include "itemlist/crawler.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"

namespace kestrova {

// What a list address names: its list kind (0 none) and list base ("" when not recognised).
struct ListAddress {
  int list_kind = 0;
  std::string list_base;
};
ListAddress classify_list_address(std::string_view address);

// The numeric value of a pages text: leading blanks skipped, the leading number read, 0 without one.
double leading_number(std::string_view text);

class Harvester {
 public:
  // `list` and `shell` must outlive the Harvester; its destructor waits for running crawls.
  // `fetcher` reads the first page here and every listing page of the crawls.
  Harvester(ItemList& list, Shell& shell, ServerSettings settings, PageFetcher fetcher);
  ~Harvester();
  Harvester(const Harvester&) = delete;
  Harvester& operator=(const Harvester&) = delete;

  // With AddressMode::None nothing happens.
  void add_to_list(AddressMode mode, std::string_view box_text);

  // Blocks until every crawl started so far has ended (console front end, tests).
  void wait_for_crawls();
  int crawls_started() const;
  int active_crawls() const;

 private:
  // The first page as text; false (a network failure logged, or an interrupt) when no answer came.
  bool fetch_first_page(std::string_view address, std::string& page);
  void add_single_item(std::string_view box_text);
  void add_shop(std::string_view box_text);
  void add_list(std::string_view box_text);
  void probe_and_crawl(const std::string& page, std::string_view fallback_left,
                       std::string_view fallback_right, std::shared_ptr<CrawlJob> job);
  void log(const std::string& text);
  void reap_finished_crawls();

  struct Crawl {
    std::shared_ptr<CrawlJob> job;
    std::unique_ptr<WorkerGroup> workers;
  };

  ItemList& list_;
  Shell& shell_;
  const ServerSettings settings_;
  mutable std::mutex mutex_;  // crawls_
  const PageFetcher fetcher_;
  std::vector<Crawl> crawls_;
  std::atomic<int> crawls_started_{0};
  std::shared_ptr<std::atomic<int>> active_crawls_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kestrova
