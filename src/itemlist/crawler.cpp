#include "itemlist/crawler.h"

#include <climits>
#include <utility>

#include "base/log_time.h"
#include "itemlist/listing_layouts.h"
#include "net/page_fetcher.h"
#include "text/codepage.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

std::string_view group(const std::vector<std::string_view>& groups, size_t number) {
  return number >= 1 && number <= groups.size() ? groups[number - 1] : std::string_view();
}

}  // namespace

std::string listing_page_address(const CrawlJob& job, int page) {
  const std::string n = std::to_string(page);
  if (job.mode == AddressMode::WholeShop)
    return job.scheme + "://" + job.shop_host + "/page/offerlist.htm?&pageNum=" + n;
  switch (job.list_kind) {
    case 1:
      return job.scheme + "://" + job.shop_host + "/search.htm?&search=y&scid=" + job.list_base +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 2:
      return job.scheme + "://" + job.shop_host + "/search.htm?&search=y&catId=" + job.list_base +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 3:
      return job.list_base + "?&pageNum=" + n;
    default:
      return {};
  }
}

int take_next_page(CrawlJob& job) {
  int handed = job.pages_handed_out.load();
  while (handed < job.total_pages && !job.stopped_early.load()) {
    if (job.pages_handed_out.compare_exchange_weak(handed, handed + 1)) return handed + 1;
  }
  return 0;
}

bool record_empty_page(CrawlJob& job, int page) {
  std::lock_guard<std::mutex> lock(job.empty_pages_mutex);
  job.empty_pages.insert(page);
  int run = 1;
  for (int p = page - 1; p >= 1 && job.empty_pages.count(p); --p) ++run;
  for (int p = page; p < INT_MAX && job.empty_pages.count(p + 1); ++p) ++run;
  if (run < kEmptyPagesToStop) return false;
  return !job.stopped_early.exchange(true);
}

std::string_view cut_at_pager(std::string_view page_text) {
  size_t at = page_text.find("分页器");
  return at == std::string_view::npos ? std::string_view() : page_text.substr(0, at);
}

ListingScanner::ListingScanner(std::string taobao_detail_host)
    : taobao_detail_host_(std::move(taobao_detail_host)) {
  for (const ListingLayout& l : kListingLayouts)
    layouts_.push_back(Layout{&l, PerlRegex(l.items), PerlRegex(l.prices)});
}

ListingPage ListingScanner::scan(std::string_view cut_text) const {
  // Rows are built straight from views into the page: the matches are never copied, only the
  // cells the rows keep. Matches without an id hold their place until the prices are in.
  ListingPage page;
  std::vector<ItemRow> rows;
  const Layout* layout = nullptr;
  auto item_address = [&](const std::string& id) {
    return "http://" + taobao_detail_host_ + "/item.htm?id=" + id;
  };
  for (const Layout& l : layouts_) {
    layout = &l;
    if (cut_text.empty()) continue;  // nothing can match; the last layout stands as tried
    const ListingLayout& table = *l.table;
    rows.clear();
    const size_t matches = l.items.for_each_match(cut_text, [&](const std::vector<std::string_view>& m) {
      ItemRow row;
      row.name = std::string(group(m, table.title_group));
      const std::string_view link = group(m, table.link_group);
      switch (table.link) {
        case ListingLink::OfferAddress:
          row.address = std::string(link);
          row.id = text_between(link, "offer/", ".html");
          break;
        case ListingLink::Id:
          row.id = std::string(link);
          row.address = item_address(row.id);
          break;
        case ListingLink::IdBeforeAmpersand:
          row.id = text_before(link, "&");
          row.address = item_address(row.id);
          break;
      }
      rows.push_back(std::move(row));
    });
    if (matches == 0) rows.clear();  // out of memory half way: no half page
    if (!rows.empty()) break;
  }
  const ListingLayout& table = *layout->table;
  page.layout = table.name;
  if (rows.empty()) return page;
  size_t i = 0;
  layout->prices.for_each_match(cut_text, [&](const std::vector<std::string_view>& m) {
    if (i < rows.size()) rows[i].price = std::string(group(m, table.price_group));
    ++i;
  });
  for (ItemRow& row : rows) {
    if (!row.id.empty()) page.rows.push_back(std::move(row));
  }
  return page;
}

void run_crawl_worker(CrawlJob& job, int worker_number, const CrawlTargets& targets) {
  ListingScanner scanner(targets.taobao_detail_host);
  ItemList& list = *targets.list;
  Shell& shell = *targets.shell;
  const std::string worker = std::to_string(worker_number);
  const std::string total = std::to_string(job.total_pages);
  while (int page = take_next_page(job)) {
    // The body goes as soon as it is text, the text as soon as it is scanned: a page in flight
    // costs its body and its text at most, never more copies of either.
    std::string text = page_text_from_bytes(targets.fetcher.fetch(listing_page_address(job, page)));
    const bool arrived = !text.empty();
    log_line(shell, "  线程：" + worker + "  正在读取宝贝列表 第：  " + std::to_string(page) + " /" + total +
                        " 页\r\n");
    std::vector<ItemRow> rows = scanner.scan(cut_at_pager(text)).rows;
    std::string().swap(text);
    const bool empty = rows.empty();
    list.append_rows(std::move(rows));
    int count = list.row_count();
    if (!arrived) {
      // A page that never arrived must not read as a success: its items are missing from the list.
      log_line(shell, "  线程：" + worker + "  读取失败 第：  " + std::to_string(page) + " /" + total +
                          " 页，该页宝贝未能提取，已提取：  " + std::to_string(count) + "  个宝贝\r\n");
    } else {
      log_line(shell,
               "  线程：" + worker + "  读取成功，成功提取了：  " + std::to_string(count) + "  个宝贝\r\n");
    }
    shell.set_count_label(count);
    if (empty && record_empty_page(job, page)) {
      log_line(shell, "  线程：" + worker + "  连续 " + std::to_string(kEmptyPagesToStop) +
                          " 页没有提取到宝贝，列表已到尽头，不再读取后面的页\r\n");
    }
    // Whoever finishes the last outstanding page reports the end, after every page's rows are in.
    const int finished = job.pages_finished.fetch_add(1) + 1;
    const bool last =
        finished == job.total_pages || (job.stopped_early.load() && finished == job.pages_handed_out.load());
    if (last && !job.completion_told.exchange(true)) {
      log_line(shell, "  宝贝下载完成 【共提取了：  " + std::to_string(list.row_count()) + "  个宝贝】\r\n");
    }
  }
}

std::unique_ptr<WorkerGroup> start_crawl_workers(std::shared_ptr<CrawlJob> job, CrawlTargets targets,
                                                 std::function<void()> on_last_worker) {
  // A worker that cannot start leaves its pages to the others through the shared counter.
  auto workers = std::make_unique<WorkerGroup>();
  WorkerGroup::Work last;
  if (on_last_worker) last = [on_last_worker](int) { on_last_worker(); };
  workers->start(
      kCrawlWorkers, [job, targets](int w) { run_crawl_worker(*job, w, targets); }, std::move(last));
  return workers;
}

}  // namespace kestrova
