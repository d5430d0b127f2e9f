// The console's package job against the simulator: what an unfinished run may go on with, the list
// file's lock, and the save paths refused before any request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "generate/run_journal.h"
#include "itemlist/list_file.h"
#include "support/files.h"
#include "support/held_gateway.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::split_lines;
using test::write_bytes;

class PackageJobTest : public test::SimHomeTest {
 protected:
  // Two items the simulator knows, as list-file text (UTF-8) and as rows.
  void SetUp() override {
    SimHomeTest::SetUp();
    const auto& shop = sim_->shops()[1];
    for (int i = 0; i < 2; ++i) {
      const sim::CatalogueItem* it = sim_->item(shop.item_ids[static_cast<size_t>(i)]);
      text_ += list_line(it->id);
      rows_.push_back(ItemRow{it->title, "1.00", "http://x/" + it->id, it->id});
    }
  }
  // A journal at `save` of a run of rows_ from `list` that finished nothing yet.
  void write_journal(const fs::path& save, const fs::path& list, OutputKind kind) {
    JournalHeader h;
    h.rows = rows_;
    h.save_path = save.string();
    h.list_file = list.string();
    h.settings.output_kind = kind;
    RunJournalWriter w;
    ASSERT_EQ(w.create(journal_path_for(save), h), "");
  }
  size_t data_rows(const fs::path& data) { return split_lines(gbk_to_utf8(read_bytes(data))).size() - 3; }

  std::string text_;
  std::vector<ItemRow> rows_;
};

TEST_F(PackageJobTest, AResumeGoesOnOnlyWithItsOwnRunFromItsOwnListAndSaysWithWhichSettings) {
  const fs::path list = home_ / "list.txt";
  const fs::path other = home_ / "other.txt";
  const fs::path save = home_ / "pkg.csv";
  const std::string gbk = utf8_to_gbk(text_);
  write_bytes(list, gbk);
  write_bytes(other, gbk);

  // Nothing to resume: refused, and the package already there stays as it is.
  write_bytes(save, "an earlier package");
  EXPECT_EQ(run({"generate", "--resume", "--list", list.string(), "--save", save.string()}), cli::kExitUsage);
  EXPECT_NE(err_.str().find("nothing to resume"), std::string::npos) << err_.str();
  EXPECT_EQ(read_bytes(save), "an earlier package");
  EXPECT_EQ(read_bytes(list), gbk);
  EXPECT_FALSE(fs::exists(journal_path_for(save)));
  fs::remove(save);

  // Another list than the run's: refused, naming the run's list; nothing changes.
  write_journal(save, list, OutputKind::TaobaoAssistant);
  const std::string journal = read_bytes(journal_path_for(save));
  EXPECT_EQ(run({"generate", "--resume", "--list", other.string(), "--save", save.string()}),
            cli::kExitUsage);
  EXPECT_NE(err_.str().find("of the list file " + list.string()), std::string::npos) << err_.str();
  EXPECT_EQ(read_bytes(list), gbk);
  EXPECT_EQ(read_bytes(other), gbk);
  EXPECT_EQ(read_bytes(journal_path_for(save)), journal);
  EXPECT_FALSE(fs::exists(save));

  // Its own list: it goes on with the kind it started with and says the --kind given is not used.
  ASSERT_EQ(run({"generate", "--resume", "--kind", "4", "--list", list.string(), "--save", save.string()}),
            cli::kExitDone)
      << err_.str();
  const std::vector<std::string> said = split_lines(err_.str());
  int lines = 0;
  for (const std::string& line : said)
    lines += line.find("with the settings it started with") != std::string::npos &&
             line.find("--kind") != std::string::npos;
  EXPECT_EQ(lines, 1) << err_.str();
  EXPECT_EQ(read_bytes(save).rfind("version 1.00", 0), 0u) << "a Taobao Assistant package, as begun";
  EXPECT_EQ(data_rows(save), 2u);
  EXPECT_EQ(read_bytes(list), "");
  EXPECT_FALSE(fs::exists(journal_path_for(save)));
  EXPECT_EQ(read_bytes(other), gbk);
}

