// Shop pages as the harvester and the crawler read them: GBK bytes, the probe markers, the pager
// marker, and the four layouts' item and price expressions.
#include <gtest/gtest.h>

#include <boost/regex.hpp>
#include <map>

#include "itemlist/listing_layouts.h"
#include "sim/simulator.h"
#include "sim_client.h"
#include "text/codepage.h"
#include "text/slicing.h"

using kestrova::sim::CatalogueItem;
using kestrova::sim::Options;
using kestrova::sim::Simulator;

namespace {

// One listing row as a crawl reads it: title, price and offer id.
struct Row {
  std::string name, price, id;
};

std::vector<boost::smatch> all_matches(const std::string& text, const char* pattern) {
  // Perl syntax and case-insensitive; the pattern is compiled again on each call.
  boost::regex re(pattern, boost::regex::perl | boost::regex::icase);
  std::vector<boost::smatch> out;
  // Collects every non-overlapping match in order; each smatch points into text, so text must
  // outlive the returned matches.
  for (boost::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) out.push_back(*it);
  return out;
}

// What a crawl worker makes of one listing page: the layout it recognises and the rows.
std::vector<Row> crawl_page(const std::string& page_text, std::string& layout) {
  // Keeps the text up to the first byte of the pager marker, so rows after the pager are not read;
  // a page without the marker gives an empty cut and no rows.
  std::string cut =
      page_text.substr(0, page_text.find("分页器") == std::string::npos ? 0 : page_text.find("分页器") + 1);
  std::vector<boost::smatch> items, prices;
  const kestrova::ListingLayout* table = nullptr;
  // Layouts are tried in table order and the first whose item expression matches wins; if none
  // match, items stays empty and layout names the last one tried.
  for (const auto& l : kestrova::kListingLayouts) {
    table = &l;
    layout = l.name;
    items = all_matches(cut, l.items);
    prices = all_matches(cut, l.prices);
    if (!items.empty()) break;
  }
  std::vector<Row> rows;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& m = items[i];
    Row r;
    // Prices pair with items by position; an item without a matching price gets an empty price.
    r.price = i < prices.size() ? prices[i][table->price_group].str() : "";
    r.name = m[table->title_group];
    const std::string link = m[table->link_group];
    // The id comes from the link group by layout: the text between "offer/" and ".html", the group
    // as is, or the text before the first '&' ("123&x=1" gives "123"; no '&' gives an empty id).
    switch (table->link) {
      case kestrova::ListingLink::OfferAddress:
        r.id = kestrova::text_between(link, "offer/", ".html");
        break;
      case kestrova::ListingLink::Id:
        r.id = link;
        break;
      case kestrova::ListingLink::IdBeforeAmpersand:
        r.id = link.find('&') == std::string::npos ? "" : link.substr(0, link.find('&'));
        break;
    }
    // Rows whose id came out empty are dropped.
    if (!r.id.empty()) rows.push_back(r);
  }
  return rows;
}

// Five shops of 23 items at ten per page, so each shop listing has three pages of 10, 10 and 3
// rows.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.shops = 5;
    o.items = 23;
    o.items_per_page = 10;
    sim_ = std::make_unique<Simulator>(o);
    ASSERT_TRUE(sim_->start());
  }
  // A page as the program reads it; checks that the bytes are GBK.
  std::string page(const std::string& url) {
    Answer a = sim_get(sim_->port(), url);
    EXPECT_EQ(a.status, 200) << url;
    // The Content-Type header must name gbk.
    EXPECT_NE(a.content_type.find("gbk"), std::string::npos);
    std::string text = kestrova::gbk_to_utf8(a.body);
    // Converting back must reproduce the exact bytes received; any difference means the body was
    // not GBK.
    EXPECT_EQ(kestrova::utf8_to_gbk(text), a.body) << "not GBK: " << url;
    return text;
  }
  // Expected rows for ids[from, from + count), clipped at the end: 23 ids from 20 with count 10
  // give 3 rows, from 30 give none.
  std::vector<Row> expected_rows(const std::vector<std::string>& ids, size_t from, size_t count) {
    std::vector<Row> rows;
    for (size_t i = from; i < ids.size() && i < from + count; ++i) {
      const CatalogueItem* it = sim_->item(ids[i]);
      rows.push_back({it->title, it->price, it->id});
    }
    return rows;
  }
  std::unique_ptr<Simulator> sim_;
};

void expect_rows(const std::vector<Row>& got, const std::vector<Row>& want, const std::string& where) {
  // Sizes are asserted first so the loop below never indexes past either vector.
  ASSERT_EQ(got.size(), want.size()) << where;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << where << " row " << i;
    EXPECT_EQ(got[i].name, want[i].name) << where << " row " << i;
    EXPECT_EQ(got[i].price, want[i].price) << where << " row " << i;
  }
}

