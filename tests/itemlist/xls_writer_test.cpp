/*
 * Writes workbooks with write_text_workbook and judges them by reading them back with the Python
 * xlrd library, so cell types and number formats are checked by a reader separate from the writer.
 * read_back turns a workbook into one line per cell, and each test compares those lines with the
 * rows it wrote. The tests cover ordinary cells, a header-only sheet, a sheet large enough to
 * stress the file layout, and a target that cannot be written. They need python3 with xlrd at
 * /usr/bin/python3.
 */
#include "itemlist/xls_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"

namespace kestrova {
namespace {

// Reads the workbook back with xlrd: one line per cell "row,col,type,format|text".
std::string read_back(const std::filesystem::path& file) {
  // The script goes beside the workbook, so each test's temporary folder holds its own copy.
  const std::filesystem::path script = file.parent_path() / "read.py";
  std::ofstream(script) << R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
out = []
for r in range(sheet.nrows):
    for c in range(sheet.ncols):
        cell = sheet.cell(r, c)
        fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
        out.append("%d,%d,%d,%s|%s" % (r, c, cell.ctype, fmt, cell.value))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
)";
  // The script writes its output as UTF-8, so the Chinese cell text compares directly with the
  // source literals.
  return test::run_command("/usr/bin/python3 " + script.string() + " " + file.string());
}

TEST(XlsWriter, TextCellsReadBackWithTextFormat) {
  test::TempFolder dir;
  const SheetRows rows = {
      {"宝贝名称", "宝贝价格", "宝贝地址"},
      {"女装 连衣裙 2015新款", "0012.50", "http://detail.1688.com/offer/123.html"},
      {"单品", "", "http://x/1"},  // an empty price is a formatted blank cell
      {"1234567890123456789", "1e5", "=SUM(A1)"},
  };
  const auto file = dir.path() / "temp.xls";
  ASSERT_TRUE(write_text_workbook(file, rows));
  // In xlrd's cell types, 1 is text and 6 is blank, and "@" is the text format. So "0012.50",
  // "1e5" and "=SUM(A1)" must come back as strings, not numbers or a formula, and the empty price
  // as a blank cell that still carries the text format.
  const std::string expected =
      "0,0,1,@|宝贝名称\n0,1,1,@|宝贝价格\n0,2,1,@|宝贝地址\n"
      "1,0,1,@|女装 连衣裙 2015新款\n1,1,1,@|0012.50\n1,2,1,@|http://detail.1688.com/offer/123.html\n"
      "2,0,1,@|单品\n2,1,6,@|\n2,2,1,@|http://x/1\n"
      "3,0,1,@|1234567890123456789\n3,1,1,@|1e5\n3,2,1,@|=SUM(A1)\n";
  EXPECT_EQ(read_back(file), expected);
}

TEST(XlsWriter, HeaderOnlyAndLargeSheetsAreWellFormed) {
  test::TempFolder dir;
  // Header only: the list was empty.
  ASSERT_TRUE(write_text_workbook(dir.path() / "a.xls", {{"宝贝名称", "宝贝价格", "宝贝地址"}}));
  EXPECT_EQ(read_back(dir.path() / "a.xls"), "0,0,1,@|宝贝名称\n0,1,1,@|宝贝价格\n0,2,1,@|宝贝地址\n");

  // Enough text for the shared strings to spill into CONTINUE records and the file to need
  // more FAT sectors than the header holds (DIFAT), with long strings split across records.
  SheetRows big;
  // At 9000 characters, this text is longer than one record can hold, so the writer has to split
  // it across records.
  const std::string long_text(9000, 'x');
  std::string filler;
  for (int i = 0; i < 2000; ++i) filler += "字";
  for (int i = 0; i < 2000; ++i) {
    big.push_back(
        {"名称" + std::to_string(i) + filler, std::to_string(i % 97), "http://a/" + std::to_string(i)});
  }
  big[17][0] = "长" + long_text;
  const auto file = dir.path() / "big.xls";
  ASSERT_TRUE(write_text_workbook(file, big));
  // The header holds 109 FAT sector numbers, and each 512-byte FAT sector maps 128 sectors of 512
  // bytes. That gives 109 × 128 × 512 = 7,143,424 bytes, so a larger file needs DIFAT sectors.
  EXPECT_GT(std::filesystem::file_size(file), 109u * 128 * 512);
  const std::string back = read_back(file);
  std::istringstream lines(back);
  std::string line;
  int count = 0;
  bool saw_long = false, saw_last = false;
  while (std::getline(lines, line)) {
    ++count;
    if (line == "17,0,1,@|长" + long_text) saw_long = true;
    if (line == "1999,2,1,@|http://a/1999") saw_last = true;
  }
  // 2000 rows of 3 cells give 6000 lines; only the long name in row 17 and the last address are
  // checked by content.
  EXPECT_EQ(count, 6000);
  EXPECT_TRUE(saw_long);
  EXPECT_TRUE(saw_last);
}

TEST(XlsWriter, UnwritableTargetFails) {
  // The parent folders do not exist, so the write must report failure by returning false.
  EXPECT_FALSE(write_text_workbook("/nonexistent-folder/x/temp.xls", {{"a"}}));
}

}  // namespace
}  // namespace kestrova
