#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue_fixture.h"
#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test;

TEST(SqliteCatalogue, KeepsEveryCopyAndCheckAcrossReopening) {
  test::TempFolder folder;
  const fs::path file = catalogue_file_path(folder.path());
  // The CLI fixture's catalogue_file also goes through catalogue_file_path, so both sides agree on
  // this location under the home folder.
  EXPECT_EQ(file, folder.path() / "options" / "catalogue.db");
  {
    auto store = open_ok(file);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store
                    ->record_copies({copied("100", "/data/a.csv", "2026-12-01 10:00:00"),
                                     copied("200", "/data/a.csv", "2026-12-01 10:00:00")})
                    .ok);
    // Copied again into a second package, with a new price.
    CopiedItem again = copied("100", "/data/b.csv", "2026-12-03 09:00:00");
    again.snapshot = snapshot("100", "47.00");
    again.package.kind = 4;
    ASSERT_TRUE(store->record_copies({again}).ok);
  }
  auto store = open_ok(file);
  ASSERT_TRUE(store);
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  ASSERT_EQ(ids_of(entries), (std::vector<std::string>{"100", "200"}));
  const CatalogueEntry& e = entries[0];
  EXPECT_EQ(e.source_address, "http://shop1.localhost:8080/offer/100.html");
  EXPECT_EQ(e.first_copied, "2026-12-01 10:00:00");
  EXPECT_EQ(e.last_copied, "2026-12-03 09:00:00");
  expect_same(e.copied, snapshot("100", "47.00"));
  expect_same(e.last_seen, e.copied);  // never checked: the copy is what was last seen
  EXPECT_TRUE(e.last_checked.empty());
  EXPECT_FALSE(e.last_outcome);
  ASSERT_EQ(e.packages.size(), 2u);
  EXPECT_EQ(e.packages[0].data_file, "/data/a.csv");
  EXPECT_EQ(e.packages[1].data_file, "/data/b.csv");
  EXPECT_EQ(e.packages[1].kind, 4);
  EXPECT_EQ(e.packages[1].price_written, "52.00");

  // A check that saw a change, then one that found the offer gone; an unknown offer is dropped.
  CheckResult changed{"100", "2026-12-05 08:00:00", CheckOutcome::Changed, {{"price", "47.00", "49.00"}}, "",
                      {}};
  changed.seen = snapshot("100", "49.00");
  changed.seen->skus.pop_back();
  // This result carries no seen snapshot. The entry still keeps the snapshot from the Changed
  // check as last_seen, while last_checked and last_outcome move on to this later check.
  const CheckResult gone{"100", "2026-12-06 08:00:00", CheckOutcome::Gone, {{"gone", "", ""}}, "已下架", {}};
  const CheckResult stranger{"999", "2026-12-06 08:00:00", CheckOutcome::Unchanged, {}, "", {}};
  ASSERT_TRUE(store->record_checks({changed, gone, stranger}).ok);
  ASSERT_TRUE(store->entries({}, entries).ok);
  // Never-checked items come first.
  ASSERT_EQ(ids_of(entries), (std::vector<std::string>{"200", "100"}));
  EXPECT_EQ(entries[1].last_checked, "2026-12-06 08:00:00");
  EXPECT_EQ(entries[1].last_outcome, CheckOutcome::Gone);
  expect_same(entries[1].last_seen, *changed.seen);
  expect_same(entries[1].copied, snapshot("100", "47.00"));

  std::vector<CheckHistoryEntry> history;
  ASSERT_TRUE(store->history("100", history).ok);
  // Both checks of "100" are kept, in the order they were recorded: Changed first, then Gone with
  // its reason.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].outcome, CheckOutcome::Changed);
  ASSERT_EQ(history[0].changes.size(), 1u);
  EXPECT_EQ(history[0].changes[0].after, "49.00");
  EXPECT_EQ(history[1].reason, "已下架");
  ASSERT_TRUE(store->history("999", history).ok);
  EXPECT_TRUE(history.empty());
  // Two checks alike to the second are still two.
  const CheckResult quiet{"200", "2026-12-07 08:00:00", CheckOutcome::Unchanged, {}, "", {}};
  // Two identical results in one batch give two history rows, so history rows are not merged by
  // offer and time.
  ASSERT_TRUE(store->record_checks({quiet, quiet}).ok);
  ASSERT_TRUE(store->history("200", history).ok);
  EXPECT_EQ(history.size(), 2u);
}

