// A Generation run with its journal: written as items finish, gone when the file stands or the run
// is stopped, and a run cut short goes on from it with every item once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "generate/generation_run.h"
#include "generate/item_record.h"
#include "generate/run_journal.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "run_fixture.h"
#include "settings/rules_file.h"
#include "sim/simulator.h"
#include "support/data_file_table.h"
#include "support/files.h"
#include "support/recording_shell.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::RecordingShell;
using test::TempFolder;

struct Market {
  explicit Market(int items, int latency_ms = 40) {
    sim::Options options;
    options.shops = 1;
    options.items = items;
    options.faults.latency_ms = latency_ms;
    sim = std::make_unique<sim::Simulator>(options);
    EXPECT_TRUE(sim->start());
    for (const auto& k : sim->keys()) pool.push_back({k.appkey, k.appsecret});
    for (const auto* item : sim->items())
      rows.push_back({item->title, item->price, item->item_page, item->id});
  }
  GenerationOptions options() const {
    GenerationOptions o;
    o.gateway_host = sim->server_settings().api_gateway_host;
    o.image_timeout_seconds = 5;
    o.fetcher = PageFetcher(5);
    return o;
  }
  std::unique_ptr<sim::Simulator> sim;
  ApiKeyPool pool;
  std::vector<ItemRow> rows;
};

// Waits until the journal holds at least `entries` entries; false after a few seconds.
bool wait_for_entries(const fs::path& journal, size_t entries) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const JournalReadResult r = read_run_journal(journal);
    if (r.ok && r.content.entries.size() >= entries) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

LiveSettings live_of(OutputKind kind) {
  LiveSettings live;
  live.output_kind = kind;
  live.image_parallel = 1;
  return live;
}

TEST(RunJournalDriver, EntriesFollowTheRunAndTheJournalGoesWhenTheFileStands) {
  Market market(6);
  TempFolder dir;
  const SavePath save = derive_save_path((dir / "aliT1.csv").string());
  const fs::path journal = journal_path_for(save.save_path);
  RecordingShell shell;
  shell.set_live(live_of(OutputKind::TaobaoAssistant));
  ItemList list;
  list.append_rows(market.rows);
  GenerationDriver driver(shell, list, market.pool, market.options());
  ASSERT_TRUE(driver.start_run(save));
  ASSERT_TRUE(wait_for_entries(journal, 2));
  const JournalReadResult mid = read_run_journal(journal);
  ASSERT_TRUE(mid.ok) << mid.error;
  EXPECT_EQ(mid.content.header.rows, market.rows);
  EXPECT_EQ(mid.content.header.save_path, save.save_path);
  for (const JournalEntry& e : mid.content.entries) {
    EXPECT_NE(std::find(market.rows.begin(), market.rows.end(), e.row), market.rows.end());
    EXPECT_NE(e.record.find(e.row.id), std::string::npos);
    ASSERT_FALSE(e.images.empty());
    for (const JournalImage& image : e.images) {
      EXPECT_TRUE(image.file.starts_with("aliT1/")) << image.file;
      EXPECT_EQ(fs::file_size(dir.path() / image.file), image.size) << image.file;
    }
  }
  driver.wait_for_run_end();
  EXPECT_TRUE(fs::exists(save.save_path));
  EXPECT_FALSE(fs::exists(journal));
}

TEST(RunJournalDriver, AStoppedRunTakesItsJournalAway) {
  Market market(6);
  TempFolder dir;
  const SavePath save = derive_save_path((dir / "aliT1.csv").string());
  RecordingShell shell;
  ItemList list;
  list.append_rows(market.rows);
  GenerationDriver driver(shell, list, market.pool, market.options());
  ASSERT_TRUE(driver.start_run(save));
  ASSERT_TRUE(wait_for_entries(journal_path_for(save.save_path), 1));
  driver.stop_run();
  driver.wait_for_run_end();
  EXPECT_FALSE(fs::exists(journal_path_for(save.save_path)));
  EXPECT_FALSE(fs::exists(save.save_path));
}

