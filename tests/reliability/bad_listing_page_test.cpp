// Listing pages a shop may serve: megabytes of markup, no markers at all, markup built to make
// the layout expressions backtrack. The scan ends with the rows it can vouch for, quickly, and a
// crawl over such pages still reports every page and ends once.
#include <gtest/gtest.h>

#include <chrono>

#include "itemlist/crawler.h"
#include "reliability/reliability_support.h"

namespace kestrova::test {
namespace {

// 10u << 20 = 10,485,760 bytes.
constexpr size_t kTenMegabytes = 10u << 20;

// One item of the ordinary layout, as the marketplace writes it.
std::string ordinary_item(int i) {
  // Item i gets the id 500000000000 + i, for example 500000000007 for i = 7, so every id is
  // distinct.
  const std::string id = std::to_string(500000000000LL + i);
  // The price is i % 100, so prices repeat from 0.00 to 99.00. The title carries i.
  return "<li class=\"offer-item\">\n<div class=\"image\">\n\t<a href=\"http://detail.localhost/offer/" + id +
         ".html\" title=\"宝贝 " + std::to_string(i) +
         "\" target=\"_blank\">\n\t\t<img src=\"x.jpg\" />\n\t</a>\n" +
         "</div>\n<div class=\"price\"><span class=\"symbol\">&yen;</span>\n        \t<em>" +
         std::to_string(i % 100) + ".00</em></div>\n</li>\n";
}

// Whole copies are appended until size is reached, so the result can pass size by less than one
// piece. The reserve covers that overrun.
std::string repeated_to_size(const std::string& piece, size_t size) {
  std::string s;
  s.reserve(size + piece.size());
  while (s.size() < size) s += piece;
  return s;
}

struct Scanned {
  ListingPage page;
  long long ms = 0;
};

// The timed span includes cut_at_pager as well as the scan, but not building the scanner.
Scanned scan(const std::string& page_text) {
  ListingScanner scanner("item.localhost");
  const auto start = std::chrono::steady_clock::now();
  Scanned s;
  // The text is cut at the pager marker before scanning, which is why the case with an item after
  // the pager expects no rows.
  s.page = scanner.scan(cut_at_pager(page_text));
  s.ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return s;
}

TEST(BadListingPage, HugeAndHostileMarkupEndsWithAClearResult) {
  const std::string pager = "<div class=\"分页器\">";
  // Hostile inputs are either 256 KiB or 1 MiB, depending on what scaled picks.
  const size_t hostile = scaled(256u << 10, 1u << 20);
  std::string many_items;
  int items = 0;
  while (many_items.size() < scaled(2u << 20, kTenMegabytes)) many_items += ordinary_item(items++);

  // items counts the ordinary items that were appended, and the megabytes-of-items case must scan
  // exactly this many rows.
  RecordProperty("items in the page of items", items);
  struct Case {
    const char* name;
    std::string text;
    size_t rows;
  } cases[] = {
      {"10 MB of markup without the pager marker",
       repeated_to_size("<div><p>没有分页器的页面</p></div>\n", kTenMegabytes), 0},
      {"markup without items, then the pager",
       repeated_to_size("<div class=\"x\"><span>文字</span></div>\n", scaled(2u << 20, kTenMegabytes)) +
           pager,
       0},
      {"megabytes of items, then the pager", many_items + pager, static_cast<size_t>(items)},
      {"items after the pager", pager + ordinary_item(1), 0},
      {"no markers at all", "<html><body>nothing here</body></html>", 0},
      {"unclosed ordinary anchors",
       repeated_to_size("<div class=\"image\">\n\t<a href=\"http://detail.localhost/offer/1.html\" title=\"",
                        hostile) +
           pager,
       0},
      {"unclosed shop-front anchors", repeated_to_size("<a class=\"item-name\" href=\"?id=", hostile) + pager,
       0},
      {"new-Tmall anchors without target",
       repeated_to_size("<a class=\"item-name\" x href=\"?id=1\" ", hostile) + pager, 0},
      {"shop-street titles without href", repeated_to_size("<a title=\"t\"  href=\"?id=", hostile) + pager,
       0},
      {"nested anchors", repeated_to_size("<a class=\"item-name\" href=\"", hostile) + pager, 0},
  };
  // Only row counts are asserted. Each case's milliseconds are recorded as a property without any
  // limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scanned s = scan(c.text);
    EXPECT_EQ(s.page.rows.size(), c.rows);
    RecordProperty(c.name, static_cast<int>(s.ms));
  }
}

TEST(BadListingPage, ACrawlOfHugeAndHostilePagesReportsEachPageOnce) {
  // A shop whose probe announces four pages: megabytes of items, hostile markup, no pager, and an
  // empty answer.
  std::string items_page;
  int items = 0;
  while (items_page.size() < scaled(2u << 20, kTenMegabytes)) items_page += ordinary_item(items++);
  items_page += "<div class=\"分页器\">";
  // Page 1 holds all the items. Page 2 is hostile markup, page 3 has no pager, and page 4 is
  // empty, which the test expects to be the one page reported as failed.
  const std::string pages[] = {
      utf8_to_gbk(items_page),
      utf8_to_gbk(repeated_to_size("<a class=\"item-name\" x href=\"?id=1\" ", scaled(256u << 10, 1u << 20)) +
                  "<div class=\"分页器\">"),
      utf8_to_gbk(repeated_to_size("<p>没有分页器</p>", 1u << 20)),
      "",
  };
  // The pages array already holds GBK copies, so the UTF-8 text is dropped to free its megabytes.
  items_page.clear();
  CannedServer shop;
  shop.on("/page/offerlist.htm", [&pages](const httplib::Request& req, httplib::Response& res) {
    // A request without pageNum is the probe, and its answer announces four pages.
    if (!req.has_param("pageNum")) {
      res.set_content(utf8_to_gbk("<em class=\"page-count\">4</em>页 <span class=\"offer-count\">9</em>条"),
                      "text/html");
      return;
    }
    const int n = std::atoi(req.get_param_value("pageNum").c_str());
    // A pageNum outside 1 to 4 gets no content.
    if (n >= 1 && n <= 4) res.set_content(pages[n - 1], "text/html");
  });
  TempFolder home("crawl-hostile");
  shop.write_home(home.path(), 5);
  const fs::path list = home / "list.txt";
  CliResult r = run_cli(
      home.path(), {"collect", "--mode", "shop", "http://" + shop.host() + "/", "--list", list.string()});
  ASSERT_EQ(r.code, cli::kExitDone) << r.err;
  // Each page's progress line must appear exactly once, so no page is read twice or skipped.
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(count_of(r.out, "正在读取宝贝列表 第：  " + std::to_string(p) + " /4 页"), 1) << p;
  // Pages 1 to 3 count as read even though only page 1 yields items.
  EXPECT_EQ(count_of(r.out, "读取成功"), 3);
  EXPECT_EQ(count_of(r.out, "读取失败 第：  4 /4 页"), 1);
  // The extracted total equals the items of page 1 alone, so the hostile and empty pages add no
  // rows.
  EXPECT_EQ(count_of(r.out, "宝贝下载完成 【共提取了：  " + std::to_string(items) + "  个宝贝】"), 1);
  // The list file must hold exactly one line for each item extracted.
  EXPECT_EQ(read_list(list).size(), static_cast<size_t>(items));
}

}  // namespace
}  // namespace kestrova::test
