/*
 * Checks how item records become a data file for the two output kinds. lay_out_record turns an
 * ItemRecord into one row of text, and data_file_bytes puts the kind's header in front and encodes
 * the result: GBK for Taobao, and UTF-16LE with a byte-order mark and a closing NUL for Business.
 * write_data_file writes those bytes to a path. The tests compare exact bytes, count separators,
 * parse rows back through test::read_data_file, and check that a failed write reports its error
 * and leaves the folder as it was.
 */
#include "generate/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/data_file_table.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Every field that the Taobao row shows gets a short, distinct value, so each can be spotted at
// its column in the expected bytes.
ItemRecord example_record() {
  ItemRecord r;
  r.subject = "T";
  r.price = "9.9";
  r.amount = "100";
  r.details = "D";
  r.picture = "P";
  r.id = "12345";
  r.product_unit_weight = "0.5";
  r.sku_props = ";";
  return r;
}

// Each test gets its own TempFolder, named after the test; TearDown releases it.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::make_unique<test::TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = folder_->path();
  }
  void TearDown() override { folder_.reset(); }
  std::unique_ptr<test::TempFolder> folder_;
  fs::path dir_;
};

TEST(DataFile, TaobaoExampleRowComesOutByteForByte) {
  std::string row = lay_out_record(example_record(), OutputKind::TaobaoAssistant);
  std::string expected =
      "\"T\",,\"\",1,\"\",\"\",1,9.9,0,100,,,,,,0,,1,0,\"\",\"D\",\"\",0,0,\"\",,,0,\"P\",\"\",\";\",\"\","
      "\"\","
      "\"\",\"\",0,12345,0,2,,1,0,0,,\"\",,0.5,\"\"\r\n";
  std::string file = data_file_bytes(row, OutputKind::TaobaoAssistant);
  // The row must end the file, and the size check shows that nothing lies between the GBK header
  // and the row.
  ASSERT_TRUE(file.ends_with(expected));
  EXPECT_EQ(file.size(), utf8_to_gbk(data_file_header(OutputKind::TaobaoAssistant)).size() + expected.size());
}

TEST(DataFile, TaobaoHeaderHasFortyEightFields) {
  std::string header = data_file_header(OutputKind::TaobaoAssistant);
  EXPECT_TRUE(header.starts_with("version 1.00,,,"));
  std::istringstream lines(header);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    // std::getline strips the LF, so each header line must still end in CR; all three lines are
    // CRLF-terminated.
    ASSERT_TRUE(line.ends_with("\r"));
    // 47 commas means 48 fields on each of the three header lines.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 47) << line;
    ++count;
  }
  EXPECT_EQ(count, 3);
  EXPECT_NE(header.find("title,cid,seller_cids,"), std::string::npos);
  EXPECT_NE(header.find("宝贝名称,宝贝类目,店铺类目,"), std::string::npos);
}

TEST(DataFile, QuotesInTitleAndPlaceholderTextStayInsideTheirFields) {
  ItemRecord r = example_record();
  r.subject = "say \"hi\"";
  r.details = "a|*|b";
  std::string file = gbk_to_utf8(
      data_file_bytes(lay_out_record(r, OutputKind::TaobaoAssistant), OutputKind::TaobaoAssistant));
  // The quotes in the subject are doubled inside the quoted field, as CSV requires.
  EXPECT_NE(file.find("\"say \"\"hi\"\"\",,"), std::string::npos);
  // Placeholder text of the item's own becomes a quote, doubled inside the quoted field.
  EXPECT_NE(file.find(",\"a\"\"b\","), std::string::npos);
}

// Price, amount and weight come from the answer unquoted: a line break or a separator in one of
// them must not add a field or a row.
TEST(DataFile, UnquotedValuesCannotSplitFieldsOrRows) {
  // Both kinds are checked, because each one writes price, amount and weight without quotes.
  for (const OutputKind kind : {OutputKind::TaobaoAssistant, OutputKind::BusinessAssistant}) {
    ItemRecord r = example_record();
    // The CRLF, quote and comma in the price would end the row and add fields if they were written
    // as they stand.
    r.price = "9.9\r\n\"forged\",row";
    r.amount = "1\t00,0";
    r.product_unit_weight = "0.5\n";
    const test::DataFileTable table = test::read_data_file(data_file_bytes(lay_out_record(r, kind), kind));
    ASSERT_EQ(table.rows.size(), 1u) << static_cast<int>(kind);
    ASSERT_EQ(table.rows[0].size(), table.columns->size());
    if (kind == OutputKind::TaobaoAssistant) {
      EXPECT_EQ(table.rows[0]["num_id"], "12345");
      // The trailing newline of the weight comes back as a space, so "0.5\n" reads "0.5 ".
      EXPECT_EQ(table.rows[0]["item_weight"], "0.5 ");
    } else {
      EXPECT_EQ(table.rows[0]["amount"], "1 00,0");  // only the tab separates here
      EXPECT_EQ(table.rows[0]["productUnitWeight"], "0.5 ");
    }
  }
}

