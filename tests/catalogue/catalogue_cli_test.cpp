// The catalogue through the console against the simulator: what generate records, what the
// catalogue command shows, exports and forgets, what collect says of copied items, and what a
// catalogue that cannot be used does to a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue_fixture.h"
#include "cli/cli_app.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using test::read_bytes;
using test::write_bytes;

class CatalogueCliTest : public test::SimHomeTest {
 protected:
  // The catalogue database lives in the options folder of the simulated home.
  fs::path catalogue_file() const { return home_ / "options" / "catalogue.db"; }

  // A list file of the first `count` items of shop `shop`, then an item the gateway does not know.
  fs::path list_of(const std::string& name, int shop, int count, bool with_unknown = false) {
    std::string text;
    // Each line comes from list_line for an item id of the chosen simulated shop; the optional
    // last line names an id the gateway does not know, so generate fails that item.
    for (int i = 0; i < count; ++i) text += list_line(sim_->shops()[shop].item_ids[i]);
    if (with_unknown) text += "无此宝贝||999000111||1.00||http://x/none\r\n";
    const fs::path list = home_ / (name + ".txt");
    // The list file is stored as GBK bytes.
    write_bytes(list, utf8_to_gbk(text));
    return list;
  }

  std::vector<CatalogueEntry> entries() {
    std::vector<CatalogueEntry> out;
    // If the store cannot be opened, an empty list is returned.
    auto store = test::open_ok(catalogue_file());
    if (store) {
      EXPECT_TRUE(store->entries({}, out).ok);
    }
    return out;
  }
};

TEST_F(CatalogueCliTest, GenerateRecordsTheItemsOfTheFileThatStands) {
  const std::vector<std::string>& ids = sim_->shops()[0].item_ids;
  const fs::path save = home_ / "out" / "p.csv";
  // The unknown item makes the run partial, yet the three known items are recorded.
  ASSERT_EQ(
      run({"--quiet", "generate", "--list", list_of("l", 0, 3, true).string(), "--save", save.string()}),
      cli::kExitPartial)
      << err_.str();
  std::vector<CatalogueEntry> held = entries();
  ASSERT_EQ(held.size(), 3u) << "the failed item is not copied";
  for (const CatalogueEntry& e : held) {
    const sim::CatalogueItem* it = sim_->item(e.offer_id);
    ASSERT_TRUE(it) << e.offer_id;
    EXPECT_NE(std::find(ids.begin(), ids.begin() + 3, e.offer_id), ids.begin() + 3);
    EXPECT_EQ(e.copied.title, it->title);
    EXPECT_EQ(e.copied.price, it->retail_price);
    EXPECT_EQ(e.copied.main_images, it->image_urls);
    EXPECT_EQ(e.copied.offer_status, "published");
    EXPECT_EQ(e.source_address, "http://x/" + e.offer_id);
    ASSERT_EQ(e.packages.size(), 1u);
    // A package is recorded under the absolute, normalised save path, not the path as given.
    EXPECT_EQ(fs::path(e.packages[0].data_file), fs::absolute(save).lexically_normal());
    // 5 is the stored number of OutputKind::TaobaoAssistant.
    EXPECT_EQ(e.packages[0].kind, 5);
    EXPECT_EQ(e.packages[0].price_written, it->retail_price);
  }

  // The same items again, through a rules file: a second package, the price as written.
  write_bytes(home_ / "options" / "rules.ini", "[RULES]\nprice_add=10\n");
  const fs::path again = home_ / "out" / "q.csv";
  ASSERT_EQ(run({"--quiet", "generate", "--list", list_of("m", 0, 1).string(), "--save", again.string()}),
            cli::kExitDone)
      << err_.str();
  held = entries();
  const auto first =
      std::find_if(held.begin(), held.end(), [&](const auto& e) { return e.offer_id == ids[0]; });
  ASSERT_NE(first, held.end());
  ASSERT_EQ(first->packages.size(), 2u);
  // The second generate adds a package to the existing entry instead of making a new entry.
  EXPECT_NE(first->packages[1].price_written, first->packages[0].price_written);
}