// The harvester's probe: item count and page count from the first page.
void probe(const std::string& page, bool list_mode, std::string& count, int& pages) {
  using kestrova::text_between;
  using kestrova::trim_blanks;
  // Fallback count markers for when offer-count is absent; list pages and shop pages use different
  // ones.
  const char* fb_left = list_mode ? "共搜索到<em>" : "erinfo_wplist\">";
  const char* fb_right = list_mode ? "</span></em>个符合条件的产品" : "条</a>";
  count = trim_blanks(text_between(page, "offer-count\">", "</em>条"));
  if (count.empty()) count = trim_blanks(text_between(page, fb_left, fb_right));
  // The page count comes from either of two markers; atoi turns an absent or non-numeric value
  // into 0.
  std::string p = text_between(page, "<em class=\"page-count\">", "</em>页");
  if (p.empty()) p = text_between(page, "<b class=\"ui-page-s-len\">", "</b>");
  pages = std::atoi(p.c_str());
  // With no page count, the fallback count decides: "0" means no pages, anything else one page.
  if (pages == 0) pages = trim_blanks(text_between(page, fb_left, fb_right)) == "0" ? 0 : 1;
}

}  // namespace

TEST_F(PagesTest, ShopListingsFollowTheirLayoutPageByPage) {
  const auto& shops = sim_->shops();
  ASSERT_EQ(shops.size(), 5u);
  // Layout by shop number: shops one to four each get a different one, and the fifth repeats the
  // first.
  const char* rotation[] = {"普通", "旺铺", "店铺街", "新天猫", "普通"};
  for (const auto& shop : shops) {
    EXPECT_EQ(shop.layout, rotation[shop.number - 1]);
    EXPECT_EQ(shop.host, "shop" + std::to_string(shop.number) + ".localhost:" + std::to_string(sim_->port()));
    std::string count;
    int pages = 0;
    probe(page("http://" + shop.host + "/page/offerlist.htm"), false, count, pages);
    EXPECT_EQ(count, "23") << shop.layout;
    EXPECT_EQ(pages, 3) << shop.layout;
    EXPECT_EQ(shop.pages, 3);
    // Goes one page past the last, where expected_rows from 30 of 23 ids is empty, so no rows may
    // appear there.
    for (int n = 1; n <= pages + 1; ++n) {
      std::string layout;
      auto rows = crawl_page(
          page("http://" + shop.host + "/page/offerlist.htm?&pageNum=" + std::to_string(n)), layout);
      // Only real pages have their layout checked; past the end no layout matches and layout names
      // the last one tried.
      if (n <= pages) {
        EXPECT_EQ(layout, shop.layout) << "page " << n;
      }
      // Page n starts at id (n - 1) * 10, so page 2 covers ids 10 to 19.
      expect_rows(rows, expected_rows(shop.item_ids, (n - 1) * 10u, 10),
                  shop.layout + " page " + std::to_string(n));
    }
  }
}

TEST_F(PagesTest, ListsAreRecognisedProbedAndCrawled) {
  const auto& shops = sim_->shops();
  std::map<std::string, int> kinds_seen;
  for (const auto& shop : shops) {
    for (const auto& list : shop.lists) {
      const std::string& a = list.address;
      // the address recognition of list mode, later tests overriding earlier ones
      int kind = 0;
      std::string base;
      // Kinds are 1 for scid, 2 for category, 3 for the address used as is; later tests overwrite
      // earlier ones, so an address with both scid= and keywords= ends up as kind 3.
      if (a.find("scid=") != std::string::npos)
        kind = 1, base = kestrova::text_between(a, "&scid=", "&", 1, true);
      if (a.find("catId=") != std::string::npos)
        kind = 2, base = kestrova::text_between(a, "&catId=", "&", 1, true);
      if (a.find("category-") != std::string::npos)
        kind = 2, base = kestrova::text_between(a, "category-", ".", 1, true);
      if (a.find("offerlist_") != std::string::npos || a.find("keywords=") != std::string::npos)
        kind = 3, base = a;
      ASSERT_NE(kind, 0) << a;
      ASSERT_FALSE(base.empty()) << a;
      kinds_seen[list.kind] += 1;

      std::string count;
      int pages = 0;
      probe(page(a), true, count, pages);
      EXPECT_EQ(count, std::to_string(list.item_ids.size())) << a;
      // Page count is the item count rounded up to tens: 23 gives (23 + 9) / 10 = 3, and 0 gives
      // 0.
      EXPECT_EQ(pages, static_cast<int>((list.item_ids.size() + 9) / 10)) << a;
      std::vector<Row> got;
      // A list with no pages skips the loop and leaves got empty, matching its empty expectation.
      for (int n = 1; n <= pages; ++n) {
        std::string N = std::to_string(n), url;
        // Kinds 1 and 2 rebuild a shop search address from the extracted value; kind 3 appends the
        // page number to the list address itself.
        if (kind == 1)
          url = "http://" + shop.host + "/search.htm?&search=y&scid=" + base +
                "&viewType=grid&orderType=_hotsell&pageNum=" + N;
        else if (kind == 2)
          url = "http://" + shop.host + "/search.htm?&search=y&catId=" + base +
                "&viewType=grid&orderType=_hotsell&pageNum=" + N;
        else
          url = base + "?&pageNum=" + N;
        std::string layout;
        auto rows = crawl_page(page(url), layout);
        // Every list page must be recognised as the shop's own layout.
        EXPECT_EQ(layout, shop.layout) << url;
        got.insert(got.end(), rows.begin(), rows.end());
      }
      expect_rows(got, expected_rows(list.item_ids, 0, list.item_ids.size()), a);
    }
  }
  EXPECT_GT(kinds_seen["category"], 0);
  EXPECT_GT(kinds_seen["scid"], 0);
  EXPECT_GT(kinds_seen["keywords"], 0);
  // the first shop has an empty category: count "0" and no page count, so nothing is crawled
  bool empty_seen = false;
  for (const auto& list : shops[0].lists) empty_seen |= list.item_ids.empty();
  EXPECT_TRUE(empty_seen);
}