// A kill while the journal's first part was being written leaves at most a piece of it: that run had
// finished nothing, so going on is starting afresh, with or without --resume.
TEST_F(PackageJobTest, AJournalCutShortInItsFirstPartIsARunWithNothingFinished) {
  const fs::path list = home_ / "list.txt";
  const fs::path save = home_ / "pkg.csv";
  write_journal(save, list, OutputKind::TaobaoAssistant);
  const std::string whole = read_bytes(journal_path_for(save));
  for (const bool resume : {true, false}) {
    SCOPED_TRACE(resume ? "--resume" : "without --resume");
    write_bytes(list, utf8_to_gbk(text_));
    write_bytes(journal_path_for(save), whole.substr(0, kJournalMagic.size() + 20));
    std::vector<std::string> args = {"generate", "--list", list.string(), "--save", save.string()};
    if (resume) args.push_back("--resume");
    ASSERT_EQ(run(args), cli::kExitDone) << err_.str();
    EXPECT_EQ(data_rows(save), 2u);
    EXPECT_EQ(read_bytes(list), "");
    EXPECT_FALSE(fs::exists(journal_path_for(save)));
  }
}

// One command at a time changes a list file, by its name: before the file exists, and after the
// file was replaced by a rename (as every rewrite does).
TEST_F(PackageJobTest, TheListIsLockedByItsNameBeforeItExistsAndThroughARename) {
  const fs::path list = home_ / "new.txt";
  const std::string item =
      "http://" + sim_->server_settings().detail_host + "/offer/" + rows_[0].id + ".html";
  platform::FileLock held;
  std::string error;
  ASSERT_TRUE(lock_list_file(list, held, error)) << error;
  const auto folder_before = test::files_below(home_);
  EXPECT_EQ(run({"collect", "--mode", "item", item, "--list", list.string()}), cli::kExitUsage);
  EXPECT_NE(err_.str().find("list file in use by another command"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(test::files_below(home_), folder_before);

  ASSERT_TRUE(write_file_atomically(list, utf8_to_gbk(text_)).ok);
  ASSERT_TRUE(write_file_atomically(list, utf8_to_gbk(text_ + text_)).ok);
  EXPECT_EQ(run({"collect", "--mode", "item", item, "--list", list.string()}), cli::kExitUsage);
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "p.csv").string()}),
            cli::kExitUsage);
  EXPECT_EQ(read_bytes(list), utf8_to_gbk(text_ + text_));

  held.release();
  ASSERT_EQ(run({"collect", "--mode", "item", item, "--list", list.string()}), cli::kExitDone) << err_.str();
  EXPECT_EQ(split_lines(gbk_to_utf8(read_bytes(list))).size(), 5u);
  // Whoever held it, the lock file went with its holder.
  EXPECT_FALSE(fs::exists(list_file_lock_path(list)));
}

// Every save path that would write over the list (or over another output of the run), that is a
// folder or a loop of links, is refused before the first request: the configuration endpoint here
// is dead, so any request would end the command with 2.
TEST_F(PackageJobTest, SavePathsThatCollideOrCannotHoldAFileAreRefusedBeforeAnyRequest) {
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint", "http://127.0.0.1:9"));
  fs::create_directories(home_ / "folder.csv");
  struct Case {
    const char* name;
    std::string list, save, says;
  };
  std::vector<Case> cases = {
      {"the save path is the list", "items.txt", "items.txt", "collide"},
      {"the picture folder is the list", "pkg", "pkg.csv", "collide"},
      {"the journal is the list", "p.csv.journal", "p.csv", "collide"},
      {"the save path is a folder", "items.txt", "folder.csv", "is a folder"},
  };
#ifdef _WIN32
  // Names that differ in letter case only are one file there.
  cases.push_back({"the save path is the list in other letters", "items.txt", "ITEMS.txt", "collide"});
  cases.push_back({"the journal is the list in other letters", "P.CSV.JOURNAL", "p.csv", "collide"});
#else
  // Wine cannot make symbolic links.
  fs::create_symlink(home_ / "loop2.csv", home_ / "loop1.csv");
  fs::create_symlink(home_ / "loop1.csv", home_ / "loop2.csv");
  fs::create_symlink(home_ / "items.txt", home_ / "link.txt");
  cases.push_back({"the list through a link", "items.txt", "link.txt", "collide"});
  cases.push_back({"the save path is a loop of links", "items.txt", "loop1.csv", "loop of symbolic links"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path list = home_ / c.list;
    write_bytes(list, utf8_to_gbk(text_));
    // A refused command leaves the folder exactly as it was, without a lock file.
    const auto files = [&] { return test::files_below(home_); };
    const auto before = files();
    EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / c.save).string()}),
              cli::kExitUsage);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_EQ(read_bytes(list), utf8_to_gbk(text_));
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(fs::is_directory(home_ / "folder.csv"));
    fs::remove(list);
  }
}