TEST_F(CatalogueCliTest, ListShowExportAndForget) {
  const fs::path save = home_ / "out" / "p.csv";
  ASSERT_EQ(run({"--quiet", "generate", "--list", list_of("l", 1, 2).string(), "--save", save.string()}), 0)
      << err_.str();
  const sim::CatalogueItem* it = sim_->item(sim_->shops()[1].item_ids[0]);
  // One more, recorded as a check of the marketplace would leave it, with a title a spreadsheet
  // would run as a formula.
  {
    auto store = test::open_ok(catalogue_file());
    ASSERT_TRUE(store);
    CopiedItem odd = test::copied("777", "/elsewhere/z.csv", "2026-01-01 00:00:00", "odd.example");
    // A title that looks like a formula and holds a terminal escape tests the escaping on both the
    // console and the export.
    odd.snapshot.title = "=HYPERLINK(\"http://evil\")\x1b[2J";
    ASSERT_TRUE(store->record_copies({odd}).ok);
    ASSERT_TRUE(store
                    ->record_checks(
                        {{"777", "2026-01-02 00:00:00", CheckOutcome::Gone, {{"gone", "", ""}}, "下架", {}}})
                    .ok);
  }

  // Rows print as id, two spaces and status; with --json a summary line ends the output.
  ASSERT_EQ(run({"--json", "catalogue", "list"}), 0) << err_.str();
  EXPECT_NE(out_.str().find(it->id + "  new  "), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find(it->title), std::string::npos);
  EXPECT_EQ(out_.str().find('\x1b'), std::string::npos) << "collected text is escaped on the console";
  // Three items: the two from generate and 777, recorded by hand.
  EXPECT_NE(last_out_line().find("\"catalogue_items\":3"), std::string::npos) << last_out_line();

  const struct {
    std::vector<std::string> filter;
    std::vector<std::string> ids;
  } filters[] = {
      {{"--package", save.string()}, {it->id, sim_->shops()[1].item_ids[1]}},
      {{"--status", "gone"}, {"777"}},
      {{"--shop", "http://ODD.example/any"}, {"777"}},
      {{"--since", "2026-01-02"}, {it->id, sim_->shops()[1].item_ids[1]}},
  };
  // Filters by package (absolute path), by status word, by shop host in any case from a full
  // address, and by copy time, which leaves out 777 because it was copied earlier.
  for (const auto& f : filters) {
    std::vector<std::string> args = {"catalogue", "list"};
    args.insert(args.end(), f.filter.begin(), f.filter.end());
    ASSERT_EQ(run(args), 0) << err_.str();
    const auto lines = test::split_lines(out_.str());
    // One header line, plus one row for each matching item.
    ASSERT_EQ(lines.size(), f.ids.size() + 1) << out_.str();
    for (const std::string& id : f.ids)
      EXPECT_NE(out_.str().find(id + "  "), std::string::npos) << f.filter[0];
  }

  ASSERT_EQ(run({"catalogue", "show", it->id}), 0) << err_.str();
  EXPECT_NE(out_.str().find("标题：" + it->title), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find(fs::absolute(save).lexically_normal().string()), std::string::npos);
  // The generated items were never checked, and show reports them that way.
  EXPECT_NE(out_.str().find("从未检查"), std::string::npos);
  ASSERT_EQ(run({"catalogue", "show", "777"}), 0) << err_.str();
  // 777's check outcome and its note appear together on one line.
  EXPECT_NE(out_.str().find("gone  下架"), std::string::npos) << out_.str();
  // An unknown id gives a partial result, not a usage error.
  EXPECT_EQ(run({"catalogue", "show", "404"}), cli::kExitPartial);

  const fs::path csv = home_ / "copied.csv";
  ASSERT_EQ(run({"catalogue", "export", csv.string()}), 0) << err_.str();
  const auto rows = test::split_lines(read_bytes(csv));
  ASSERT_EQ(rows.size(), 4u);
  // The export starts with a UTF-8 byte order mark and a header row, followed by one row per item.
  EXPECT_EQ(rows[0].rfind("\xEF\xBB\xBFoffer_id,title,", 0), 0u);
  // A leading quote keeps the title from acting as a formula, and the inner quotes are doubled as
  // CSV quoting requires.
  EXPECT_NE(read_bytes(csv).find("777,\"'=HYPERLINK(\"\"http://evil\"\")"), std::string::npos) << rows[1];

  ASSERT_EQ(run({"catalogue", "forget", "--package", save.string()}), 0) << err_.str();
  // Forgetting by package removes both items recorded for that save file.
  EXPECT_NE(out_.str().find("2 items forgotten"), std::string::npos) << out_.str();
  EXPECT_EQ(run({"catalogue", "forget", "404"}), cli::kExitPartial);
  ASSERT_EQ(run({"catalogue", "forget", "777"}), 0) << err_.str();
  // Once 777 is forgotten too, the catalogue holds nothing.
  EXPECT_TRUE(entries().empty());
}

