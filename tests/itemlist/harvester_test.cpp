// Harvesting and crawling against the marketplace simulator over loopback.
#include "itemlist/harvester.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>

#include "item_row_print.h"
#include "net/page_fetcher.h"
#include "sim/shop_pages.h"
#include "sim/simulator.h"
#include "support/recording_shell.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

// With 40 items a shop, six to a page gives (40 + 5) / 6 = 7 listing pages; expect_whole_pages
// also uses this value to find where each page starts.
constexpr int kPerPage = 6;  // 40 items a shop: seven listing pages

// A broken fetch must not stall the suite for the default time-out.
PageFetcher quick_fetcher() { return PageFetcher(10); }

// Reads a decimal number at `at`, moving past it; false when there is none.
bool read_number(std::string_view text, size_t& at, int* value = nullptr) {
  // Digits are consumed greedily. When none are read, value gets 0 and at stays where it was, so
  // the caller can try another form.
  size_t start = at;
  int v = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') v = v * 10 + (text[at++] - '0');
  if (value) *value = v;
  return at > start;
}

// Advances at only on an exact match; on a mismatch at is left as it was, which stamped and
// pages_read rely on.
bool read_literal(std::string_view text, size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

// A log line: the time stamp (date, then hour, minute, second as far as they are not zero), the
// line's own text with its two leading blanks, and "\r\n".
bool stamped(std::string_view line) {
  size_t at = 0;
  // Year, month and day are all required, each as a number followed by its unit.
  for (std::string_view unit : {"年", "月", "日"}) {
    if (!read_number(line, at) || !read_literal(line, at, unit)) return false;
  }
  // Hour, minute and second are optional in that order. The first one absent rewinds to the mark
  // and ends the loop, so a stamp that skips a middle unit then fails the two-blank check below.
  for (std::string_view unit : {"时", "分", "秒"}) {
    size_t mark = at;
    if (!read_number(line, at) || !read_literal(line, at, unit)) {
      at = mark;
      break;
    }
  }
  // The stamp must be followed by exactly two blanks and then a non-blank character, so three
  // blanks or an empty text fail. The line must also end in CRLF.
  return read_literal(line, at, "  ") && at < line.size() && line[at] != ' ' && line.ends_with("\r\n");
}

// Counts lines beginning with prefix; rfind starting at position 0 can only match at the start of
// the line.
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Page numbers named by the "正在读取" lines, each with its " /total 页" tail checked.
std::multiset<int> pages_read(const std::vector<std::string>& lines, int total) {
  std::multiset<int> pages;
  for (const std::string& l : lines) {
    size_t at = 0;
    int page = 0, of = 0;
    // Lines other than a thread's page-read line are skipped. A thread's read-failure line fails
    // the third literal and is skipped too.
    if (!read_literal(l, at, "  线程：") || !read_number(l, at) ||
        !read_literal(l, at, "  正在读取宝贝列表 第：  ")) {
      continue;
    }
    // Once a line is known to be a page-read line, its whole tail must parse. A malformed tail
    // fails the test, yet its page is still recorded, as 0 if no number was read.
    bool whole = read_number(l, at, &page) && read_literal(l, at, " /") && read_number(l, at, &of) &&
                 read_literal(l, at, " 页\r\n") && at == l.size();
    EXPECT_TRUE(whole) << l;
    EXPECT_EQ(of, total) << l;
    pages.insert(page);
  }
  return pages;
}

// One of each page from 1 to total, which pages_read must equal when every page is read exactly
// once.
std::multiset<int> expected_pages(int total) {
  std::multiset<int> pages;
  for (int p = 1; p <= total; ++p) pages.insert(p);
  return pages;
}

class HarvestTest : public ::testing::Test {
 protected:
  // One simulator serves the whole suite: four shops of 40 items at six per page. Its request log
  // and fault settings are shared, so each test measures from marks taken before it acts and
  // resets any faults it sets.
  static void SetUpTestSuite() {
    sim::Options o;
    o.shops = 4;
    o.items = 40;
    o.items_per_page = kPerPage;
    sim_ = new sim::Simulator(o);
    ASSERT_TRUE(sim_->start());
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }

  // Blocks until every crawl the harvester started has ended, so the checks that follow see the
  // complete list and log.
  void add(AddressMode mode, std::string_view box) {
    harvester_.add_to_list(mode, box);
    harvester_.wait_for_crawls();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const ItemRow& r : list_.rows()) out.push_back(r.id);
    return out;
  }
  // The simulator's log only grows, so the entries from since onward are the requests made by the
  // step under test.
  std::vector<std::string> new_requests(size_t since) const {
    std::vector<std::string> all = sim_->request_log();
    return std::vector<std::string>(all.begin() + static_cast<long>(since), all.end());
  }
  // Every row of `want_ids` arrived exactly once, and rows of one listing page kept their order
  // (rows of different pages may come in any page order).
  static void expect_whole_pages(const std::vector<ItemRow>& rows, const std::vector<std::string>& want_ids) {
    std::vector<std::string> got;
    for (const ItemRow& r : rows) got.push_back(r.id);
    std::vector<std::string> a = got, b = want_ids;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a, b);
    std::map<std::string, size_t> position;
    for (size_t i = 0; i < want_ids.size(); ++i) position[want_ids[i]] = i;
    // Consecutive rows of one page must be adjacent in catalogue order, and a move to another page
    // must land on that page's first item. With six per page, positions 12 and 13 share a page; 13
    // followed by 30 passes only because 30 % 6 == 0.
    for (size_t i = 1; i < got.size(); ++i) {
      size_t prev = position[got[i - 1]], cur = position[got[i]];
      if (cur / kPerPage == prev / kPerPage) {
        EXPECT_EQ(cur, prev + 1) << "row " << i;
      } else {
        EXPECT_EQ(cur % kPerPage, 0u) << "row " << i << " starts a page in its middle";
      }
    }
  }

  static sim::Simulator* sim_;
  ItemList list_;
  test::RecordingShell shell_;
  // Declared after list_ and shell_, so both exist when the harvester takes them. sim_ is already
  // set, because SetUpTestSuite runs before any fixture is built.
  Harvester harvester_{list_, shell_, sim_->server_settings(), quick_fetcher()};
};