TEST_F(PagesTest, ItemPagesCarryOfferIdAndTitle) {
  int blank_title_tags = 0;
  for (const CatalogueItem* it : sim_->items()) {
    // Only shop 1's items are checked, each through its own item page and through the item host
    // with its id.
    if (it->shop != 1) continue;
    const std::string taobao =
        "http://item.localhost:" + std::to_string(sim_->port()) + "/item.htm?id=" + it->id;
    for (const std::string& url : {it->item_page, taobao}) {
      std::string text = page(url);
      EXPECT_EQ(kestrova::trim_blanks(kestrova::text_between(text, "offer_id:\"", "\",")), it->id) << url;
      std::string title = kestrova::text_between(text, "<title>", "</title>");
      // Accepts both title tag spellings; the count below requires at least one item with
      // title_tag_blank set.
      if (title.empty()) title = kestrova::text_between(text, "<title >", "</title>");
      EXPECT_EQ(title, it->title) << url;
    }
    blank_title_tags += it->title_tag_blank;
  }
  EXPECT_GT(blank_title_tags, 0);
  // An unknown offer gives 404, and its body carries no offer_id marker.
  Answer missing = sim_get(sim_->port(), "http://detail.localhost/offer/123.html");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(kestrova::text_between(kestrova::gbk_to_utf8(missing.body), "offer_id:\"", "\","), "");
}

TEST_F(PagesTest, ConfigurationFileListsTheKeyPairs) {
  Answer a = sim_get(sim_->port(), sim_->server_settings().config_endpoint + "/logo.xml");
  ASSERT_EQ(a.status, 200);
  // Captures the appkey and appsecret of each self-closing element in document order, to be
  // matched against keys() by position.
  auto pairs = all_matches(a.body, "<\\w+ appkey=\"(\\w*)\" appsecret=\"(\\w*)\"/>");
  ASSERT_EQ(pairs.size(), sim_->keys().size());
  ASSERT_EQ(pairs.size(), 3u);
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(pairs[i][1].str(), sim_->keys()[i].appkey);
    EXPECT_EQ(pairs[i][2].str(), sim_->keys()[i].appsecret);
    // Keys are seven characters long and secrets ten.
    EXPECT_EQ(pairs[i][1].length(), 7);
    EXPECT_EQ(pairs[i][2].length(), 10);
  }
}

// Neither simulator is started: the catalogue is compared as built at construction.
TEST(CatalogueTest, SameSeedSameCatalogue) {
  Options o;
  o.shops = 2;
  o.items = 8;
  Simulator a(o), b(o);
  o.seed = 2;
  // c is built after the seed change, so only c uses seed 2; a and b share the default seed.
  Simulator c(o);
  // Two shops of eight items give sixteen.
  ASSERT_EQ(a.items().size(), 16u);
  bool differs = false;
  for (size_t i = 0; i < a.items().size(); ++i) {
    EXPECT_EQ(a.items()[i]->id, b.items()[i]->id);
    EXPECT_EQ(a.items()[i]->title, b.items()[i]->title);
    EXPECT_EQ(a.items()[i]->details, b.items()[i]->details);
    // At least one id must differ under the other seed; titles and details are compared only
    // between a and b.
    differs |= a.items()[i]->id != c.items()[i]->id;
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.keys()[0].appsecret, b.keys()[0].appsecret);
}
