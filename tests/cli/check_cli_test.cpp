// kestrova-cli check against the simulator whose market clock moved: what it reports is exactly
// what the simulator says it changed, in every output, with rules in force on the package.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "check_fixture.h"
#include "itemlist/list_file.h"

namespace kestrova {
namespace {

using test::read_bytes;
using test::split_lines;

class CheckCliTest : public test::CheckFixture {};

// The ids in rows "id|what|before|after" of the given kind of outcome.
std::set<std::string> ids_of(const std::multiset<std::string>& rows, bool gone) {
  std::set<std::string> ids;
  for (const auto& r : rows)
    if ((r.find("|gone|") != std::string::npos) == gone) ids.insert(r.substr(0, r.find('|')));
  return ids;
}

std::string count(const std::string& name, size_t n) { return "\"" + name + "\":" + std::to_string(n); }

TEST_F(CheckCliTest, ReportsExactlyWhatTheMarketChangedAndComparesWithTheLastLookNextTime) {
  // Rules change the package's prices and titles; the check compares the marketplace's values.
  make_package("[RULES]\nprice_multiply=1.5\nprice_ending=.9\ntitle_prefix=【店】\n");
  const size_t total = sim_->items().size();

  const auto moved = sim_->advance_market(4);
  const auto truth = truth_of(moved);
  for (const char* kind : {"price", "sku_price", "title", "out_of_stock", "sku_added", "sku_gone", "gone"})
    ASSERT_NE(test::count_of(std::string([&] {
                               std::string all;
                               for (const auto& r : truth) all += r + "\n";
                               return all;
                             }()),
                             std::string("|") + kind + "|"),
              0)
        << "the seed no longer moves " << kind << ": pick another";

  const auto csv = home_ / "变化.csv";
  const auto page = home_ / "变化.html";
  const auto update = home_ / "update.txt";
  ASSERT_EQ(run({"check", "--changes", csv.string(), "--report", page.string(), "--list", update.string(),
                 "--json"}),
            cli::kExitDone)
      << err_.str();
  EXPECT_EQ(csv_changes(csv), truth);

  const std::set<std::string> changed = ids_of(truth, false), gone = ids_of(truth, true);
  const std::string json = json_line();
  for (const std::string& part :
       {std::string("\"command\":\"check\""), std::string("\"exit_code\":0"), count("items", total),
        count("unchanged", total - changed.size() - gone.size()), count("changed", changed.size()),
        count("gone", gone.size()), count("not_checked", 0)})
    EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
  // One line per changed or gone item, then the totals and the JSON line.
  const auto lines = split_lines(out_.str());
  ASSERT_EQ(lines.size(), changed.size() + gone.size() + 2) << out_.str();
  for (const std::string& id : changed) EXPECT_NE(out_.str().find("变化  " + id), std::string::npos) << id;
  for (const std::string& id : gone) EXPECT_NE(out_.str().find("失效  " + id), std::string::npos) << id;

  // The update list holds each changed item once, with its new title and price.
  ListFileContent rows;
  std::string error;
  ASSERT_TRUE(read_list_file(update, rows, error)) << error;
  std::set<std::string> listed;
  for (const ItemRow& row : rows.rows) {
    listed.insert(row.id);
    const sim::CatalogueItem* item = sim_->item(row.id);
    ASSERT_TRUE(item);
    EXPECT_EQ(row.price, item->retail_price);
  }
  EXPECT_EQ(listed, changed);

  const std::string html = read_bytes(page);
  for (const std::string& id : changed) EXPECT_NE(html.find(id), std::string::npos);

  // The next look compares with what this one saw: the same market gives no change, only the
  // gone items are gone again.
  ASSERT_EQ(run({"check", "--changes", csv.string(), "--json"}), cli::kExitDone) << err_.str();
  const auto again = csv_changes(csv);
  EXPECT_EQ(ids_of(again, false), std::set<std::string>{});
  EXPECT_EQ(ids_of(again, true), gone);

  // A second move: a SKU sold out before may come back; the findings are the new moves only.
  const auto second = truth_of(sim_->advance_market(3));
  ASSERT_EQ(run({"check", "--changes", csv.string()}), cli::kExitDone) << err_.str();
  std::multiset<std::string> found = csv_changes(csv);
  for (auto it = found.begin(); it != found.end();)
    it = gone.count(it->substr(0, it->find('|'))) ? found.erase(it) : std::next(it);
  EXPECT_EQ(found, second);

  // Every check is in the catalogue's history of the item.
  auto store = open_store();
  ASSERT_TRUE(store);
  std::vector<CheckHistoryEntry> history;
  ASSERT_TRUE(store->history(*changed.begin(), history).ok);
  EXPECT_EQ(history.size(), 3u);
}

TEST_F(CheckCliTest, NarrowsToTheGivenItemsAndRefusesWhatItCannotUse) {
  make_package();
  const std::string id = sim_->items()[3]->id;
  ASSERT_EQ(run({"check", "--id", id, "--json"}), cli::kExitDone) << err_.str();
  EXPECT_NE(json_line().find(count("items", 1)), std::string::npos) << json_line();
  EXPECT_NE(json_line().find(count("unchanged", 1)), std::string::npos) << json_line();
  ASSERT_EQ(run({"check", "--since", "2000-01-01", "--json"}), cli::kExitDone) << err_.str();
  EXPECT_NE(json_line().find(count("items", sim_->items().size())), std::string::npos) << json_line();
  ASSERT_EQ(run({"check", "--package", (home_ / "pkg" / "taobao.csv").string(), "--json"}), cli::kExitDone);
  EXPECT_NE(json_line().find(count("items", sim_->items().size())), std::string::npos) << json_line();

  struct Case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  for (const Case& c : std::vector<Case>{
           {{"check", "--since", "15.12.2026"}, cli::kExitUsage, "YYYY-MM-DD"},
           {{"check", "--id", "999999999"}, cli::kExitUsage, "not in the catalogue: 999999999"},
           {{"check", "--changes", (home_ / "no-such-folder" / "c.csv").string()},
            cli::kExitUsage,
            "no-such-folder"},
       }) {
    EXPECT_EQ(run(c.args), c.code) << c.args[1];
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
}

TEST_F(CheckCliTest, ADamagedCatalogueIsAStartUpFailureAndStaysAsItWas) {
  std::filesystem::create_directories(catalogue_file().parent_path());
  test::write_bytes(catalogue_file(), "这不是数据库 not a database at all, but the user's file");
  const std::string before = read_bytes(catalogue_file());
  EXPECT_EQ(run({"check", "--json"}), cli::kExitStartup);
  EXPECT_NE(json_line().find("\"exit_code\":2"), std::string::npos) << out_.str();
  EXPECT_FALSE(err_.str().empty());
  EXPECT_EQ(read_bytes(catalogue_file()), before);
}

TEST_F(CheckCliTest, ItemsTheGatewayRefusesAreNotCheckedAndSaySo) {
  make_package();
  sim::Faults f;
  f.fail_rate = 1;  // every key pair refused on every request
  sim_->set_faults(f);
  ASSERT_EQ(run({"check", "--json"}), cli::kExitPartial);
  EXPECT_NE(json_line().find(count("not_checked", sim_->items().size())), std::string::npos) << json_line();
  EXPECT_NE(err_.str().find("refused by every key pair"), std::string::npos) << err_.str();
  sim_->set_faults({});
  ASSERT_EQ(run({"check", "--json"}), cli::kExitDone) << err_.str();
  EXPECT_NE(json_line().find(count("unchanged", sim_->items().size())), std::string::npos) << json_line();
}

TEST_F(CheckCliTest, CtrlCKeepsEveryResultSoFarAndTheRestGoFirstNextTime) {
  make_package();
  sim::Faults slow;
  slow.latency_ms = 150;
  sim_->set_faults(slow);
  std::atomic<bool> interrupted{false};
  // Ctrl-C once the first results are in the catalogue, as another connection sees it.
  std::thread ctrl_c([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!interrupted && std::chrono::steady_clock::now() < deadline) {
      std::string error;
      std::vector<CatalogueEntry> seen;
      if (auto store = open_catalogue(catalogue_file(), error); store && store->entries({}, seen).ok)
        for (const auto& e : seen)
          if (!e.last_checked.empty()) interrupted = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    interrupted = true;
  });
  const int code = run({"check", "--json"}, &interrupted);
  ctrl_c.join();
  ASSERT_EQ(code, cli::kExitInterrupted) << err_.str();
  auto store = open_store();
  ASSERT_TRUE(store);
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  std::set<std::string> unchecked;
  for (const auto& e : entries)
    if (e.last_checked.empty()) unchecked.insert(e.offer_id);
  ASSERT_FALSE(unchecked.empty());
  ASSERT_LT(unchecked.size(), entries.size()) << "some results were recorded before the stop";
  // The first entries handed out are the never-checked ones.
  for (size_t i = 0; i < unchecked.size(); ++i) EXPECT_TRUE(unchecked.count(entries[i].offer_id)) << i;

  sim_->set_faults({});
  const size_t before = sim_->request_log().size();
  ASSERT_EQ(run({"check"}), cli::kExitDone) << err_.str();
  std::vector<std::string> offers;  // the offer IDs asked for, in order (the key pool comes first)
  for (size_t i = before; i < sim_->request_log().size(); ++i) {
    const std::string target = sim_->request_log()[i];
    const size_t at = target.find("offerId=");
    if (at != std::string::npos) offers.push_back(target.substr(at + 8, target.find('&', at) - at - 8));
  }
  ASSERT_EQ(offers.size(), entries.size());
  // Five workers start together: the first five requests are for items the stop left unchecked.
  for (size_t i = 0; i < std::min<size_t>(5, unchecked.size()); ++i)
    EXPECT_TRUE(unchecked.count(offers[i])) << offers[i];
}

}  // namespace
}  // namespace kestrova
