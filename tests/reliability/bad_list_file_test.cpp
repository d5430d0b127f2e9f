// List files the user may hand the program: binary garbage, huge files, huge lines, bytes that are
// not GBK. Each gets a clear outcome, and no line of the user's file is lost on the way.
#include <gtest/gtest.h>

#include <chrono>

#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "reliability/reliability_support.h"
#include "sim/simulator.h"
#include "support/recording_shell.h"
#include "support/simulator_suite.h"

namespace kestrova::test {
namespace {

class BadListFile : public SimulatorSuite {
 protected:
  static void SetUpTestSuite() {
    sim::Options o = catalogue(1, 6, 1);
    o.seed = 21;
    o.fetch_timeout = 5;
    start_simulator(o);
  }
  void SetUp() override {
    home_ = std::make_unique<TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(sim_->write_home(home_->path()));
  }

  // A good row (GBK bytes) for catalogue item i.
  static std::string good_row(int i) {
    const sim::CatalogueItem* it = sim_->items()[static_cast<size_t>(i)];
    return utf8_to_gbk(list_line_text({it->title, it->id, it->price, it->item_page}));
  }
  static std::string id_of(int i) { return sim_->items()[static_cast<size_t>(i)]->id; }

  CliResult generate(const fs::path& list) {
    return run_cli(home_->path(), {"--quiet", "generate", "--list", list.string(), "--save",
                                   (home_->path() / "out.csv").string()});
  }

  std::unique_ptr<TempFolder> home_;
};

TEST_F(BadListFile, FilesWithoutRowsAreRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"binary garbage", random_bytes(64 * 1024, 1), "not a list file"},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + random_bytes(4096, 2),
       "not a list file"},
      {"three parts a line", "a||1||b\r\nc||2||d\r\n", "not a list file"},
      {"blank", " \r\n\r\n", "holds no items"},
      {"one line of a megabyte", std::string(1 << 20, 'x') + "\r\n", "not a list file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path list = home_->path() / "list.txt";
    write_bytes(list, c.bytes);
    CliResult r = generate(list);
    EXPECT_EQ(r.code, cli::kExitUsage);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(list), c.bytes);
    EXPECT_FALSE(fs::exists(home_->path() / "out.csv"));

    // The window's import: the list ends up empty, with the usual message.
    ItemList items;
    items.append(ItemRow{"kept", "", "", "1"});
    test::RecordingShell shell;
    EXPECT_TRUE(import_list_file(items, shell, list));
    EXPECT_EQ(items.row_count(), 0);
  }
}

TEST_F(BadListFile, RowsAmongBadBytesAreReadAndNoLineIsLost) {
  // Good rows mixed with what a damaged or hand-edited file holds. The rows are run; whatever is
  // not a row stays in the file, as does every row that failed.
  const std::string huge_name(1 << 20, 'n');  // a row whose name is a megabyte long
  const std::string unknown = "宝贝||999000111||1.00||http://x/none\r\n";   // the gateway knows no such id
  const std::string bytes = good_row(0) +                                   //
                            std::string("\xFF\xFE\x80 garbage \x81\r\n") +  // not GBK, not a row
                            "\xB0\xA1\xFF\xFF||" + id_of(1) + "||2.00||http://x/1\r\n" +  // name not GBK
                            good_row(2) + std::string("\0\0\0", 3) +              // NUL bytes mid-file
                            good_row(3) +                                         //
                            "no address||" + id_of(4) + "||3.00||\r\n" +          // not a row
                            huge_name + "||" + id_of(5) + "||||http://x/5\r\n" +  //
                            std::string(1 << 20, 'y') + "\r\n" +                  // a megabyte of nothing
                            "cut lead byte\x81||12345||1||http://x/cut\r\n" +     // 0x81 eats a '|'
                            utf8_to_gbk(unknown);
  const fs::path list = home_->path() / "list.txt";
  write_bytes(list, bytes);

  CliResult r = generate(list);
  ASSERT_EQ(r.code, cli::kExitPartial) << r.err << r.out;
  EXPECT_EQ(totals_line(r.out), "下载总数： 6 成功下载： 5 下载失败： 1");
  EXPECT_NE(r.err.find("4 lines"), std::string::npos) << r.err;

  // The file now holds the failed row and the four lines that were not rows, nothing else.
  const std::string after = gbk_to_utf8(read_bytes(list));
  EXPECT_NE(after.find(unknown), std::string::npos);
  EXPECT_NE(after.find(" garbage "), std::string::npos);
  EXPECT_NE(after.find("no address||" + id_of(4) + "||3.00||"), std::string::npos);
  EXPECT_NE(after.find(std::string(1 << 20, 'y')), std::string::npos);
  EXPECT_NE(after.find("cut lead byte"), std::string::npos);
  for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(after.find("||" + id_of(i) + "||"), std::string::npos) << i;
  EXPECT_EQ(read_list(list).size(), 1u);
}

TEST_F(BadListFile, AHugeListIsRefusedWhole) {
  // Megabytes of well-formed rows (100 MB in bench/bad_inputs.sh): far more than one run takes.
  const std::string row = good_row(0);
  const size_t size = scaled(16u << 20, 100u << 20);
  std::string bytes;
  bytes.reserve(size + row.size());
  while (bytes.size() < size) bytes += row;
  const fs::path list = home_->path() / "list.txt";
  write_bytes(list, bytes);
  const size_t rows = bytes.size() / row.size();
  bytes.clear();
  bytes.shrink_to_fit();

  const auto start = std::chrono::steady_clock::now();
  CliResult r = generate(list);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.code, cli::kExitUsage);
  EXPECT_NE(r.err.find("每次采集数量不超过1000个"), std::string::npos) << r.err;
  EXPECT_EQ(fs::file_size(list), rows * row.size());
  EXPECT_FALSE(fs::exists(home_->path() / "out.csv"));
  RecordProperty("bytes", static_cast<int>(rows * row.size()));
  RecordProperty("rows", static_cast<int>(rows));
  RecordProperty("milliseconds", static_cast<int>(seconds * 1000));
}

}  // namespace
}  // namespace kestrova::test