TEST_F(CatalogueCliTest, WrongWordsAreUsageErrorsAndNoCatalogueReadsAsEmpty) {
  const std::vector<std::string> wrong[] = {
      {"catalogue", "show"},
      {"catalogue", "show", "1", "2"},
      {"catalogue", "forget"},
      {"catalogue", "export"},
      {"catalogue", "list", "--status", "odd"},
      {"catalogue", "list", "5"},
      {"catalogue", "list", "--since", "12/01/2026"},
      {"catalogue", "drop"},
  };
  // Missing or extra ids, an unknown status, a stray argument, a date in another form and an
  // unknown subcommand are all usage errors.
  for (const auto& args : wrong) EXPECT_EQ(run(args), cli::kExitUsage) << args.back();
  // With no database file, list prints an empty catalogue and does not fail.
  ASSERT_EQ(run({"catalogue", "list"}), 0) << err_.str();
  EXPECT_NE(out_.str().find("0 items"), std::string::npos);
  EXPECT_FALSE(fs::exists(catalogue_file())) << "a read makes no catalogue";
}

TEST_F(CatalogueCliTest, ACatalogueThatCannotBeUsedLeavesThePackageAndSaysSo) {
  // The s suffix keeps the embedded NUL, so the file starts like a database header but is not a
  // usable database.
  const std::string foreign = "SQLite format 3\0 but not really"s;
  fs::create_directories(catalogue_file().parent_path());
  write_bytes(catalogue_file(), foreign);
  const fs::path save = home_ / "out" / "p.csv";
  EXPECT_EQ(run({"--json", "generate", "--list", list_of("l", 2, 2).string(), "--save", save.string()}),
            cli::kExitCatalogue);
  EXPECT_TRUE(fs::is_regular_file(save)) << "the package stands";
  EXPECT_NE(err_.str().find(catalogue_file().string()), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("数据包已照常写好"), std::string::npos) << err_.str();
  EXPECT_NE(last_out_line().find("\"catalogue_error\":"), std::string::npos) << last_out_line();
  EXPECT_NE(last_out_line().find("\"written\":2"), std::string::npos) << last_out_line();
  EXPECT_EQ(read_bytes(catalogue_file()), foreign) << "the file is left as it was";
  // The written items are still taken out of the list file despite the catalogue failure, so no ||
  // separators remain.
  EXPECT_EQ(test::count_of(read_bytes(home_ / "l.txt"), "||"), 0) << "the written items left the list";
  // A later catalogue command reports the same failure.
  EXPECT_EQ(run({"catalogue", "list"}), cli::kExitCatalogue);
}

TEST_F(CatalogueCliTest, CollectTellsWhatWasCopiedAndSkipCopiedLeavesItOut) {
  const sim::CatalogueShop& shop = sim_->shops()[3];
  // Nothing copied yet: nothing said, and no catalogue made.
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", (home_ / "a.txt").string()}), 0)
      << err_.str();
  // With nothing copied yet, collect prints no catalogue line and creates no database.
  EXPECT_EQ(out_.str().find("货源目录"), std::string::npos) << out_.str();
  EXPECT_FALSE(fs::exists(catalogue_file()));

  ASSERT_EQ(run({"--quiet", "generate", "--list", list_of("g", 3, 2).string(), "--save",
                 (home_ / "out" / "p.csv").string()}),
            0)
      << err_.str();
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", (home_ / "b.txt").string()}), 0)
      << err_.str();
  // The listing may show an item more than once; each row counts.
  const auto copied_rows =
      std::count_if(shop.item_ids.begin(), shop.item_ids.end(),
                    [&](const std::string& id) { return id == shop.item_ids[0] || id == shop.item_ids[1]; });
  EXPECT_NE(out_.str().find("已在货源目录中（以前复制过）的宝贝 " + std::to_string(copied_rows) + " 个"),
            std::string::npos)
      << out_.str();

  // skip_copied=1 makes collect leave copied items out of the list it writes.
  write_bytes(home_ / "options" / "rules.ini", "[RULES]\nskip_copied=1\n");
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", (home_ / "c.txt").string()}), 0)
      << err_.str();
  EXPECT_NE(out_.str().find("跳过已复制宝贝 " + std::to_string(copied_rows) + " 个"), std::string::npos)
      << out_.str();
  const std::string kept = gbk_to_utf8(read_bytes(home_ / "c.txt"));
  // The two copied ids are gone from the list, and the third item remains.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(kept.find("||" + shop.item_ids[i] + "||"), std::string::npos);
  EXPECT_NE(kept.find("||" + shop.item_ids[2] + "||"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
