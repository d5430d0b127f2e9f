#include "itemlist/crawler.h"

#include <utility>

#include "base/log_time.h"
#include "itemlist/listing_layouts.h"
#include "net/page_fetcher.h"
#include "text/codepage.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

const std::string& group(const RegexMatch& m, size_t number) {
  static const std::string empty;
  return number >= 1 && number <= m.groups.size() ? m.groups[number - 1] : empty;
}

void log_line(Shell& shell, const std::string& text) { shell.append_log(log_time_stamp_now() + text); }

}  // namespace

std::string listing_page_address(const CrawlJob& job, int page) {
  const std::string n = std::to_string(page);
  if (job.mode == AddressMode::WholeShop)
    return "http://" + job.shop_host + "/page/offerlist.htm?&pageNum=" + n;
  switch (job.list_kind) {
    case 1:
      return "http://" + job.shop_host + "/search.htm?&search=y&scid=" + job.list_base +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 2:
      return "http://" + job.shop_host + "/search.htm?&search=y&catId=" + job.list_base +
             "&viewType=grid&orderType=_hotsell&pageNum=" + n;
    case 3:
      return job.list_base + "?&pageNum=" + n;
    default:
      return {};
  }
}

int take_next_page(CrawlJob& job) {
  int handed = job.pages_handed_out.load();
  while (handed < job.total_pages) {
    if (job.pages_handed_out.compare_exchange_weak(handed, handed + 1)) return handed + 1;
  }
  return 0;
}

std::string cut_at_pager(std::string_view page_text) {
  size_t at = page_text.find("分页器");
  return at == std::string_view::npos ? std::string() : std::string(page_text.substr(0, at));
}

ListingScanner::ListingScanner(std::string taobao_detail_host)
    : taobao_detail_host_(std::move(taobao_detail_host)) {
  for (const ListingLayout& l : kListingLayouts)
    layouts_.push_back(Layout{&l, PerlRegex(l.items), PerlRegex(l.prices)});
}

ListingPage ListingScanner::scan(std::string_view cut_text) const {
  ListingPage page;
  std::vector<RegexMatch> items;
  const Layout* layout = nullptr;
  for (const Layout& l : layouts_) {
    layout = &l;
    if (cut_text.empty()) continue;  // nothing can match; the last layout stands as tried
    items = l.items.find_all(cut_text);
    if (!items.empty()) break;
  }
  const ListingLayout& table = *layout->table;
  page.layout = table.name;
  if (items.empty()) return page;
  std::vector<RegexMatch> prices = layout->prices.find_all(cut_text);
  auto item_address = [&](const std::string& id) {
    return "http://" + taobao_detail_host_ + "/item.htm?id=" + id;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const RegexMatch& m = items[i];
    ItemRow row;
    row.name = group(m, table.title_group);
    const std::string& link = group(m, table.link_group);
    switch (table.link) {
      case ListingLink::OfferAddress:
        row.address = link;
        row.id = text_between(link, "offer/", ".html");
        break;
      case ListingLink::Id:
        row.id = link;
        row.address = item_address(row.id);
        break;
      case ListingLink::IdBeforeAmpersand:
        row.id = text_before(link, "&");
        row.address = item_address(row.id);
        break;
    }
    if (i < prices.size()) row.price = group(prices[i], table.price_group);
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
    std::string text = page_text_from_bytes(targets.fetcher.fetch(listing_page_address(job, page)));
    log_line(shell, "  线程：" + worker + "  正在读取宝贝列表 第：  " + std::to_string(page) + " /" + total +
                        " 页\r\n");
    list.append_rows(scanner.scan(cut_at_pager(text)).rows);
    int count = list.row_count();
    if (text.empty()) {
      // A page that never arrived must not read as a success: its items are missing from the list.
      log_line(shell, "  线程：" + worker + "  读取失败 第：  " + std::to_string(page) + " /" + total +
                          " 页，该页宝贝未能提取，已提取：  " + std::to_string(count) + "  个宝贝\r\n");
    } else {
      log_line(shell,
               "  线程：" + worker + "  读取成功，成功提取了：  " + std::to_string(count) + "  个宝贝\r\n");
    }
    shell.set_count_label(count);
    // Whoever finishes the last outstanding page reports the end, after every page's rows are in.
    if (job.pages_finished.fetch_add(1) + 1 == job.total_pages) {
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