// Items 1 and 2 are in a.csv and item 3 is in b.csv. Item 1 was copied one second before 12-01,
// and item 3 exactly at its start. Item 1's shop is stored in mixed case. Item 2 was checked at
// 10:00 as Changed and item 3 at 09:00 as Unchanged. Each case below is one filter against this
// fixed set.
TEST(SqliteCatalogue, FiltersNarrowAndForgetTakesOnlyWhatItNames) {
  test::TempFolder folder;
  auto store = open_ok(folder.path() / "catalogue.db");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store
                  ->record_copies({copied("1", "/d/a.csv", "2026-11-30 23:59:59", "Shop1.localhost"),
                                   copied("2", "/d/a.csv", "2026-11-30 23:59:59", "shop2.localhost"),
                                   copied("3", "/d/b.csv", "2026-12-01 00:00:00", "shop2.localhost")})
                  .ok);
  ASSERT_TRUE(store
                  ->record_checks({{"2", "2026-12-02 10:00:00", CheckOutcome::Changed, {}, "", {}},
                                   {"3", "2026-12-02 09:00:00", CheckOutcome::Unchanged, {}, "", {}}})
                  .ok);
  // The CatalogueFilter fields are given in order: ids, package data file, since date, shop,
  // outcome. An empty value leaves that field unused.
  const struct {
    const char* name;
    CatalogueFilter filter;
    std::vector<std::string> ids;
  } cases[] = {
      {"all, longest unchecked first", {}, {"1", "3", "2"}},
      {"ids", {{"2", "1", "404"}, "", "", "", {}}, {"1", "2"}},
      {"package", {{}, "/d/a.csv", "", "", {}}, {"1", "2"}},
      {"since", {{}, "", "2026-12-01", "", {}}, {"3"}},
      {"shop, case folded", {{}, "", "", "shop1.localhost", {}}, {"1"}},
      {"status", {{}, "", "", "", CheckOutcome::Changed}, {"2"}},
      {"every field narrows", {{}, "/d/a.csv", "", "shop2.localhost", CheckOutcome::Unchanged}, {}},
      {"text that looks like SQL is a value", {{"1' OR '1'='1"}, "' OR 1=1 --", "", "", {}}, {}},
  };
  // c.name is streamed with each failure, so a failing row of the table names itself.
  for (const auto& c : cases) {
    std::vector<CatalogueEntry> entries;
    ASSERT_TRUE(store->entries(c.filter, entries).ok) << c.name;
    EXPECT_EQ(ids_of(entries), c.ids) << c.name;
  }

  std::vector<std::string> known;
  // The ids come back in the order they were asked, each once: the duplicate "3" and the unknown
  // "404" are dropped, giving {"3","1"}.
  ASSERT_TRUE(store->known_ids({"3", "404", "1", "3"}, known).ok);
  EXPECT_EQ(known, (std::vector<std::string>{"3", "1"}));

  int forgotten = -1;
  // A filter with no field set is refused with an error naming the file, rather than removing
  // every item.
  const StoreStatus refused = store->forget({}, forgotten);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("catalogue.db"), std::string::npos) << refused.error;
  // a.csv holds items 1 and 2, so the count is 2.
  ASSERT_TRUE(store->forget({{}, "/d/a.csv", "", "", {}}, forgotten).ok);
  EXPECT_EQ(forgotten, 2);
  // Only "3" is still stored; the unknown "404" adds nothing to the count, so it is 1.
  ASSERT_TRUE(store->forget({{"3", "404"}, "", "", "", {}}, forgotten).ok);
  EXPECT_EQ(forgotten, 1);
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  EXPECT_TRUE(entries.empty());
  std::vector<CheckHistoryEntry> history;
  // Item 2 had a check recorded before it was forgotten, so its history would not be empty had the
  // checks been kept.
  ASSERT_TRUE(store->history("2", history).ok);
  EXPECT_TRUE(history.empty());  // a forgotten item takes its checks with it
}

// The trigger is added from outside the store and aborts only the insert of "bad". "good" is
// inserted earlier in the same call, so the empty listing afterwards shows it was rolled back too.
// The failure message includes the file path.
TEST(SqliteCatalogue, ARecordCallIsAllOrNothing) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "catalogue.db";
  auto store = open_ok(file);
  ASSERT_TRUE(store);
  // The second item of the batch fails inside the transaction.
  run_sql(file,
          "CREATE TRIGGER refuse BEFORE INSERT ON offers WHEN NEW.offer_id = 'bad' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const StoreStatus status = store->record_copies(
      {copied("good", "/d/a.csv", "2026-12-01 10:00:00"), copied("bad", "/d/a.csv", "2026-12-01 10:00:00")});
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.error.find(file.string()), std::string::npos) << status.error;
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  EXPECT_TRUE(entries.empty());
}

// Two stores on one file write from two threads at once. Each thread records 30 batches of 20 ids
// with its own prefix, reading between batches: 2 × 600 = 1200 distinct entries.
TEST(SqliteCatalogue, TheWindowAndTheConsoleWriteAtOnce) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "catalogue.db";
  auto window = open_ok(file);
  auto console = open_ok(file);
  ASSERT_TRUE(window && console);
  // ok is reset, then ANDed after every call, so one failed write or read anywhere leaves it
  // false.
  const auto write = [&](CatalogueStore& store, const std::string& prefix, bool& ok) {
    ok = true;
    for (int i = 0; i < 30; ++i) {
      std::vector<CopiedItem> batch;
      for (int j = 0; j < 20; ++j)
        batch.push_back(
            copied(prefix + std::to_string(i * 20 + j), "/d/" + prefix + ".csv", "2026-12-01 10:00:00"));
      ok = ok && store.record_copies(batch).ok;
      std::vector<CatalogueEntry> entries;
      ok = ok && store.entries({{prefix + "0"}, "", "", "", {}}, entries).ok;
    }
  };
  // Each flag is written by only one thread and read only after both joins.
  bool window_ok = false, console_ok = false;
  std::thread a([&] { write(*window, "w", window_ok); });
  std::thread b([&] { write(*console, "c", console_ok); });
  a.join();
  b.join();
  EXPECT_TRUE(window_ok);
  EXPECT_TRUE(console_ok);
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(window->entries({}, entries).ok);
  EXPECT_EQ(entries.size(), 1200u);
}

