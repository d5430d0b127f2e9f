/*
 * Handles "add to list" by dispatching on the Address mode. A single item page is fetched on the
 * caller's thread and becomes one row. A shop or list address has its first page fetched, its page
 * count read from that page, and then a CrawlJob is started on worker threads without waiting for
 * it. Each started crawl is kept in crawls_ under mutex_. Ended crawls are joined whenever a new
 * one starts, and the rest are joined by wait_for_crawls or the destructor.
 */
#include "itemlist/harvester.h"

#include <climits>
#include <cmath>
#include <tuple>
#include <utility>

#include "base/log_time.h"
#include "net/address_parts.h"
#include "net/page_fetcher.h"
#include "text/codepage.h"
#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

constexpr const char* kItemNotFound = "  地址输入不正确，未识别到宝贝！\r\n";
constexpr const char* kShopNotFound = "  店铺地址输入不正确，未识别到宝贝！\r\n";
constexpr const char* kListPageEmpty = "  店铺地址输入不正确，未识别到宝贝！1\r\n";
constexpr const char* kListNotRecognised = "  分类地址输入不正确，未识别到宝贝！\r\n";
constexpr const char* kNoItemsInList = "  该分类未识别到宝贝！\r\n";

bool contains(std::string_view text, std::string_view marker) {
  return text.find(marker) != std::string_view::npos;
}

// The first cut, or the fallback cut when the first is blank.
std::string count_text(const std::string& page, std::string_view fallback_left,
                       std::string_view fallback_right) {
  // Both cuts are trimmed, and the result is "" when neither cut finds any text.
  std::string count = text_between(page, "offer-count\">", "</em>条");
  if (trim_blanks(count).empty()) count = text_between(page, fallback_left, fallback_right);
  return trim_blanks(count);
}

int page_total(std::string_view pages_text) {
  // Truncates toward zero and clamps to 0..INT_MAX so the cast cannot overflow: 12.9 gives 12, -3
  // gives 0, and 1e12 gives INT_MAX.
  double v = std::trunc(leading_number(pages_text));
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= 0) return 0;
  return static_cast<int>(v);
}

// Pages refused for their size are told in this Operation log, also the crawls' pages.
PageFetcher with_log(PageFetcher fetcher, Shell& shell) {
  // The log is set on the copy, and the returned copy is the one stored in fetcher_ and handed to
  // every crawl.
  fetcher.set_log(&shell);
  return fetcher;
}

// An address that gave no answer at all (nobody listens, no such host, no time left, a broken
// or untrusted connection) is a network failure, not a mistyped address: say so, and why.
bool no_answer(const TransferResult& r) {
  // Interrupted and every outcome that brought an answer return false here. Interrupted is handled
  // apart by fetch_first_page, without a log line.
  switch (r.outcome) {
    case TransferOutcome::Refused:
    case TransferOutcome::HostNotFound:
    case TransferOutcome::TimedOut:
    case TransferOutcome::Failed:
      return true;
    default:
      return false;
  }
}

std::string network_error_line(std::string_view address, const TransferResult& r) {
  std::string reason;
  switch (r.outcome) {
    case TransferOutcome::Refused:
      reason = "连接被拒绝";
      break;
    case TransferOutcome::HostNotFound:
      reason = "找不到主机";
      break;
    case TransferOutcome::TimedOut:
      reason = "连接超时";
      break;
    default:
      // The fetcher's own detail text is preferred over the generic reason when it has one.
      reason = r.detail.empty() ? "连接失败" : r.detail;
  }
  return "  网络错误：" + reason + "（" + std::string(address) + "）\r\n";
}

// The scheme ("http" or "https") and host[:port] of a pasted address; the host is empty when it
// has neither scheme or no path.
std::pair<std::string, std::string> site_of(std::string_view address) {
  const std::string scheme = is_https(address) ? "https" : "http";
  return {scheme, trim_blanks(text_between(address, scheme + "://", "/"))};
}

}  // namespace

ListAddress classify_list_address(std::string_view address) {
  ListAddress out;
  // Later tests override earlier ones.
  if (contains(address, "scid=")) out = {1, trim_blanks(text_between(address, "&scid=", "&"))};
  if (contains(address, "catId=")) out = {2, trim_blanks(text_between(address, "&catId=", "&"))};
  if (contains(address, "category-")) out = {2, trim_blanks(text_between(address, "category-", "."))};
  if (contains(address, "offerlist_") || contains(address, "keywords=")) out = {3, trim_blanks(address)};
  return out;
}

double leading_number(std::string_view text) {
  size_t i = 0;
  while (true) {
    // Any mix of ASCII blanks and the three-byte full-width blank is skipped before
    // leading_decimal reads the rest.
    if (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
      ++i;
    } else if (text.substr(i, 3) == "\xE3\x80\x80") {  // full-width blank
      i += 3;
    } else {
      break;
    }
  }
  return leading_decimal(text.substr(i));
}

Harvester::Harvester(ItemList& list, Shell& shell, ServerSettings settings, PageFetcher fetcher)
    : list_(list),
      shell_(shell),
      settings_(std::move(settings)),
      fetcher_(with_log(std::move(fetcher), shell)) {}

// Joins every crawl, so no worker still uses this Harvester's list or shell once destruction
// finishes.
Harvester::~Harvester() { wait_for_crawls(); }

void Harvester::log(const std::string& text) { log_line(shell_, text); }

void Harvester::add_to_list(AddressMode mode, std::string_view box_text) {
  // A blank box does nothing in every mode.
  if (trim_blanks(box_text).empty()) return;
  switch (mode) {
    case AddressMode::SingleItem:
      return add_single_item(box_text);
    case AddressMode::WholeShop:
      return add_shop(box_text);
    case AddressMode::ShopList:
      return add_list(box_text);
    case AddressMode::None:
      return;
  }
}