// A data file that could not be written: the --json line says nothing reached the disk, the list
// stays as it was and the run stays recorded for --resume.
TEST_F(PackageJobTest, ADataFileNotWrittenIsReportedAsNothingWritten) {
  test::HeldGateway gateway(ini_read(options_file_path(home_), "SERVER", "api_gateway_host"));
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "api_gateway_host", gateway.address()));
  const fs::path list = home_ / "list.txt";
  const fs::path save = home_ / "pkg.csv";
  write_bytes(list, utf8_to_gbk(text_));
  std::atomic<int> code{-1};
  std::ostringstream out, err;
  std::thread command([&] {
    cli::Environment env;
    code = cli::run(
        {"--home", home_.string(), "--json", "generate", "--list", list.string(), "--save", save.string()},
        out, err, env);
  });
  ASSERT_TRUE(gateway.wait_for_request(std::chrono::seconds(20)));
  fs::create_directories(save);  // the data file's place is taken while the run goes on
  gateway.release();
  command.join();
  EXPECT_EQ(code.load(), cli::kExitNotWritten) << err.str();
  const std::vector<std::string> lines = split_lines(out.str());
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("\"total\":2,\"written\":0,"), std::string::npos) << lines.back();
  EXPECT_EQ(read_bytes(list), utf8_to_gbk(text_));
  EXPECT_TRUE(fs::exists(journal_path_for(save)));
  fs::remove(save);
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", save.string()}), cli::kExitUsage);
  EXPECT_NE(err_.str().find("--resume"), std::string::npos) << err_.str();
}

// Rows added to the list while a split run goes on are not packaged by it: it cuts its packages
// from the rows the list held when it started.
TEST_F(PackageJobTest, ASplitRunPackagesTheRowsTheListHeldWhenItStarted) {
  test::HeldGateway gateway(ini_read(options_file_path(home_), "SERVER", "api_gateway_host"), false);
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "api_gateway_host", gateway.address()));
  const fs::path list = home_ / "list.txt";
  std::string text;
  const auto items = sim_->items();
  for (int i = 0; i < 1001; ++i) text += list_line(items[static_cast<size_t>(i) % items.size()]->id);
  write_bytes(list, utf8_to_gbk(text));
  const std::string added = utf8_to_gbk(list_line(items[0]->id, "http://added/"));
  gateway.on_request = [&](int n) {
    if (n == 1) write_bytes(list, read_bytes(list) + added);  // another program adds a row
  };
  const fs::path save = home_ / "big.csv";
  ASSERT_EQ(run({"--quiet", "generate", "--split", "--list", list.string(), "--save", save.string()}),
            cli::kExitDone)
      << err_.str();
  EXPECT_EQ(data_rows(home_ / "big-1.csv"), 1000u);
  EXPECT_EQ(data_rows(home_ / "big-2.csv"), 1u);
  EXPECT_FALSE(fs::exists(home_ / "big-3.csv"));
  EXPECT_EQ(read_bytes(list), added);
}

}  // namespace
}  // namespace kestrova