TEST(SqliteCatalogue, ANewFileIsVersionedMarkedAndInWalMode) {
  test::TempFolder folder;
  const fs::path file = folder.path() / "catalogue.db";
  ASSERT_TRUE(open_ok(file));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  for (const auto& [sql, expected] : {std::pair<const char*, std::string>{"PRAGMA user_version", "1"},
                                      {"PRAGMA application_id", std::to_string(0x4B535452)},
                                      {"PRAGMA journal_mode", "wal"}}) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))), expected) << sql;
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

// A file that is not our catalogue is refused by name and left exactly as it was.
TEST(SqliteCatalogue, RefusesAForeignDamagedOrNewerFileAndLeavesItUntouched) {
  // The good file holds 300 rows. The checkpoint and switch to DELETE mode fold everything into
  // the main file with no -wal beside it. Copies of its bytes can then stand alone as test files.
  test::TempFolder folder;
  const fs::path good = folder.path() / "good.db";
  {
    auto store = open_ok(good);
    ASSERT_TRUE(store);
    std::vector<CopiedItem> items;
    for (int i = 0; i < 300; ++i)
      items.push_back(copied(std::to_string(i), "/d/a.csv", "2026-12-01 10:00:00"));
    ASSERT_TRUE(store->record_copies(items).ok);
  }
  run_sql(good, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE");
  const std::string good_bytes = test::read_bytes(good);
  // Over 8192 bytes means there are pages beyond the 4196 bytes the damaged case leaves intact, so
  // its damage is sure to fall on data.
  ASSERT_GT(good_bytes.size(), 8192u);

  const struct {
    const char* name;
    std::string expected;  // part of the message
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"text.db", "不是完好的货源目录文件",
       [](const fs::path& f) { test::write_bytes(f, "这不是数据库\nname,price\n"); }},
      {"foreign.db", "别的程序",
       [](const fs::path& f) {
         // This is a working SQLite file, but with another program's table and no catalogue marks.
         run_sql(f, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')");
       }},
      {"newer.db", "较新版本",
       [&](const fs::path& f) {
         test::write_bytes(f, good_bytes);
         run_sql(f, "PRAGMA user_version = 99");
       }},
      {"damaged.db", "损坏",
       [&](const fs::path& f) {
         // The header stands, pages further on are overwritten.
         std::string bytes = good_bytes;
         // Every seventh byte from offset 4196 to the end is overwritten.
         for (std::size_t i = 4096 + 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
         test::write_bytes(f, bytes);
       }},
      {"truncated.db", "损坏",
       [&](const fs::path& f) { test::write_bytes(f, good_bytes.substr(0, good_bytes.size() / 2 + 100)); }},
  };
  for (const auto& c : cases) {
    const fs::path file = folder.path() / c.name;
    c.make(file);
    // The bytes are taken after the case's file is made. Comparing them after the failed open, and
    // finding no -wal file, shows a refusal writes nothing.
    const std::string before = test::read_bytes(file);
    std::string error;
    EXPECT_FALSE(open_catalogue(file, error)) << c.name;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(test::read_bytes(file), before) << c.name;
    EXPECT_FALSE(fs::exists(file.string() + "-wal")) << c.name;
  }
  std::string error;
  // A directory named like a database file is refused too, with its name in the message.
  fs::create_directories(folder.path() / "folder.db");
  EXPECT_FALSE(open_catalogue(folder.path() / "folder.db", error));
  EXPECT_NE(error.find("folder.db"), std::string::npos) << error;
}

TEST(SqliteCatalogue, ShopIsTheSourceHost) {
  const struct {
    const char *address, *shop;
  } cases[] = {
      {"http://Shop1.localhost:8080/offer/1.html", "shop1.localhost:8080"},
      {"https://detail.example.com/offer/2.html?x=1", "detail.example.com"},
      {"shop3.example.com/page", "shop3.example.com"},
      {"", ""},
  };
  // Judging by these cases, the scheme, path and query are dropped, the host is lowercased, and a
  // port is kept. An address with no scheme still yields its host, and an empty address yields an
  // empty shop.
  for (const auto& c : cases) EXPECT_EQ(catalogue_shop_of(c.address), c.shop) << c.address;
}

}  // namespace
}  // namespace kestrova
