/*
 * Each test gets a fresh simulator started from options() and a temporary folder named after the
 * test, into which the simulator writes a program home. run calls cli::run in-process with --home
 * prepended and English messages, capturing output in out_ and err_. make_package builds a package
 * with the generate command so the catalogue holds every item. open_store and catalogue_file reach
 * the same catalogue file the program uses. csv_changes and truth_of turn the program's changes
 * file and the simulator's list of moves into the same "id|what|before|after" rows, so tests
 * compare them as multisets.
 */
#pragma once
// A simulator of the test's own (its market clock moves), a program folder pointing at it, a
// package made from the simulator's items, and kestrova-cli run in-process.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "cli/cli_app.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova::test {

class CheckFixture : public ::testing::Test {
 protected:
  // This is virtual so a derived fixture can set up a different simulator. The fixed seed makes
  // every run start from the same simulated market.
  virtual sim::Options options() {
    sim::Options o;
    o.seed = 11;
    o.shops = 2;
    o.items = 20;
    o.images_per_item = 1;
    o.keys = 2;
    o.fetch_timeout = 5;
    return o;
  }

  void SetUp() override {
    sim_ = std::make_unique<sim::Simulator>(options());
    ASSERT_TRUE(sim_->start());
    folder_ = std::make_unique<TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    home_ = folder_->path();
    ASSERT_TRUE(sim_->write_home(home_));
  }
  void TearDown() override {
    folder_.reset();
    sim_.reset();
  }

  // Both streams are cleared first, so json_line and checks on err_ see only this run. interrupted
  // is handed to the program, letting a test stop it from another thread.
  int run(std::vector<std::string> args, std::atomic<bool>* interrupted = nullptr) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"--home", home_.string()});
    cli::Environment env;
    env.language = cli::Language::English;
    env.interrupted = interrupted;
    return cli::run(args, out_, err_, env);
  }

  // A package of every item of the simulator (with `rules` in options/rules.ini, GBK), so the
  // catalogue holds them all.
  void make_package(const std::string& rules = "") {
    // rules.ini and items.txt are both written as GBK. Each list line is "title||id||price||item
    // page" ending in CRLF.
    if (!rules.empty()) write_bytes(home_ / "options" / "rules.ini", utf8_to_gbk(rules));
    std::string list;
    for (const auto* item : sim_->items())
      list += item->title + "||" + item->id + "||" + item->price + "||" + item->item_page + "\r\n";
    write_bytes(home_ / "items.txt", utf8_to_gbk(list));
    // --quiet keeps generate's output short. The package lands at pkg/taobao.csv, the path the
    // check tests filter on.
    ASSERT_EQ(run({"--quiet", "generate", "--list", (home_ / "items.txt").string(), "--save",
                   (home_ / "pkg" / "taobao.csv").string()}),
              cli::kExitDone)
        << err_.str();
  }

  std::unique_ptr<CatalogueStore> open_store() {
    std::string error;
    auto store = open_catalogue(catalogue_file(), error);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The caller still tests the returned pointer.
    EXPECT_TRUE(store) << error;
    return store;
  }

  std::filesystem::path catalogue_file() const { return catalogue_file_path(home_); }

  // The last line of standard output: the --json line.
  std::string json_line() const {
    const auto lines = split_lines(out_.str());
    return lines.empty() ? "" : lines.back();
  }

  // "offer_id|what|before|after" of each row of a changes file (header and mark checked).
  static std::multiset<std::string> csv_changes(const std::filesystem::path& file) {
    std::multiset<std::string> rows;
    const std::string bytes = read_bytes(file);
    // rfind(prefix, 0) == 0 is a starts-with test: the file must open with a UTF-8 byte-order mark
    // and exactly this header row.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF"
                          "offer_id,title,what,before,after,checked_at\r\n",
                          0),
              0u);
    auto lines = split_lines(bytes);
    // Starting at 1 skips the header row.
    for (size_t i = 1; i < lines.size(); ++i) {
      std::vector<std::string> cells;
      std::string cell;
      bool quoted = false;
      for (size_t k = 0; k < lines[i].size(); ++k) {
        const char c = lines[i][k];
        // Inside quotes, a doubled quote becomes one quote character. Any other quote toggles
        // quoted mode, and commas count as separators only outside quotes. For example, the line
        // a,"x,""y""",b gives the cells a, x,"y" and b.
        if (quoted && c == '"' && k + 1 < lines[i].size() && lines[i][k + 1] == '"') {
          cell += '"';
          ++k;
        } else if (c == '"') {
          quoted = !quoted;
        } else if (c == ',' && !quoted) {
          cells.push_back(cell);
          cell.clear();
        } else {
          cell += c;
        }
      }
      cells.push_back(cell);
      EXPECT_EQ(cells.size(), 6u) << lines[i];
      // Cells 0, 2, 3 and 4 are kept and title and checked_at are dropped, since truth_of has
      // neither.
      if (cells.size() == 6) rows.insert(cells[0] + "|" + cells[2] + "|" + cells[3] + "|" + cells[4]);
    }
    return rows;
  }

  static std::multiset<std::string> truth_of(const std::vector<sim::MarketChange>& changes) {
    std::multiset<std::string> rows;
    for (const auto& c : changes) rows.insert(c.offer_id + "|" + c.what + "|" + c.before + "|" + c.after);
    return rows;
  }

  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<TempFolder> folder_;
  std::filesystem::path home_;
  std::ostringstream out_, err_;
};

}  // namespace kestrova::test