bool Harvester::fetch_first_page(std::string_view address, std::string& page) {
  const TransferResult answer = fetcher_.transfer(address);
  if (answer.outcome == TransferOutcome::Interrupted) return false;
  if (no_answer(answer)) {
    log(network_error_line(address, answer));
    return false;
  }
  page = page_text_from_bytes(answer.body);
  return true;
}

void Harvester::add_single_item(std::string_view box_text) {
  std::string page;
  if (!fetch_first_page(box_text, page)) return;
  std::string offer_id = text_between(page, "offer_id:\"", "\",");
  if (trim_blanks(offer_id).empty()) return log(kItemNotFound);
  std::string title = text_between(page, "<title>", "</title>");
  // Some pages write the tag with a blank, as "<title >".
  if (title.empty()) title = text_between(page, "<title >", "</title>");
  if (trim_blanks(title).empty()) return log(kItemNotFound);
  // The price stays empty for a single item, and the box text is kept as the row's address.
  list_.append(ItemRow{std::move(title), "", std::string(box_text), std::move(offer_id)});
  // The label shows the list's count, which does not grow when the row was skipped as a duplicate
  // or as already copied.
  shell_.set_count_label(list_.row_count());
}

void Harvester::add_shop(std::string_view box_text) {
  const ServerSettings& settings = settings_;
  auto [scheme, host] = site_of(box_text);
  // An item-detail host is an item page, not a shop, so it is refused before any fetch.
  if (host.empty() || host == settings.detail_host || host == settings.tmall_detail_host)
    return log(kShopNotFound);
  std::string page;
  // Probes the same offerlist path that listing_page_address uses for WholeShop pages.
  if (!fetch_first_page(scheme + "://" + host + "/page/offerlist.htm", page)) return;
  if (page.empty()) log(kShopNotFound);
  log("  共搜索到：" + count_text(page, "erinfo_wplist\">", "条</a>") + " 个商品\r\n");
  auto job = std::make_shared<CrawlJob>();
  job->mode = AddressMode::WholeShop;
  job->scheme = scheme;
  job->shop_host = host;
  probe_and_crawl(page, "erinfo_wplist\">", "条</a>", std::move(job));
}

void Harvester::add_list(std::string_view box_text) {
  ListAddress address = classify_list_address(box_text);
  if (address.list_base.empty()) return log(kListNotRecognised);
  std::string page;
  if (!fetch_first_page(box_text, page)) return;
  if (page.empty()) log(kListPageEmpty);
  auto job = std::make_shared<CrawlJob>();
  job->mode = AddressMode::ShopList;
  job->list_kind = address.list_kind;
  job->list_base = std::move(address.list_base);
  // Kind 3 crawls use list_base as the whole address, so scheme and host only matter for kinds 1
  // and 2.
  std::tie(job->scheme, job->shop_host) = site_of(box_text);
  log("  共搜索到：" + count_text(page, "共搜索到<em>", "</span></em>个符合条件的产品") + " 个商品\r\n");
  probe_and_crawl(page, "共搜索到<em>", "</span></em>个符合条件的产品", std::move(job));
}

void Harvester::probe_and_crawl(const std::string& page, std::string_view fallback_left,
                                std::string_view fallback_right, std::shared_ptr<CrawlJob> job) {
  std::string pages = text_between(page, "<em class=\"page-count\">", "</em>页");
  if (pages.empty()) pages = text_between(page, "<b class=\"ui-page-s-len\">", "</b>");
  // No positive page count, absent or zero, falls back to the item count. Exactly "0" ends with a
  // message, and anything else crawls one page. Example: pages "" and count "37" crawl page 1
  // only.
  if (!(std::fabs(leading_number(pages)) > 0.0000001)) {
    if (trim_blanks(text_between(page, fallback_left, fallback_right)) == "0") return log(kNoItemsInList);
    pages = "1";
  }
  log("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n");
  // The log shows the text as cut, while the job gets the clamped integer.
  job->total_pages = page_total(pages);

  CrawlTargets targets;
  targets.list = &list_;
  targets.shell = &shell_;
  targets.fetcher = fetcher_;
  // The callback holds its own share of the counter, so its decrement always reaches a live
  // atomic.
  auto active = active_crawls_;
  // Counted before the workers start, so active_crawls cannot drop to 0 before this crawl's last
  // worker ends.
  active->fetch_add(1);
  std::lock_guard lock(mutex_);
  // Only groups that report ended are joined here, so crawls_ does not grow with finished crawls.
  reap_finished_crawls();
  targets.taobao_detail_host = settings_.taobao_detail_host;
  crawls_started_.fetch_add(1);
  crawls_.push_back(
      Crawl{job, start_crawl_workers(job, std::move(targets), [active] { active->fetch_sub(1); })});
}

// Running groups stay in the list; ended ones are joined and erased.
void Harvester::reap_finished_crawls() {
  for (auto it = crawls_.begin(); it != crawls_.end();) {
    if (it->workers->ended()) {
      it->workers->join();
      it = crawls_.erase(it);
    } else {
      ++it;
    }
  }
}

void Harvester::wait_for_crawls() {
  while (true) {
    std::vector<Crawl> running;
    {
      std::lock_guard lock(mutex_);
      // The joins happen without the lock, so a crawl started meanwhile can still register; the
      // loop repeats until a swap finds the list empty.
      running.swap(crawls_);
    }
    if (running.empty()) return;
    for (Crawl& c : running) c.workers->join();
  }
}

int Harvester::crawls_started() const { return crawls_started_.load(); }

// Counts crawls whose last worker has not yet run the decrement callback.
int Harvester::active_crawls() const { return active_crawls_->load(); }

}  // namespace kestrova
