#pragma once
// The listing page crawler: five workers share one CrawlJob's page counter, read each listing page
// once, recognise its layout and append one Item list row per item found.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/shell.h"
#include "base/worker_group.h"
#include "itemlist/address_mode.h"
#include "itemlist/item_list.h"
#include "itemlist/listing_layouts.h"
#include "net/page_fetcher.h"
#include "text/regex_matcher.h"

namespace kestrova {

// One crawl's parameters, fixed when the probe starts it; only the two counters change.
struct CrawlJob {
  AddressMode mode = AddressMode::WholeShop;  // WholeShop or ShopList
  int list_kind = 0;            // 1 scid search, 2 catId search or category, 3 the listing address itself
  std::string list_base;        // kind 1: the scid; kind 2: the category id; kind 3: the whole address
  std::string scheme = "http";  // as the address gave it: "http" or "https"
  std::string shop_host;        // host[:port] of the shop
  int total_pages = 0;          // last page number to fetch
  std::atomic<int> pages_handed_out{0};
  std::atomic<int> pages_finished{0};  // decides which worker writes the completion line
  // Set when kEmptyPagesToStop pages in a row gave no item: no page past them is handed out.
  std::atomic<bool> stopped_early{false};
  std::atomic<bool> completion_told{false};
  std::mutex empty_pages_mutex;
  std::set<int> empty_pages;  // page numbers that gave no item
};

// A real listing has no empty pages before its end: this many in a row (failed ones included) end
// the crawl, so a listing that claims billions of pages is not read until the process is killed.
inline constexpr int kEmptyPagesToStop = 5;

// Where a crawl's results go.
struct CrawlTargets {
  ItemList* list = nullptr;
  Shell* shell = nullptr;
  std::string taobao_detail_host;  // item page addresses of the layouts without one
  PageFetcher fetcher;             // reads the listing pages
};

inline constexpr int kCrawlWorkers = 5;

// The address of listing page `page` (1-based) of a job.
std::string listing_page_address(const CrawlJob& job, int page);

// Atomically takes the next page number, 1..total pages; 0 when every page is handed out or the
// crawl stopped early.
int take_next_page(CrawlJob& job);

// A listing page scanned only up to the pager: the text in front of the first "分页器", or "" when
// the page has no pager. A view into the page, not a copy of it.
std::string_view cut_at_pager(std::string_view page_text);

struct ListingPage {
  std::string layout;         // the last layout tried: "普通", "旺铺", "店铺街" or "新天猫"
  std::vector<ItemRow> rows;  // match order; matches without an id are left out
};

// The four layouts' expressions, compiled once per worker.
class ListingScanner {
 public:
  explicit ListingScanner(std::string taobao_detail_host);
  ListingPage scan(std::string_view cut_text) const;

 private:
  struct Layout {
    const ListingLayout* table;  // name, link kind and group numbers
    PerlRegex items;
    PerlRegex prices;
  };
  std::string taobao_detail_host_;
  std::vector<Layout> layouts_;
};

// Records that `page` gave no item; true when that makes kEmptyPagesToStop in a row for the first
// time (the caller says why the crawl stops).
bool record_empty_page(CrawlJob& job, int page);

// One worker's loop: pages until the job's counter is used up.
void run_crawl_worker(CrawlJob& job, int worker_number, const CrawlTargets& targets);

// Starts the five workers of a job and returns them running. `on_last_worker` (optional) runs once,
// on the worker that ends last.
std::unique_ptr<WorkerGroup> start_crawl_workers(std::shared_ptr<CrawlJob> job, CrawlTargets targets,
                                                 std::function<void()> on_last_worker = {});

}  // namespace kestrova
