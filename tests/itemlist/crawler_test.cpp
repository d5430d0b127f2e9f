/*
 * Checks the crawler's building blocks one at a time, without a network. It covers how a listing
 * page address is built from a crawl job and a page number, and how page numbers are shared out
 * across threads. It also covers how page text is cut at the pager marker, how the scanner picks a
 * layout and turns its matches into rows, and how the harvester classifies list addresses and
 * reads a leading number. Each test builds its own inputs and shares no state with the others.
 */
#include "itemlist/crawler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "item_row_print.h"
#include "itemlist/harvester.h"

namespace kestrova {
namespace {

TEST(Crawler, ListingPageAddressesPerModeAndListKind) {
  // One expected address per mode, list kind and base. The scheme defaults to "http", so only the
  // https rows need to name it.
  struct Case {
    AddressMode mode;
    int kind;
    const char* base;
    const char* want;
    const char* scheme = "http";
  } cases[] = {
      {AddressMode::WholeShop, 0, "", "http://shop1.localhost:81/page/offerlist.htm?&pageNum=3"},
      {AddressMode::WholeShop, 2, "99", "http://shop1.localhost:81/page/offerlist.htm?&pageNum=3"},
      {AddressMode::ShopList, 1, "77",
       "http://shop1.localhost:81/search.htm?&search=y&scid=77&viewType=grid&orderType=_hotsell&pageNum=3"},
      {AddressMode::ShopList, 2, "88",
       "http://shop1.localhost:81/search.htm?&search=y&catId=88&viewType=grid&orderType=_hotsell&pageNum=3"},
      // A shop reached over https is crawled over https.
      {AddressMode::WholeShop, 0, "", "https://shop1.localhost:81/page/offerlist.htm?&pageNum=3", "https"},
      {AddressMode::ShopList, 1, "77",
       "https://shop1.localhost:81/search.htm?&search=y&scid=77&viewType=grid&orderType=_hotsell&pageNum=3",
       "https"},
      // The base is used as it stands, even when it already holds a "?".
      {AddressMode::ShopList, 3, "http://s.localhost/offerlist_1.htm?keywords=x",
       "http://s.localhost/offerlist_1.htm?keywords=x?&pageNum=3"},
  };
  // All cases share one host and page 3, so the expected strings differ only where the mode leads
  // the builder apart. WholeShop ignores kind and base. Kind 1 puts the base after scid=, kind 2
  // puts it after catId=, and kind 3 uses the base itself ahead of the page query.
  for (const Case& c : cases) {
    CrawlJob job;
    job.mode = c.mode;
    job.list_kind = c.kind;
    job.list_base = c.base;
    job.shop_host = "shop1.localhost:81";
    job.scheme = c.scheme;
    // The base and kind are streamed so a failing case can be told apart, since several cases
    // share an empty or numeric base.
    EXPECT_EQ(listing_page_address(job, 3), c.want) << c.base << c.kind;
  }
}

// Four threads draw from one job's counter until it returns 0. If a number were handed out twice
// or skipped, the sorted union would not be exactly 1 through 5000.
TEST(Crawler, PageCounterHandsOutEveryPageOnceAcrossThreads) {
  CrawlJob job;
  // A total large enough that the four threads interleave many times while drawing.
  job.total_pages = 5000;
  std::vector<std::vector<int>> taken(4);
  std::vector<std::thread> threads;
  for (auto& mine : taken) {
    // Each thread writes only its own vector, so collecting needs no lock; only the job is shared
    // between threads.
    threads.emplace_back([&job, &mine] {
      while (int p = take_next_page(job)) mine.push_back(p);
    });
  }
  for (auto& t : threads) t.join();
  std::vector<int> all;
  for (auto& mine : taken) all.insert(all.end(), mine.begin(), mine.end());
  // Sorting removes the thread order, so position i must hold page i + 1, because pages are
  // numbered from 1.
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(all[static_cast<size_t>(i)], i + 1);
  // Once the total is used up the counter keeps answering 0, which is also what ends each thread's
  // loop.
  EXPECT_EQ(take_next_page(job), 0);
}

TEST(Crawler, PagesAreScannedOnlyUpToThePager) {
  // The cut keeps everything up to and including the "<!-- " that opens the pager comment. Text
  // with no pager marker gives an empty string, not the whole page.
  EXPECT_EQ(cut_at_pager("<ul>items</ul><!-- 分页器 --><a>2</a>"), "<ul>items</ul><!-- ");
  EXPECT_EQ(cut_at_pager("<ul>items</ul> without a pager"), "");
  ListingScanner scanner("item.taobao.com");
  std::string after =
      "<!-- 分页器 --><span class=\"c-price\">1</span>"
      "<a class=\"item-name\" href=\"http://x/item.htm?id=5\" target=\"_blank\">late</a>";
  // An item placed only after the pager must not be found once the page has been cut.
  EXPECT_TRUE(scanner.scan(cut_at_pager(after)).rows.empty());
}

// Copies the rows out so they can be compared with a braced vector of expected rows.
std::vector<ItemRow> rows_of(const ListingPage& page) { return page.rows; }

TEST(Crawler, EachLayoutBuildsRowsFromItsGroups) {
  ListingScanner scanner("item.taobao.com");
  // Expected address for the layouts whose address is rebuilt from the id on the host given to the
  // scanner, instead of keeping the href.
  auto taobao = [](const std::string& id) { return "http://item.taobao.com/item.htm?id=" + id; };

  // Ordinary: the id is cut from the href between "offer/" and ".html"; a href without "offer/"
  // gives no row; three items but two prices leave the last price empty.
  std::string ordinary;
  // Prices pair with items by position before the href check drops anything. So 1.00 goes to the
  // first item, 2.00 leaves with the dropped second item, and the third gets no price. The
  // capitalised OFFER still yields id 103, so that match ignores letter case.
  for (auto [href, title] : {std::pair{"http://d.localhost/offer/101.html", "甲"},
                             std::pair{"http://d.localhost/other/102.html", "乙"},
                             std::pair{"http://d.localhost/OFFER/103.html", "丙"}}) {
    ordinary += std::string("<div class=\"image\">\n\t<a href=\"") + href + "\" title=\"" + title +
                "\" target=\"_blank\">\n\t\t<img/>";
  }
  ordinary +=
      "<span class=\"y\">&yen;</span>\n        \t<em>1.00</em> <span class=\"y\">&yen;</span>\n        "
      "\t<em>2.00</em>";
  ListingPage page = scanner.scan(ordinary);
  EXPECT_EQ(page.layout, "普通");
  EXPECT_EQ(rows_of(page), (std::vector<ItemRow>{{"甲", "1.00", "http://d.localhost/offer/101.html", "101"},
                                                 {"丙", "", "http://d.localhost/OFFER/103.html", "103"}}));

  // An item-name link followed by a c-price span is read as the 旺铺 layout. Its address is rebuilt
  // from id 201.
  page = scanner.scan(
      "<a class=\"item-name\" href=\"http://t/item.htm?id=201\" target=\"_blank\">旺一</a>"
      "<span class=\"c-price\">8.8</span>");
  EXPECT_EQ(page.layout, "旺铺");
  EXPECT_EQ(rows_of(page), (std::vector<ItemRow>{{"旺一", "8.8", taobao("201"), "201"}}));

  // The title comes from the link's title attribute, with two blanks before href, and the price
  // comes from the strong element with its unit dropped: "3.5 元" gives "3.5".
  page = scanner.scan(
      "<a title=\"街一\"  href=\"http://t/item.htm?id=301\" target=\"_blank\"><img/></a><strong>3.5 "
      "元</strong>");
  EXPECT_EQ(page.layout, "店铺街");
  EXPECT_EQ(rows_of(page), (std::vector<ItemRow>{{"街一", "3.5", taobao("301"), "301"}}));

  // New Tmall: the id is what stands before the first "&"; an id group without "&" gives no row.
  page = scanner.scan(
      "<a class=\"item-name\" data-x=\"1\" href=\"http://m/item.htm?id=401&rn=9\" target=\"_blank\">猫一</a>"
      "<span class=\"c-price\">4</span>"
      "<a class=\"item-name\" data-x=\"2\" href=\"http://m/item.htm?id=402\" target=\"_blank\">猫二</a>"
      "<span class=\"c-price\">5</span>");
  // Both links match the layout, but the second id has no "&" after it, so only 401 makes a row.
  EXPECT_EQ(page.layout, "新天猫");
  EXPECT_EQ(rows_of(page), (std::vector<ItemRow>{{"猫一", "4", taobao("401"), "401"}}));

  page = scanner.scan("<html>nothing here</html>");
  // A page matching nothing still reports the 新天猫 layout with no rows, so the layout name alone
  // does not show whether anything matched.
  EXPECT_EQ(page.layout, "新天猫");
  EXPECT_TRUE(page.rows.empty());
}

// Expected kind and base for each address. When several patterns match, the later one decides: the
// keywords case also holds catId, yet it is kind 3, with the whole address as its base.
TEST(Harvester, ListAddressesAreClassifiedLaterTestsWinning) {
  struct Case {
    const char* address;
    int kind;
    const char* base;
  } cases[] = {
      {"http://s.localhost/search.htm?search=y&scid=123&x=1", 1, "123"},
      {"http://s.localhost/search.htm?scid=123&x=1", 1, ""},  // no "&" before scid: no base
      {"http://s.localhost/search.htm?a=1&catId=456&b=2", 2, "456"},
      {"http://s.localhost/page/category-789.html", 2, "789"},
      {"http://s.localhost/search.htm?a=1&catId=456&keywords=abc", 3,
       "http://s.localhost/search.htm?a=1&catId=456&keywords=abc"},
      {"  http://s.localhost/page/offerlist_5.htm  ", 3, "http://s.localhost/page/offerlist_5.htm"},
      {"http://s.localhost/search.htm?SCID=1&catid=2", 0, ""},  // the tests match exact letter case
      {"http://s.localhost/", 0, ""},
  };
  // Surrounding blanks are trimmed before the base is kept, as the offerlist_ case shows. Kind 0
  // with an empty base means the address is not recognised as a list.
  for (const Case& c : cases) {
    ListAddress a = classify_list_address(c.address);
    EXPECT_EQ(a.list_kind, c.kind) << c.address;
    EXPECT_EQ(a.list_base, c.base) << c.address;
  }
}

TEST(Harvester, LeadingNumberOfAPagesText) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {{"7", 7},   {"  12页", 12}, {"2.5", 2.5},         {"", 0},
               {"abc", 0}, {"-3", -3},     {"\xE3\x80\x80 4", 4}};
  // Leading blanks are skipped, including the multi-byte character in the last case. A signed
  // decimal with a fraction is then read and anything after it is ignored; text that does not
  // start with a number gives 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(leading_number(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace kestrova