sim::Simulator* HarvestTest::sim_ = nullptr;

TEST_F(HarvestTest, SingleItemAddsOneRowFromItsPage) {
  const sim::CatalogueShop& shop = sim_->shops()[0];
  std::vector<ItemRow> want;
  for (size_t i = 0; i < 5; ++i) {  // the fifth item's page writes "<title >"
    const sim::CatalogueItem* item = sim_->item(shop.item_ids[i]);
    ASSERT_NE(item, nullptr);
    // Each item page is added on its own and must give one row with no price. The label shows the
    // running count, 1 to 5.
    add(AddressMode::SingleItem, item->item_page);
    want.push_back(ItemRow{sim::html_escape(item->title), "", item->item_page, item->id});
  }
  // Confirms that the fifth item is really the one whose title tag has a blank, so the loop
  // covered that case.
  EXPECT_TRUE(sim_->item(shop.item_ids[4])->title_tag_blank);
  EXPECT_EQ(list_.rows(), want);
  EXPECT_EQ(shell_.labels(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_TRUE(shell_.log().empty());  // success logs nothing

  // Two inputs that must each log the wrong-address line once: an offer address with id 1 on the
  // detail host, and the box's prompt text.
  const std::string not_found = "http://" + sim_->server_settings().detail_host + "/offer/1.html";
  for (const char* box : {not_found.c_str(), "请输入宝贝地址"}) add(AddressMode::SingleItem, box);
  add(AddressMode::SingleItem, "   ");   // blanks only: nothing at all
  add(AddressMode::None, shop.address);  // no mode chosen yet: nothing at all
  // Only those two inputs logged, each with a stamp. The five rows are unchanged and no crawl was
  // started by any input here.
  ASSERT_EQ(shell_.log().size(), 2u);
  for (const std::string& line : shell_.log()) EXPECT_TRUE(stamped(line)) << line;
  EXPECT_EQ(shell_.log_texts(), std::vector<std::string>(2, "  地址输入不正确，未识别到宝贝！\r\n"));
  EXPECT_EQ(list_.row_count(), 5);
  EXPECT_EQ(harvester_.crawls_started(), 0);
}

// A fresh harvester per shop keeps each shop's log, labels and crawl count apart. The shops differ
// in layout, and each must yield all 40 items.
TEST_F(HarvestTest, ShopModeCrawlsEveryPageOfEachLayout) {
  const std::string taobao = sim_->server_settings().taobao_detail_host;
  for (const sim::CatalogueShop& shop : sim_->shops()) {
    SCOPED_TRACE(shop.layout);
    ItemList list;
    test::RecordingShell shell;
    size_t since = sim_->request_log().size();
    {
      // The scope destroys the harvester before the list and log are checked.
      Harvester h(list, shell, sim_->server_settings(), quick_fetcher());
      h.add_to_list(AddressMode::WholeShop, shop.address);
      h.wait_for_crawls();
      EXPECT_EQ(h.crawls_started(), 1);
      EXPECT_EQ(h.active_crawls(), 0);
    }
    expect_whole_pages(list.rows(), shop.item_ids);
    for (const ItemRow& r : list.rows()) {
      const sim::CatalogueItem* item = sim_->item(r.id);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(r.name, sim::html_escape(item->title));
      EXPECT_EQ(r.price, item->price);
      // Only the 普通 layout keeps the item's own page as the address; the others are rebuilt on the
      // taobao detail host from the id.
      EXPECT_EQ(r.address,
                shop.layout == "普通" ? item->item_page : "http://" + taobao + "/item.htm?id=" + r.id);
    }

    std::vector<std::string> lines = shell.log_texts();
    for (const std::string& line : shell.log()) EXPECT_TRUE(stamped(line)) << line;
    // The count line comes first, then the page range, then the per-page lines, and the finish
    // line last.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  共搜索到：40 个商品\r\n");
    EXPECT_EQ(lines[1], "  宝贝页码从第 1 页到第  7  页下载，总页码数是 7 页！\r\n");
    EXPECT_EQ(pages_read(lines, 7), expected_pages(7));
    // Each of the 7 pages accounts for two lines beginning with the thread prefix, 14 in all.
    EXPECT_EQ(count_prefix(lines, "  线程："), 14);
    EXPECT_EQ(count_prefix(lines, "  宝贝下载完成"), 1);
    EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  40  个宝贝】\r\n");
    // Seven label updates for seven pages, the last showing all 40 rows.
    EXPECT_EQ(shell.labels().size(), 7u);
    EXPECT_EQ(shell.labels().back(), 40);

    // The probe, then each listing page once.
    std::multiset<std::string> requests;
    // Exactly one probe of the bare offer list plus pages 1 to 7 once each. A retried or doubled
    // page would show up in the multiset.
    for (const std::string& t : new_requests(since)) requests.insert(t);
    std::multiset<std::string> want = {"/page/offerlist.htm"};
    for (int p = 1; p <= 7; ++p) want.insert("/page/offerlist.htm?&pageNum=" + std::to_string(p));
    EXPECT_EQ(requests, want);
  }
}

// One of shop 1's lists per list kind. Each case clears the shared list and measures log lines and
// requests from marks taken before it adds.
TEST_F(HarvestTest, ListModeCrawlsEachListKind) {
  const sim::CatalogueShop& shop = sim_->shops()[1];
  std::string host = shop.host;
  struct Case {
    std::string kind;
    size_t list;
    std::string first_page;  // the request for page 1
  } cases[] = {
      {"catId", 0, "/search.htm?&search=y&catId=121&viewType=grid&orderType=_hotsell&pageNum=1"},
      {"category-", 1, "/search.htm?&search=y&catId=122&viewType=grid&orderType=_hotsell&pageNum=1"},
      {"scid", 2, "/search.htm?&search=y&scid=7021&viewType=grid&orderType=_hotsell&pageNum=1"},
      {"offerlist_", 3, "/page/offerlist_3002.htm?&pageNum=1"},
      {"keywords", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const sim::CatalogueList& target = shop.lists.at(c.list);
    ASSERT_FALSE(target.item_ids.empty());
    list_.clear();
    size_t since = sim_->request_log().size();
    size_t lines_before = shell_.log().size();
    add(AddressMode::ShopList, target.address);
    expect_whole_pages(list_.rows(), target.item_ids);
    std::vector<std::string> lines = shell_.log_texts();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(lines_before));
    // Page count is the ceiling of items over six; for example, 13 items give (13 + 5) / 6 = 3
    // pages.
    int pages = static_cast<int>((target.item_ids.size() + kPerPage - 1) / kPerPage);
    EXPECT_EQ(lines[0], "  共搜索到：" + std::to_string(target.item_ids.size()) + " 个商品\r\n");
    EXPECT_EQ(pages_read(lines, pages), expected_pages(pages));
    EXPECT_EQ(lines.back(),
              "  宝贝下载完成 【共提取了：  " + std::to_string(target.item_ids.size()) + "  个宝贝】\r\n");
    std::vector<std::string> requests = new_requests(since);
    std::string first = c.first_page.empty()
                            ? target.address.substr(target.address.find('/', 7)) + "?&pageNum=1"
                            : c.first_page;
    // Page 1's address is requested exactly once, so the probe did not use page 1's address.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), first), 1) << first;
  }
}

// Every input here must fail before any crawl, leaving only its own log lines, no started crawl
// and no row.
TEST_F(HarvestTest, ProbeFailuresAreLogged) {
  const auto settings = sim_->server_settings();
  const std::string shop1 = sim_->shops()[0].address;
  const std::string unreachable = "http://127.0.0.1:1";  // nothing listens: an empty first page
  struct Case {
    AddressMode mode;
    std::string box;
    std::vector<std::string> lines;
  } cases[] = {
      {AddressMode::WholeShop,
       "http://" + settings.detail_host + "/offer/1.html",
       {"  店铺地址输入不正确，未识别到宝贝！\r\n"}},
      {AddressMode::WholeShop,
       "http://" + settings.tmall_detail_host + "/item.htm?id=1",
       {"  店铺地址输入不正确，未识别到宝贝！\r\n"}},
      {AddressMode::WholeShop,
       "http://shop1.localhost",
       {"  店铺地址输入不正确，未识别到宝贝！\r\n"}},  // no "/" after the host
      {AddressMode::WholeShop, "请输入店铺地址", {"  店铺地址输入不正确，未识别到宝贝！\r\n"}},
      {AddressMode::ShopList, shop1, {"  分类地址输入不正确，未识别到宝贝！\r\n"}},
      {AddressMode::ShopList,
       shop1 + "search.htm?scid=7011&viewType=grid",
       {"  分类地址输入不正确，未识别到宝贝！\r\n"}},
      {AddressMode::ShopList, "请输入列表地址", {"  分类地址输入不正确，未识别到宝贝！\r\n"}},
      // shop 1's empty category: the count reads 0 and there is no page count
      {AddressMode::ShopList,
       shop1 + "search.htm?search=y&catId=119&viewType=grid",
       {"  共搜索到：0 个商品\r\n", "  该分类未识别到宝贝！\r\n"}},
  };
  // Lines are taken from the mark onward, so each case sees only what its own add logged.
  for (const Case& c : cases) {
    size_t before = shell_.log().size();
    add(c.mode, c.box);
    std::vector<std::string> lines = shell_.log_texts();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(lines, c.lines) << c.box;
  }
  EXPECT_EQ(harvester_.crawls_started(), 0);
  EXPECT_EQ(list_.row_count(), 0);

  // Nobody listening is a network failure with its reason, not a mistyped address; no crawl starts.
  struct Refused {
    AddressMode mode;
    std::string box;
    std::string line;
  } refused[] = {
      {AddressMode::WholeShop, unreachable + "/",
       "  网络错误：连接被拒绝（" + unreachable + "/page/offerlist.htm）\r\n"},
      {AddressMode::ShopList, unreachable + "/page/offerlist_1.htm",
       "  网络错误：连接被拒绝（" + unreachable + "/page/offerlist_1.htm）\r\n"},
      {AddressMode::SingleItem, unreachable + "/offer/1.html",
       "  网络错误：连接被拒绝（" + unreachable + "/offer/1.html）\r\n"},
  };
  // A refused connection is logged once with the address that was tried. For WholeShop that is the
  // probe under /page/offerlist.htm, not the box text.
  for (const Refused& r : refused) {
    size_t before = shell_.log().size();
    add(r.mode, r.box);
    std::vector<std::string> lines = shell_.log_texts();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    EXPECT_EQ(lines, std::vector<std::string>{r.line}) << r.box;
  }
  // Refused connections start no crawl, unlike the empty answers below.
  EXPECT_EQ(harvester_.crawls_started(), 0);

  // An answer with an empty body is reported, and a one-page crawl still runs (and says its page
  // was lost).
  struct Empty {
    AddressMode mode;
    std::string box;
    const char* first_line;
  } empties[] = {
      {AddressMode::WholeShop, shop1, "  店铺地址输入不正确，未识别到宝贝！\r\n"},
      {AddressMode::ShopList, shop1 + "page/offerlist_1.htm", "  店铺地址输入不正确，未识别到宝贝！1\r\n"},
  };
  // With empty_rate 1 every answer has an empty body until the faults are reset. The count reads
  // empty and the crawl covers a single page.
  sim::Faults empty;
  empty.empty_rate = 1;
  sim_->set_faults(empty);
  for (const Empty& e : empties) {
    size_t before = shell_.log().size();
    add(e.mode, e.box);
    std::vector<std::string> lines = shell_.log_texts();
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    // Six lines: the address line, the empty count, the one-page range, the page read, its failure
    // line, and the finish line with 0 items.
    ASSERT_EQ(lines.size(), 6u) << e.box;
    EXPECT_EQ(lines[0], e.first_line);
    EXPECT_EQ(lines[1], "  共搜索到： 个商品\r\n");
    EXPECT_EQ(lines[2], "  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n");
    EXPECT_EQ(pages_read(lines, 1), expected_pages(1));
    EXPECT_EQ(lines[4], "  线程：" + lines[3].substr(std::string("  线程：").size(), 1) +
                            "  读取失败 第：  1 /1 页，该页宝贝未能提取，已提取：  0  个宝贝\r\n");
    EXPECT_EQ(lines[5], "  宝贝下载完成 【共提取了：  0  个宝贝】\r\n");
  }
  // Faults are reset so later tests in the suite get normal answers.
  sim_->set_faults({});
  // Both empty-body cases started a crawl, and no other input in this test did.
  EXPECT_EQ(harvester_.crawls_started(), 2);
}

TEST_F(HarvestTest, TwoCrawlsAtOnceEachCompleteTheirOwnPages) {
  sim::Faults slow;
  // Both crawls are started without waiting in between, so rows and log lines from both shops
  // interleave in the shared list and log.
  slow.latency_ms = 20;  // keeps the first crawl busy while the second starts
  sim_->set_faults(slow);
  const sim::CatalogueShop& a = sim_->shops()[0];
  const sim::CatalogueShop& b = sim_->shops()[2];
  harvester_.add_to_list(AddressMode::WholeShop, a.address);
  harvester_.add_to_list(AddressMode::WholeShop, b.address);
  // Both count as started at once, before either has finished.
  EXPECT_EQ(harvester_.crawls_started(), 2);
  harvester_.wait_for_crawls();
  sim_->set_faults({});
  EXPECT_EQ(harvester_.active_crawls(), 0);

  // Ids are compared sorted, because the two crawls' rows interleave in the list.
  std::vector<std::string> got = ids(), want = a.item_ids;
  want.insert(want.end(), b.item_ids.begin(), b.item_ids.end());
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  std::vector<std::string> lines = shell_.log_texts();
  // Both shops have 7 pages, so each page number 1 to 7 must appear in exactly two read lines.
  std::multiset<int> twice = expected_pages(7);
  twice.merge(expected_pages(7));
  EXPECT_EQ(pages_read(lines, 7), twice);
  EXPECT_EQ(count_prefix(lines, "  宝贝下载完成"), 2);
}

// A shop of three listing pages whose second page never answers in time.
TEST(HarvestTimeout, APageThatTimesOutAddsNothingAndTheCrawlStillCompletes) {
  // The handler holds page 2's request until release is set or 10 s pass. The fetcher built with 1
  // gives up first, which the expected ids confirm.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  // Each page lists two items with ids page*10+1 and page*10+2 (page 3 gives 31 and 32) under a
  // count of 6 items on 3 pages, ends with the pager marker, and is served as GBK.
  auto listing = [](int page) {
    std::string s = "<em class=\"offer-count\">6</em>条 <em class=\"page-count\">3</em>页\n";
    for (int i = 1; i <= 2; ++i) {
      std::string id = std::to_string(page * 10 + i);
      s += "<a class=\"item-name\" href=\"http://x/item.htm?id=" + id + "\" target=\"_blank\">货" + id +
           "</a><span class=\"c-price\">" + id + ".00</span>\n";
    }
    return utf8_to_gbk(s + "<div>分页器</div>");
  };
  httplib::Server server;
  server.Get("/page/offerlist.htm", [&](const httplib::Request& req, httplib::Response& res) {
    int page = req.has_param("pageNum") ? std::stoi(req.get_param_value("pageNum")) : 1;
    if (page == 2) {
      std::unique_lock lock(mu);
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    }
    res.set_content(listing(page), "text/html");
  });
  // Binds a free loopback port and serves from its own thread. The yield loop waits until the
  // server is running before the crawl starts.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  ItemList list;
  test::RecordingShell shell;
  {
    ServerSettings settings;
    Harvester h(list, shell, settings, PageFetcher(1));
    h.add_to_list(AddressMode::WholeShop, "http://127.0.0.1:" + std::to_string(port) + "/");
    h.wait_for_crawls();
  }
  {
    // Releasing the held handler lets server.stop() and join finish without waiting out the 10 s.
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  server.stop();
  serving.join();

  std::vector<std::string> got;
  for (const ItemRow& r : list.rows()) got.push_back(r.id);
  std::sort(got.begin(), got.end());
  // Page 2's items 21 and 22 are absent; pages 1 and 3 delivered theirs.
  EXPECT_EQ(got, (std::vector<std::string>{"11", "12", "31", "32"}));
  std::vector<std::string> lines = shell.log_texts();
  EXPECT_EQ(pages_read(lines, 3), expected_pages(3));
  // The lost page still accounts for two thread lines, its read line and its failure line, so 3
  // pages give 6.
  EXPECT_EQ(count_prefix(lines, "  线程："), 6);
  EXPECT_EQ(count_prefix(lines, "  宝贝下载完成"), 1);
  EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  4  个宝贝】\r\n");
}

// A shop of four listing pages under a page limit of 1 MB: page 2 declares a length past it, page 3
// never ends. Both are lost pages with a line of their own; the others' items all arrive.
TEST(HarvestLimit, PagesPastTheLimitAreToldAsLostAndTheCrawlCompletes) {
  // Blanks are padded before the pager marker. Page 2 gets 1 << 20 = 1,048,576 of them, which
  // pushes its body past 1 MB.
  auto listing = [](int page, size_t padding) {
    std::string s = "<em class=\"offer-count\">8</em>条 <em class=\"page-count\">4</em>页\n";
    for (int i = 1; i <= 2; ++i) {
      std::string id = std::to_string(page * 10 + i);
      s += "<a class=\"item-name\" href=\"http://x/item.htm?id=" + id + "\" target=\"_blank\">货" + id +
           "</a><span class=\"c-price\">" + id + ".00</span>\n";
    }
    return utf8_to_gbk(s + std::string(padding, ' ') + "<div>分页器</div>");
  };
  httplib::Server server;
  server.Get("/page/offerlist.htm", [&](const httplib::Request& req, httplib::Response& res) {
    int page = req.has_param("pageNum") ? std::stoi(req.get_param_value("pageNum")) : 1;
    if (page == 3) {
      // Page 3 streams 64 KiB chunks of blanks about every millisecond and never ends, so only the
      // size limit can end its read.
      res.set_chunked_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sink.write(std::string(64 * 1024, ' ').data(), 64 * 1024);
      });
      return;
    }
    res.set_content(listing(page, page == 2 ? (1 << 20) : 0), "text/html");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  ItemList list;
  test::RecordingShell shell;
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  {
    ServerSettings settings;
    settings.max_page_mb = 1;
    settings.fetch_timeout = 60;  // far off: the endless page must end at the limit
    // The fetcher is built from the settings, so the 1 MB limit and the time-out reach every
    // fetch.
    Harvester h(list, shell, settings, page_fetcher_for(settings));
    h.add_to_list(AddressMode::WholeShop, base + "/");
    h.wait_for_crawls();
  }
  server.stop();
  serving.join();

  std::vector<std::string> got;
  for (const ItemRow& r : list.rows()) got.push_back(r.id);
  std::sort(got.begin(), got.end());
  // Only pages 1 and 4 deliver items: 11, 12, 41 and 42.
  EXPECT_EQ(got, (std::vector<std::string>{"11", "12", "41", "42"}));
  std::vector<std::string> lines = shell.log_texts();
  EXPECT_EQ(pages_read(lines, 4), expected_pages(4));
  // Each over-limit page gets exactly one size line naming its full address and exactly one
  // read-failure line.
  for (int page : {2, 3}) {
    const std::string n = std::to_string(page);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(),
                   "  页面过大（超过 1 MB），已放弃：" + base + "/page/offerlist.htm?&pageNum=" + n + "\r\n"),
        1)
        << page;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) {
                              return l.find("  读取失败 第：  " + n + " /4 页，该页宝贝未能提取") !=
                                     std::string::npos;
                            }),
              1)
        << page;
  }
  EXPECT_EQ(count_prefix(lines, "  页面过大"), 2);
  EXPECT_EQ(count_prefix(lines, "  宝贝下载完成"), 1);
  EXPECT_EQ(lines.back(), "  宝贝下载完成 【共提取了：  4  个宝贝】\r\n");
}

