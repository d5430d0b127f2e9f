/*
 * Moves the simulated market on by one day. move_market_one_day draws one number per offer from a
 * generator seeded by the seed and the day, picks at most one kind of change by the cumulative
 * Odds, and lets a Day apply it to the offer while appending MarketChange records. Offers already
 * marked in the caller's touched vector are skipped, so the caller decides the span over which an
 * offer changes at most once. is_loopback_peer and market_changes_json serve the market's admin
 * answers.
 */
#include "sim/market.h"

#include <cstdio>

#include "sim/random.h"
#include "sim/summary_json.h"
#include "text/number.h"

namespace kestrova::sim {
namespace {

// Shares of the untouched offers that move each day, by kind.
struct Odds {
  // The shares are used cumulatively and add up to 0.22, so a draw of 0.22 or more leaves the
  // offer unchanged.
  double price = 0.06, title = 0.02, stock = 0.06, sku_added = 0.03, sku_gone = 0.02, closed = 0.02,
         removed = 0.01;
};

// Multiplies leading_decimal's value by 100 and rounds to the nearest cent; for example, "9.99"
// gives 999.
int cents_of(const std::string& money) { return static_cast<int>(leading_decimal(money) * 100 + 0.5); }

std::string moved(const std::string& price, int percent) {
  if (price.empty()) return price;
  const int old = cents_of(price);
  // For example, 1000 cents at +10 gives 1100. At 5 cents and +5, integer division leaves 5, so
  // the line below forces 6.
  int now = old * (100 + percent) / 100;
  if (now == old) now += percent > 0 ? 1 : -1;
  // The price never falls below one cent, and an empty price stays empty.
  return money(now < 1 ? 1 : now);
}

// The SKUs a buyer picks: the children, or a colour that has none.
std::vector<CatalogueSku*> leaves(CatalogueItem& item) {
  std::vector<CatalogueSku*> out;
  for (auto& s : item.skus) {
    if (s.children.empty()) {
      out.push_back(&s);
    } else {
      for (auto& c : s.children) out.push_back(&c);
    }
  }
  return out;
}

std::string spec_count(const CatalogueSku& s) { return s.spec_id + ":" + std::to_string(s.can_book); }

class Day {
 public:
  Day(CatalogueItem& item, int day, Random& r, std::vector<MarketChange>& out)
      : item_(item), day_(day), r_(r), out_(out) {}

  void note(const std::string& what, const std::string& before, const std::string& after) {
    out_.push_back({day_, item_.id, what, before, after});
  }

  // One percentage moves the retail price, every price range and every leaf SKU together. The
  // offer's price then follows its last range's price.
  void price() {
    int percent = r_.range(5, 30);
    if (r_.below(2)) percent = -r_.range(5, 20);
    const std::string before = item_.retail_price;
    item_.retail_price = moved(item_.retail_price, percent);
    note("price", before, item_.retail_price);
    for (auto& range : item_.price_ranges) range.price = moved(range.price, percent);
    if (!item_.price_ranges.empty()) item_.price = item_.price_ranges.back().price;
    for (CatalogueSku* s : leaves(item_)) {
      const std::string old = s->price;
      s->price = moved(s->price, percent);
      // Every leaf SKU takes the offer's new retail price, not its own moved one.
      s->retail_price = item_.retail_price;
      note("sku_price", s->spec_id + ":" + old, s->spec_id + ":" + s->price);
    }
  }

  void title() {
    const std::string before = item_.title;
    item_.title = "【降价】" + item_.title;
    note("title", before, item_.title);
  }

  // A SKU sells out, or one sold out comes back; an offer without SKUs as a whole.
  void stock() {
    std::vector<CatalogueSku*> skus = leaves(item_);
    if (skus.empty()) {
      const std::string before = item_.amount_on_sale;
      // An offer without SKUs swaps between "0" and a fresh amount.
      item_.amount_on_sale = before == "0" ? std::to_string(r_.range(10, 999)) : "0";
      note(before == "0" ? "back_in_stock" : "out_of_stock", before, item_.amount_on_sale);
      return;
    }
    // The first sold-out leaf comes back; only when no leaf is sold out does a randomly chosen one
    // sell out.
    for (CatalogueSku* s : skus) {
      if (s->can_book == 0) {
        const std::string before = spec_count(*s);
        s->can_book = r_.range(5, 500);
        note("back_in_stock", before, spec_count(*s));
        return;
      }
    }
    CatalogueSku* s = skus[r_.below(skus.size())];
    const std::string before = spec_count(*s);
    s->can_book = 0;
    note("out_of_stock", before, spec_count(*s));
  }

