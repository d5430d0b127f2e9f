// The market clock: deterministic by the seed, every kind of move, what the gateway serves after
// a move, and the admin requests (loopback only).
#include "sim/market.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "api/offer_get.h"
#include "sim/simulator.h"
#include "sim_client.h"

using kestrova::sim::MarketChange;
using kestrova::sim::Options;
using kestrova::sim::Simulator;

namespace {

// One configuration for all market tests; only the seed varies, so runs can be compared by seed.
Options market_options(uint64_t seed) {
  Options o;
  o.seed = seed;
  o.shops = 4;
  o.items = 40;
  o.keys = 2;
  return o;
}

// One line per change, so vectors of changes compare field by field: day 3, offer "42", "price",
// "9.90" to "8.50" gives "3 42 price 9.90 > 8.50".
std::string row(const MarketChange& c) {
  return std::to_string(c.day) + " " + c.offer_id + " " + c.what + " " + c.before + " > " + c.after;
}

std::vector<std::string> rows(const std::vector<MarketChange>& changes) {
  std::vector<std::string> out;
  for (const auto& c : changes) out.push_back(row(c));
  return out;
}

// The offer document the gateway gives now, through the program's own address and signature.
std::string served(Simulator& sim, const std::string& id) {
  // The last key pair signs the request; market_options sets two keys, so this is the second.
  const auto& key = sim.keys().back();
  return sim_get(sim.port(), kestrova::build_offer_get_address(id, key.appkey, key.appsecret,
                                                               sim.server_settings().api_gateway_host))
      .body;
}

}  // namespace

TEST(MarketTest, TheSeedDecidesEveryMove) {
  // a and b share seed 7 and must move identically; c, with seed 8, must differ.
  Simulator a(market_options(7)), b(market_options(7)), c(market_options(8));
  ASSERT_TRUE(a.start() && b.start() && c.start());
  const auto moved = a.advance_market(5);
  EXPECT_FALSE(moved.empty());
  EXPECT_EQ(rows(moved), rows(b.advance_market(5)));
  EXPECT_NE(rows(moved), rows(c.advance_market(5)));
  EXPECT_EQ(a.market_day(), 5);
  // With no argument the whole history comes back, which here is just the first five days.
  EXPECT_EQ(rows(a.market_changes()), rows(moved));
  const auto later = a.advance_market(2);
  // market_changes(5) keeps only changes after day 5, which are exactly the two later days' moves.
  EXPECT_EQ(rows(a.market_changes(5)), rows(later));
  for (const auto& change : later) EXPECT_GT(change.day, 5);
}

