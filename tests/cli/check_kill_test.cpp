// The real kestrova-cli killed (SIGKILL) in the middle of a check: every result it recorded is
// still in the catalogue, and the next check finishes the rest, so that across the two the
// catalogue holds exactly the changes the market made.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "check_fixture.h"
#include "support/spawn_cli.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class CheckKillTest : public test::CheckFixture {};

// Entries whose last check is recorded.
std::set<std::string> checked(CatalogueStore& store) {
  std::vector<CatalogueEntry> entries;
  EXPECT_TRUE(store.entries({}, entries).ok);
  std::set<std::string> ids;
  for (const auto& e : entries)
    if (!e.last_checked.empty()) ids.insert(e.offer_id);
  return ids;
}

TEST_F(CheckKillTest, AKilledCheckLosesNoRecordedResult) {
  ASSERT_TRUE(fs::exists(test::kCliProgram)) << test::kCliProgram;
  make_package();
  const auto truth = truth_of(sim_->advance_market(4));
  sim::Faults slow;
  slow.latency_ms = 250;  // 40 items, five at a time: two seconds of checking
  sim_->set_faults(slow);

  const fs::path log = home_ / "check.log";
  const pid_t pid = test::spawn_cli({"--home", home_.string(), "check"}, log);
  ASSERT_GT(pid, 0);

  // Killed once a quarter of the items are recorded, as seen from another connection.
  std::set<std::string> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto store = open_store()) seen = checked(*store);
    if (seen.size() >= sim_->items().size() / 4) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ASSERT_EQ(test::wait_exit(pid), 128 + SIGKILL)
      << "the check ended before it was killed: " << test::read_bytes(log);
  ASSERT_GE(seen.size(), sim_->items().size() / 4);

  auto store = open_store();
  ASSERT_TRUE(store);
  const std::set<std::string> after_kill = checked(*store);
  EXPECT_LT(after_kill.size(), sim_->items().size());
  for (const std::string& id : seen) EXPECT_TRUE(after_kill.count(id)) << id << " was recorded, then lost";
  // Every item the console reported is recorded with its finding.
  for (const std::string& line : test::split_lines(test::read_bytes(log))) {
    if (line.rfind("变化  ", 0) != 0 && line.rfind("失效  ", 0) != 0) continue;
    const std::string id = line.substr(8, line.find("  ", 8) - 8);
    std::vector<CheckHistoryEntry> history;
    ASSERT_TRUE(store->history(id, history).ok);
    ASSERT_EQ(history.size(), 1u) << line;
    EXPECT_FALSE(history[0].changes.empty()) << line;
  }
  store.reset();

  // The next check goes on; across both, each item's findings are the market's moves, once.
  sim_->set_faults({});
  ASSERT_EQ(run({"check"}), cli::kExitDone) << err_.str();
  store = open_store();
  ASSERT_TRUE(store);
  std::multiset<std::string> found;
  for (const auto* item : sim_->items()) {
    std::vector<CheckHistoryEntry> history;
    ASSERT_TRUE(store->history(item->id, history).ok);
    ASSERT_EQ(history.size(), after_kill.count(item->id) ? 2u : 1u) << item->id;
    bool gone_before = false;
    for (const auto& h : history) {
      if (gone_before) continue;  // still gone: the same finding again
      for (const auto& c : h.changes) found.insert(item->id + "|" + c.what + "|" + c.before + "|" + c.after);
      gone_before = h.outcome == CheckOutcome::Gone;
    }
  }
  EXPECT_EQ(found, truth);
}

}  // namespace
}  // namespace kestrova
