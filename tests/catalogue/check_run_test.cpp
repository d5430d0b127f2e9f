// The check run against the simulator with the real store: its results are the market's moves,
// each is recorded before it is reported, and a stop or a failed write loses nothing recorded.
#include "catalogue/check_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "api/xml_document.h"
#include "catalogue_fixture.h"
#include "sim/offer_document.h"
#include "sim/simulator.h"
#include "support/files.h"

namespace kestrova {
namespace {

class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Options o;
    o.seed = 11;
    o.shops = 2;
    o.items = 20;
    o.keys = 2;
    sim_ = std::make_unique<sim::Simulator>(o);
    ASSERT_TRUE(sim_->start());
    for (const auto& k : sim_->keys()) pool_.push_back({k.appkey, k.appsecret});
    store_ = test::open_ok(folder_.path() / "catalogue.db");
    ASSERT_TRUE(store_);
    // Every item as a package would have recorded it.
    std::vector<CopiedItem> items;
    for (const auto* item : sim_->items()) {
      XmlDocument doc;
      doc.load(sim::offer_document(*item), true, true);
      items.push_back(
          {read_offer_snapshot(doc), item->item_page, {"/p/taobao.csv", 5, "2026-12-01 08:00:00", ""}});
    }
    ASSERT_TRUE(store_->record_copies(items).ok);
    options_.gateway_host = sim_->server_settings().api_gateway_host;
    options_.fetcher = PageFetcher(5);
  }

  std::vector<CatalogueEntry> entries() {
    std::vector<CatalogueEntry> out;
    EXPECT_TRUE(store_->entries({}, out).ok);
    return out;
  }

  static std::multiset<std::string> rows(const std::vector<sim::MarketChange>& changes) {
    std::multiset<std::string> out;
    for (const auto& c : changes) out.insert(c.offer_id + "|" + c.what + "|" + c.before + "|" + c.after);
    return out;
  }

  test::TempFolder folder_{"check-run"};
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<CatalogueStore> store_;
  ApiKeyPool pool_;
  CheckRunOptions options_;
};

TEST_F(CheckRunTest, FindsTheMarketsMovesAndReportsEachResultOnceRecorded) {
  const auto truth = rows(sim_->advance_market(4));
  std::multiset<std::string> found;
  std::set<std::string> reported;
  int reported_before_recorded = 0;
  const CheckTotals totals =
      run_check(*store_, entries(), pool_, options_, [&](const CatalogueEntry& e, const CheckResult& r) {
        reported.insert(e.offer_id);
        EXPECT_EQ(r.offer_id, e.offer_id);
        std::vector<CheckHistoryEntry> history;
        if (!store_->history(e.offer_id, history).ok || history.size() != 1) ++reported_before_recorded;
        for (const auto& c : r.changes)
          found.insert(r.offer_id + "|" + c.what + "|" + c.before + "|" + c.after);
      });
  EXPECT_EQ(found, truth);
  EXPECT_EQ(reported_before_recorded, 0);
  EXPECT_EQ(reported.size(), sim_->items().size());
  EXPECT_EQ(totals.total, static_cast<int>(sim_->items().size()));
  EXPECT_EQ(totals.recorded, totals.total);
  EXPECT_EQ(totals.unchanged + totals.changed + totals.gone, totals.total);
  EXPECT_EQ(totals.not_checked, 0);
  EXPECT_FALSE(totals.interrupted);
  EXPECT_TRUE(totals.store.ok);
  // What was seen is the next check's starting point: the same market again finds only the gone.
  const CheckTotals again = run_check(*store_, entries(), pool_, options_);
  EXPECT_EQ(again.changed, 0);
  EXPECT_EQ(again.gone, totals.gone);
}

TEST_F(CheckRunTest, AStopKeepsWhatWasRecordedAndLeavesTheRestFirstInLine) {
  sim::Faults slow;
  slow.latency_ms = 100;
  sim_->set_faults(slow);
  std::atomic<bool> interrupted{false};
  options_.interrupted = &interrupted;
  options_.fetcher.set_interrupt(&interrupted);
  // Ctrl-C as soon as the first results are in the catalogue.
  const CheckTotals totals =
      run_check(*store_, entries(), pool_, options_,
                [&](const CatalogueEntry&, const CheckResult&) { interrupted = true; });
  EXPECT_TRUE(totals.interrupted);
  EXPECT_GT(totals.recorded, 0);
  EXPECT_LT(totals.recorded, totals.total);
  const auto after = entries();
  int checked = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    checked += !after[i].last_checked.empty();
    // Never-checked entries come first.
    if (i > 0) {
      EXPECT_FALSE(!after[i - 1].last_checked.empty() && after[i].last_checked.empty()) << i;
    }
  }
  EXPECT_EQ(checked, totals.recorded);
}