TEST(MarketTest, EveryKindOfMoveHappensAndOneOfferMovesOncePerRequest) {
  Simulator sim(market_options(3));
  ASSERT_TRUE(sim.start());
  std::map<std::string, std::string> before;  // price and title of each offer before the moves
  for (const auto* item : sim.items()) before[item->id] = item->retail_price + "|" + item->title;
  const auto moved = sim.advance_market(10);
  std::set<std::string> kinds;
  std::map<std::string, std::set<int>> days_of;
  for (const auto& c : moved) {
    kinds.insert(c.what);
    // Collects, per offer, the days on which it moved during these ten days.
    days_of[c.offer_id].insert(c.day);
    EXPECT_NE(c.before, c.after) << row(c);
  }
  // Compared as a set, so the moves must cover exactly these eight kinds, no more and no fewer.
  EXPECT_EQ(kinds, (std::set<std::string>{"price", "sku_price", "title", "out_of_stock", "back_in_stock",
                                          "sku_added", "sku_gone", "gone"}))
      << "the seed no longer moves every kind: pick another";
  // Within one request an offer's changes all fall on a single day.
  for (const auto& [id, days] : days_of) EXPECT_EQ(days.size(), 1u) << id;

  // What the gateway serves now carries each move.
  for (const auto& c : moved) {
    // The document is fetched once all ten days have moved, through the same signed address the
    // program builds.
    const std::string doc = served(sim, c.offer_id);
    if (c.what == "price") {
      EXPECT_NE(doc.find("<retailPrice><amount>" + c.after + "</amount>"), std::string::npos) << row(c);
    } else if (c.what == "title") {
      EXPECT_NE(doc.find("<subject>" + c.after + "</subject>"), std::string::npos) << row(c);
    } else if (c.what == "sku_added") {
      EXPECT_NE(doc.find("<specId>" + c.after + "</specId>"), std::string::npos) << row(c);
    } else if (c.what == "sku_gone") {
      EXPECT_EQ(doc.find("<specId>" + c.before + "</specId>"), std::string::npos) << row(c);
    } else if (c.what == "gone" && c.after == "商品不存在") {
      // An offer gone with this message makes the gateway answer with an error msg; any other gone
      // value must appear as the offer status.
      EXPECT_NE(doc.find("<msg>商品不存在</msg>"), std::string::npos) << row(c);
    } else if (c.what == "gone") {
      EXPECT_NE(doc.find("<offerStatus>" + c.after + "</offerStatus>"), std::string::npos) << row(c);
    } else if ((c.what == "out_of_stock" || c.what == "back_in_stock") &&
               c.after.find(':') != std::string::npos) {
      // SKU-level stock moves carry "spec:count": "3344:0" gives spec "3344" and count "0", and
      // the spec must appear directly before its price element.
      const std::string spec = c.after.substr(0, c.after.find(':'));
      const std::string count = c.after.substr(c.after.find(':') + 1);
      EXPECT_NE(doc.find("<specId>" + spec + "</specId><price>"), std::string::npos) << row(c);
      EXPECT_NE(doc.find("<canBookCount>" + count + "</canBookCount>"), std::string::npos) << row(c);
    } else if (c.what == "out_of_stock" || c.what == "back_in_stock") {
      // Offer-level stock moves carry no colon and show as the amount on sale.
      EXPECT_NE(doc.find("<amountOnSale>" + c.after + "</amountOnSale>"), std::string::npos) << row(c);
    }
  }
  // A second request moves offers the first one moved as well (a sold-out SKU comes back).
  const auto again = sim.advance_market(10);
  // count gives 0 or 1, so this counts the second request's changes whose offer also moved in the
  // first.
  size_t moved_twice = 0;
  for (const auto& c : again) moved_twice += days_of.count(c.offer_id);
  EXPECT_GT(moved_twice, 0u);
}

TEST(MarketTest, AdminRequestsMoveTheClockAndListTheChanges) {
  Simulator sim(market_options(3));
  ASSERT_TRUE(sim.start());
  httplib::Client client("127.0.0.1", sim.port());
  auto advanced = client.Post("/admin/market/advance?days=2");
  ASSERT_TRUE(advanced);
  EXPECT_EQ(advanced->status, 200);
  // The answer is the change list of the whole history labelled with the new day, followed by a
  // newline.
  EXPECT_EQ(advanced->body, kestrova::sim::market_changes_json(2, sim.market_changes()) + "\n");
  EXPECT_EQ(sim.market_day(), 2);
  auto listed = client.Get("/admin/market/changes?after_day=1");
  ASSERT_TRUE(listed);
  // after_day=1 lists only the day-2 changes, still labelled with the current day 2.
  EXPECT_EQ(listed->body, kestrova::sim::market_changes_json(2, sim.market_changes(1)) + "\n");

  struct Case {
    const char* method;
    const char* target;
    int status;
  };
  // A GET to advance and an unknown admin path give 404; a negative or non-numeric day count gives
  // 400.
  for (const Case& c :
       {Case{"GET", "/admin/market/advance?days=1", 404}, Case{"POST", "/admin/market/advance?days=-1", 400},
        Case{"POST", "/admin/market/advance?days=x", 400},
        Case{"GET", "/admin/market/changes?after_day=x", 400}, Case{"GET", "/admin/nothing", 404}}) {
    auto res = std::string(c.method) == "GET" ? client.Get(c.target) : client.Post(c.target);
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.method << " " << c.target;
  }
  // The refused requests must leave the day where the first advance put it.
  EXPECT_EQ(sim.market_day(), 2) << "a refused request moved the clock";
}

TEST(MarketTest, OnlyLoopbackPeersMayMoveTheMarket) {
  struct Case {
    const char* peer;
    bool loopback;
  };
  for (const Case& c :
       {Case{"127.0.0.1", true}, Case{"127.3.2.1", true}, Case{"::1", true}, Case{"::ffff:127.0.0.1", true},
        Case{"192.168.1.5", false}, Case{"10.0.0.1", false}, Case{"::ffff:10.0.0.1", false},
        Case{"fe80::1", false}, Case{"", false}, Case{"127.0.0.1.evil", false}})
    EXPECT_EQ(kestrova::sim::is_loopback_peer(c.peer), c.loopback) << c.peer;
}