// The run is cut off with items finished (the driver goes away without a stop, as a crash would
// leave it); a second run goes on from the journal. Every setting is the journal's even when the
// window's say otherwise now: the output kind, and the links the run began to leave alone.
TEST(RunJournalDriver, AResumedRunWritesEveryItemOnceAndKeepsTheFinishedImages) {
  Market market(10);
  TempFolder dir;
  const SavePath save = derive_save_path((dir / "aliT1.csv").string());
  const fs::path journal = journal_path_for(save.save_path);
  RecordingShell shell;
  LiveSettings begun = live_of(OutputKind::BusinessAssistant);
  begun.hyperlink_handling = HyperlinkHandling::Leave;
  // The items finished after the resume get the rules the run began with, not today's none.
  begun.rules = parse_export_rules("[RULES]\ntitle_prefix=R-\ntitle_max_bytes=0", "rules.ini").rules;
  shell.set_live(begun);
  // What each run hands on as copied once its file stands: nothing for the one cut off.
  std::vector<WrittenPackage> copied;
  GenerationOptions options = market.options();
  options.package_written = [&copied](const WrittenPackage& p) { copied.push_back(p); };
  {
    ItemList list;
    list.append_rows(market.rows);
    GenerationDriver driver(shell, list, market.pool, options);
    ASSERT_TRUE(driver.start_run(save));
    ASSERT_TRUE(wait_for_entries(journal, 3));
  }
  EXPECT_TRUE(copied.empty());
  ASSERT_FALSE(fs::exists(save.save_path));
  const JournalReadResult read = read_run_journal(journal);
  ASSERT_TRUE(read.ok) << read.error;
  const size_t finished = read.content.entries.size();
  ASSERT_LT(finished, market.rows.size());
  std::set<std::string> finished_images;
  for (const auto& e : read.content.entries)
    for (const auto& image : e.images) finished_images.insert(image.file);

  // What an item in flight at the cut leaves behind: a picture that no record names. A file of
  // another type in the folder is not the run's.
  const fs::path pictures = dir / "aliT1";
  test::write_bytes(pictures / "in-flight.ali", "half a picture");
  test::write_bytes(pictures / "notes.txt", "mine");

  shell.set_live(live_of(OutputKind::TaobaoAssistant));
  ItemList list;
  list.append_rows(unfinished_rows(read.content));
  ASSERT_EQ(static_cast<size_t>(list.row_count()), market.rows.size() - finished);
  {
    GenerationDriver driver(shell, list, market.pool, options);
    ASSERT_TRUE(driver.resume_run(save, read.content));
    driver.wait_for_run_end();
  }
  // Every item of the file; those finished before the cut are known by their list rows alone.
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(copied[0].data_file, save.save_path);
  EXPECT_EQ(copied[0].kind, OutputKind::BusinessAssistant);
  ASSERT_EQ(copied[0].items.size(), 10u);
  size_t known_by_row = 0;
  for (const PackageItem& item : copied[0].items) {
    const sim::CatalogueItem* it = market.sim->item(item.snapshot.offer_id);
    ASSERT_TRUE(it) << item.snapshot.offer_id;
    EXPECT_EQ(item.source_address, it->item_page);
    if (item.values_known) {
      EXPECT_EQ(item.snapshot.price, it->retail_price);
      EXPECT_EQ(item.snapshot.main_images, it->image_urls);
      EXPECT_EQ(item.snapshot.skus.empty(), it->skus.empty());
    } else {
      ++known_by_row;
      EXPECT_EQ(item.snapshot.title, it->title);  // the list row's
      EXPECT_TRUE(item.snapshot.skus.empty());
    }
  }
  EXPECT_EQ(known_by_row, finished);
  EXPECT_EQ(list.row_count(), 0);
  ASSERT_EQ(shell.completions().size(), 1u);
  EXPECT_EQ(shell.completions()[0].total, 10);
  EXPECT_EQ(shell.completions()[0].written, 10);
  EXPECT_EQ(shell.completions()[0].failures, 0);
  EXPECT_FALSE(fs::exists(journal));

  const std::string bytes = read_bytes(save.save_path);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");  // the journal's kind 4, not today's 5
  const test::DataFileTable table = test::read_data_file(bytes);
  std::multiset<std::string> titles;
  for (const auto& row : table.rows) {
    titles.insert(row["subject"]);
    EXPECT_NE(row["details"].find("href"), std::string::npos) << row["subject"];
  }
  ASSERT_EQ(table.rows.size(), 10u);
  for (const auto* item : market.sim->items()) EXPECT_EQ(titles.count("R-" + clean_title(item->title)), 1u);
  for (const auto& f : finished_images) EXPECT_TRUE(fs::exists(dir.path() / f)) << f;
  // Every picture left in the folder is one the file names, and the stray one is counted.
  std::string named;
  for (const auto& row : table.rows) named += row["imageList"];
  int left = 0;
  for (const auto& entry : fs::directory_iterator(pictures)) {
    if (entry.path().extension() != ".ali") continue;
    ++left;
    EXPECT_NE(named.find(entry.path().stem().string()), std::string::npos) << entry.path();
  }
  EXPECT_GE(left, 10);
  EXPECT_FALSE(fs::exists(pictures / "in-flight.ali"));
  EXPECT_TRUE(fs::exists(pictures / "notes.txt"));
  bool counted = false;
  for (const std::string& line : shell.log_texts())
    counted = counted || line.starts_with("  已删除上次中断时未完成宝贝的图片 ");
  EXPECT_TRUE(counted);
  EXPECT_EQ(shell.count_lines("  继续上次未完成的生成【已完成 " + std::to_string(finished) +
                              " / 共 10 个宝贝】\r\n"),
            1);
}

}  // namespace
}  // namespace kestrova