TEST_F(CheckRunTest, APausedCheckTakesNoItemUntilItGoesOnOrStops) {
  std::atomic<bool> paused{true}, stop{false};
  options_.paused = &paused;
  options_.interrupted = &stop;
  std::atomic<int> reported{0};
  auto count = [&](const CatalogueEntry&, const CheckResult&) { ++reported; };
  CheckTotals totals;
  std::thread check([&] { totals = run_check(*store_, entries(), pool_, options_, count); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(reported.load(), 0);
  paused = false;
  check.join();
  EXPECT_EQ(totals.recorded, totals.total);
  EXPECT_EQ(reported.load(), totals.total);

  // Paused, a stop still ends it, with nothing taken.
  paused = true;
  std::thread stopped([&] { totals = run_check(*store_, entries(), pool_, options_, count); });
  stop = true;
  stopped.join();
  EXPECT_TRUE(totals.interrupted);
  EXPECT_EQ(totals.recorded, 0);
}

// A store whose writes fail from the second on, as a full disk would make them.
class FailingStore : public CatalogueStore {
 public:
  explicit FailingStore(CatalogueStore& real) : real_(real) {}
  StoreStatus record_copies(const std::vector<CopiedItem>& items) override {
    return real_.record_copies(items);
  }
  StoreStatus record_checks(const std::vector<CheckResult>& results) override {
    if (++writes_ > 1) return {false, "catalogue.db: database or disk is full"};
    return real_.record_checks(results);
  }
  StoreStatus entries(const CatalogueFilter& f, std::vector<CatalogueEntry>& out) override {
    return real_.entries(f, out);
  }
  StoreStatus history(const std::string& id, std::vector<CheckHistoryEntry>& out) override {
    return real_.history(id, out);
  }
  StoreStatus forget(const CatalogueFilter& which, int& n) override { return real_.forget(which, n); }
  StoreStatus known_ids(const std::vector<std::string>& ids, std::vector<std::string>& known) override {
    return real_.known_ids(ids, known);
  }

 private:
  CatalogueStore& real_;
  int writes_ = 0;
};

TEST_F(CheckRunTest, AFailedWriteStopsTheCheckAndNothingUnrecordedIsReported) {
  FailingStore failing(*store_);
  options_.batch_size = 5;
  sim::Faults slow;  // answers come over a while, so the first batch cannot hold them all
  slow.latency_ms = 30;
  sim_->set_faults(slow);
  int reported = 0;
  const CheckTotals totals = run_check(failing, entries(), pool_, options_,
                                       [&](const CatalogueEntry&, const CheckResult&) { ++reported; });
  EXPECT_FALSE(totals.store.ok);
  EXPECT_NE(totals.store.error.find("disk is full"), std::string::npos);
  EXPECT_EQ(reported, totals.recorded);
  EXPECT_LT(totals.recorded, totals.total);
  int checked = 0;
  for (const auto& e : entries()) checked += !e.last_checked.empty();
  EXPECT_EQ(checked, totals.recorded);
}

TEST_F(CheckRunTest, UnreachableGatewayLeavesEveryItemNotCheckedWithTheReason) {
  options_.gateway_host = "127.0.0.1:1";
  std::set<std::string> reasons;
  const CheckTotals totals =
      run_check(*store_, entries(), pool_, options_,
                [&](const CatalogueEntry&, const CheckResult& r) { reasons.insert(r.reason); });
  EXPECT_EQ(totals.not_checked, totals.total);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons.begin()->rfind("network: ", 0), 0u) << *reasons.begin();
}

// A check run again at once (after a kill, say) falls in the same second with the same outcome:
// it is a check of its own in the history all the same.
TEST(CheckHistoryTest, TwoChecksInOneSecondAreTwoEntries) {
  test::TempFolder folder("check-history");
  auto store = test::open_ok(folder.path() / "catalogue.db");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->record_copies({test::copied("501", "/p/a.csv", "2026-12-15 08:00:00")}).ok);
  CheckResult r;
  r.offer_id = "501";
  r.checked_at = "2026-12-15 08:30:00";
  r.outcome = CheckOutcome::Unchanged;
  ASSERT_TRUE(store->record_checks({r}).ok);
  ASSERT_TRUE(store->record_checks({r}).ok);
  std::vector<CheckHistoryEntry> history;
  ASSERT_TRUE(store->history("501", history).ok);
  EXPECT_EQ(history.size(), 2u);
}

// A package written after a check holds the marketplace's values of its own moment (here: the
// market as it was before, as a restarted demo market gives it): the next check compares with
// those, not with what the earlier check saw.
TEST_F(CheckRunTest, ACopyAfterACheckIsWhatTheNextCheckComparesWith) {
  std::map<std::string, std::string> before;  // each item's answer before the market moved
  for (const auto* item : sim_->items()) before[item->id] = sim::offer_document(*item);
  const auto moved = sim_->advance_market(4);
  run_check(*store_, entries(), pool_, options_);
  std::string id;  // an item whose price moved
  for (const auto& c : moved)
    if (c.what == "price") id = c.offer_id;
  ASSERT_FALSE(id.empty());
  XmlDocument doc;
  doc.load(before[id], true, true);
  const OfferSnapshot copied = read_offer_snapshot(doc);
  ASSERT_TRUE(store_->record_copies({{copied, "", {"/p/again.csv", 5, "2026-12-16 08:00:00", ""}}}).ok);
  CatalogueFilter just;
  just.ids = {id};
  std::vector<CatalogueEntry> one;
  ASSERT_TRUE(store_->entries(just, one).ok);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].last_seen.price, copied.price);
  EXPECT_EQ(run_check(*store_, one, pool_, options_).changed, 1);
}

}  // namespace
}  // namespace kestrova