TEST(DataFile, BusinessFileIsUtf16WithFixedHeaderBlockAndClosingNul) {
  ItemRecord r = example_record();
  r.offer_id = "0";
  r.product_feature_list = "{}";
  r.sku_array = "[]";
  r.sku_pics = "{\"\"3216\"\":[]}";
  r.is_sku_trade_supported = "1";
  std::string row = lay_out_record(r, OutputKind::BusinessAssistant);
  // 24 tabs means 25 fields in a Business row.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 24);
  std::string file = data_file_bytes(row, OutputKind::BusinessAssistant);
  // The 2-byte mark FF FE plus the 1084-byte header block makes 1086 bytes, and the closing NUL
  // adds 2 more.
  ASSERT_GE(file.size(), 1086u + 2);
  EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
  // The header block is 1084 bytes of UTF-16LE, that is 542 code units.
  std::string header = file.substr(2, 1084);
  EXPECT_EQ(utf16le_to_utf8(header), data_file_header(OutputKind::BusinessAssistant));
  EXPECT_TRUE(data_file_header(OutputKind::BusinessAssistant)
                  .starts_with("appname:alizhuli;version:6.2.9.11627;loginid:qor\n"));
  EXPECT_EQ(file.substr(file.size() - 2), std::string(2, '\0'));
  // The body lies between offset 1086 and the final two NUL bytes, so its length is the file size
  // minus 1088.
  std::string body = utf16le_to_utf8(file.substr(1086, file.size() - 1088));
  EXPECT_EQ(body,
            "0\t\"T\"\t\t\"P\"\t\t\t\t\"D\"\t\"\"\t\"{}\"\t0\t\"[]\"\t\"{\"\"3216\"\":[]}\"\t0."
            "5\t100\t\t\t0\t1\t0\t1\t1\t0\t0\t0\r\n");
}

TEST(DataFile, RunWithoutRecordsHoldsOnlyTheHeader) {
  EXPECT_EQ(data_file_bytes("", OutputKind::TaobaoAssistant),
            utf8_to_gbk(data_file_header(OutputKind::TaobaoAssistant)));
  // With no rows, a Business file is the mark, the header block and the closing NUL: 1088 bytes.
  EXPECT_EQ(data_file_bytes("", OutputKind::BusinessAssistant).size(), 1086u + 2);
}

TEST_F(TempDir, WriteReplacesTheFileAndLeavesNoTemporary) {
  fs::path target = dir_ / "aliT1.csv";
  // A file already at the target, so the write has something to replace.
  std::ofstream(target) << "old";
  DataFileResult result = write_data_file("", OutputKind::TaobaoAssistant, target);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(test::read_bytes(target), utf8_to_gbk(data_file_header(OutputKind::TaobaoAssistant)));
  // Exactly one entry remains in the folder, the target, so nothing temporary was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, FailedWriteIsReportedAndKeepsTheOldFile) {
  // A missing parent folder makes the write fail; the folders are not created.
  DataFileResult missing = write_data_file("", OutputKind::TaobaoAssistant, dir_ / "no" / "such" / "x.csv");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "系统找不到指定的文件或文件夹");  // shown to the user as it stands
  // An empty path fails as well.
  EXPECT_FALSE(write_data_file("", OutputKind::TaobaoAssistant, "").ok);

  // A folder standing at the Save path cannot be replaced by the file.
  fs::path target = dir_ / "aliT2.csv";
  // A non-empty folder stands at the target path.
  fs::create_directories(target / "keep");
  EXPECT_FALSE(write_data_file("x", OutputKind::TaobaoAssistant, target).ok);
  EXPECT_TRUE(fs::is_directory(target / "keep"));
  // The failed write leaves only that folder, with its contents kept.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

}  // namespace
}  // namespace kestrova