  // Only offers that have SKUs gain one: a size under the first colour, or another colour.
  bool sku_added() {
    std::vector<CatalogueSku*> skus = leaves(item_);
    if (skus.empty()) return false;
    CatalogueSku added = *skus.front();
    // The new id is the offer id's last six characters, then "8", then the day; for example,
    // "...123456" on day 3 gives "12345683".
    added.spec_id = item_.id.substr(item_.id.size() - 6) + "8" + std::to_string(day_);
    added.value = item_.skus.front().children.empty() ? "紫色" : "XXL";
    added.can_book = r_.range(5, 500);
    added.sale_count = 0;
    added.children.clear();
    note("sku_added", "", added.spec_id);
    // When the first colour has no sizes the copy becomes a new colour, and otherwise it becomes a
    // size under the first colour.
    if (item_.skus.front().children.empty()) {
      item_.skus.push_back(added);
    } else {
      item_.skus.front().children.push_back(added);
    }
    return true;
  }

  // The last SKU goes, when it is not the only one.
  bool sku_gone() {
    // Returning false means the day's draw counts as no move for this offer.
    if (leaves(item_).size() < 2) return false;
    CatalogueSku& last = item_.skus.back();
    if (last.children.empty()) {
      note("sku_gone", last.spec_id, "");
      item_.skus.pop_back();
    } else {
      note("sku_gone", last.children.back().spec_id, "");
      last.children.pop_back();
      // A colour whose last size goes is removed with it.
      if (last.children.empty()) item_.skus.pop_back();
    }
    return true;
  }

  void closed() {
    const std::string before = item_.offer_status;
    item_.offer_status = r_.below(2) ? "closed" : "expired";
    note("gone", before, item_.offer_status);
  }

  void removed() {
    // The change records the status held before the removal.
    item_.removed = true;
    note("gone", item_.offer_status, "商品不存在");
  }

 private:
  CatalogueItem& item_;
  int day_;
  Random& r_;
  std::vector<MarketChange>& out_;
};

}  // namespace

std::vector<MarketChange> move_market_one_day(Catalogue& catalogue, uint64_t seed, int day,
                                              std::vector<bool>& touched) {
  const Odds odds;
  // The seed and the day are mixed into one generator seed, so each pair gives its own sequence.
  Random r(seed * 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(day) * 0xD1B54A32D192ED03ull));
  std::vector<MarketChange> out;
  // Resizing keeps existing marks and adds unmarked entries for new items.
  touched.resize(catalogue.items.size());
  char stamp[32];
  // All offers moved on one day share this stamp.
  std::snprintf(stamp, sizeof stamp, "2025%04d120000000+0800", 100 + day);
  for (size_t i = 0; i < catalogue.items.size(); ++i) {
    CatalogueItem& item = catalogue.items[i];
    // One draw per offer and day whatever happens, so each offer's fate depends on the seed alone.
    const double x = r.unit();
    // Offers that are already touched, removed or not "published" are skipped after their draw is
    // made.
    if (touched[i] || item.removed || item.offer_status != "published") continue;
    Day d(item, day, r, out);
    double edge = 0;
    bool moved_now = true;
    if (x < (edge += odds.price)) {
      d.price();
    } else if (x < (edge += odds.title)) {
      d.title();
    } else if (x < (edge += odds.stock)) {
      d.stock();
    } else if (x < (edge += odds.sku_added)) {
      moved_now = d.sku_added();
    } else if (x < (edge += odds.sku_gone)) {
      moved_now = d.sku_gone();
    } else if (x < (edge += odds.closed)) {
      d.closed();
    } else if (x < (edge += odds.removed)) {
      d.removed();
    } else {
      moved_now = false;
    }
    // When sku_added or sku_gone refuse, the offer stays unmarked and can still move on a later
    // day.
    if (moved_now) {
      touched[i] = true;
      item.gmt_modified = stamp;
    }
  }
  return out;
}

bool is_loopback_peer(const std::string& address) {
  std::string v4 = address;
  if (v4.rfind("::ffff:", 0) == 0) v4 = v4.substr(7);
  // Accepts "::1", or text that starts "127." and holds only digits and dots; "127.x" is refused.
  return address == "::1" ||
         (v4.rfind("127.", 0) == 0 && v4.find_first_not_of("0123456789.") == std::string::npos);
}

std::string market_changes_json(int day, const std::vector<MarketChange>& changes) {
  // For example, day 2 with no changes gives {"day":2,"changes":[]}; strings go through
  // json_string.
  std::string j = "{\"day\":" + std::to_string(day) + ",\"changes\":[";
  for (size_t i = 0; i < changes.size(); ++i) {
    const MarketChange& c = changes[i];
    if (i) j += ",";
    j += "{\"day\":" + std::to_string(c.day) + ",\"offer_id\":" + json_string(c.offer_id) +
         ",\"what\":" + json_string(c.what) + ",\"before\":" + json_string(c.before) +
         ",\"after\":" + json_string(c.after) + "}";
  }
  return j + "]}";
}

}  // namespace kestrova::sim