// A listing that claims 4,294,967,297 pages but has items on its first two only: the crawl ends a
// few empty pages later with a line saying why, instead of reading until it is killed.
TEST(HarvestEnd, EmptyPagesInARowEndACrawlThatClaimsEndlessPages) {
  // Counts every request the handler sees from all workers, the probe included.
  std::atomic<int> requests{0};
  httplib::Server server;
  server.Get("/page/offerlist.htm", [&](const httplib::Request& req, httplib::Response& res) {
    ++requests;
    const int page = req.has_param("pageNum") ? std::stoi(req.get_param_value("pageNum")) : 1;
    // Every page claims 4294967297 pages, which is 2^32 + 1, past a 32-bit int. Only pages 1 and 2
    // list items.
    std::string s = "<em class=\"offer-count\">4</em>条 <em class=\"page-count\">4294967297</em>页\n";
    for (int i = 1; i <= 2 && page <= 2; ++i) {
      std::string id = std::to_string(page * 10 + i);
      s += "<a class=\"item-name\" href=\"http://x/item.htm?id=" + id + "\" target=\"_blank\">货" + id +
           "</a><span class=\"c-price\">" + id + ".00</span>\n";
    }
    res.set_content(utf8_to_gbk(s + "<div>分页器</div>"), "text/html");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  ItemList list;
  test::RecordingShell shell;
  {
    ServerSettings settings;
    Harvester h(list, shell, settings, quick_fetcher());
    h.add_to_list(AddressMode::WholeShop, "http://127.0.0.1:" + std::to_string(port) + "/");
    h.wait_for_crawls();
  }
  server.stop();
  serving.join();

  // Four rows: two from each of the two pages that list items.
  EXPECT_EQ(list.row_count(), 4);
  // The probe, two pages with items, the empty ones until five in a row are in, and what the
  // other workers had taken by then: a few tens at most, not billions.
  EXPECT_LT(requests.load(), 3 + 4 * (kEmptyPagesToStop + kCrawlWorkers));
  const std::vector<std::string> lines = shell.log_texts();
  // The line naming 5 empty pages in a row as the end of the list appears exactly once.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("  连续 5 页没有提取到宝贝，列表已到尽头，不再读取后面的页\r\n") !=
                                   std::string::npos;
                          }),
            1);
  EXPECT_EQ(count_prefix(lines, "  宝贝下载完成"), 1);
}

}  // namespace
}  // namespace kestrova
