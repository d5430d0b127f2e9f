#include "itemlist/list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "item_row_print.h"
#include "support/files.h"
#include "support/recording_shell.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::write_bytes;

class ListFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<test::TempFolder>("listfile");
    dir_ = folder_->path();
  }
  void TearDown() override { folder_.reset(); }

  size_t files_in_dir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  std::unique_ptr<test::TempFolder> folder_;
  fs::path dir_;
  test::RecordingShell shell_;
};

TEST_F(ListFileTest, ExportWritesGbkLinesAndImportGivesTheRowsBack) {
  ItemList list;
  list.append_rows({
      ItemRow{"　 女装连衣裙", "35.00", "http://shop1.localhost/offer/101.html", "101"},
      ItemRow{"单品 标题", "", "http://detail.1688.com/offer/102.html", "102"},  // single item: no price
      ItemRow{"第三件", "1.5", "http://item.taobao.com/item.htm?id=103", "103"},
  });
  fs::path file = dir_ / "list.txt";
  write_bytes(file, "older content that must go entirely");
  ASSERT_TRUE(export_list_file(list, shell_, file));

  std::string expected =
      "女装连衣裙||101||35.00||http://shop1.localhost/offer/101.html\r\n"
      "单品 标题||102||||http://detail.1688.com/offer/102.html\r\n"
      "第三件||103||1.5||http://item.taobao.com/item.htm?id=103\r\n";
  EXPECT_EQ(read_bytes(file), utf8_to_gbk(expected));  // GBK on disk, leading blanks of the first name gone
  EXPECT_EQ(files_in_dir(), 1u);                       // no temporary file left beside it
  ASSERT_EQ(shell_.messages().size(), 1u);
  EXPECT_EQ(shell_.messages()[0].text, "宝贝列表已经成功导出！");
  EXPECT_EQ(shell_.messages()[0].title, "提示");

  ItemList back;
  back.append(ItemRow{"stale", "", "x", "1"});
  ASSERT_TRUE(import_list_file(back, shell_, file));
  std::vector<ItemRow> want = list.rows();
  want[0].name = "女装连衣裙";
  EXPECT_EQ(back.rows(), want);
  EXPECT_EQ(shell_.labels(), (std::vector<int>{3}));
  EXPECT_EQ(shell_.messages()[1].text, "已经成功导入宝贝列表！");
  EXPECT_EQ(shell_.messages()[1].title, "温馨提示：");
}

TEST(ListFileText, OnlyLinesOfExactlyFourPartsBecomeRows) {
  struct Case {
    const char* line;
    bool row;
    ItemRow want;
  } cases[] = {
      {"名||1||2.5||http://a", true, {"名", "2.5", "http://a", "1"}},
      {"名||1||||http://a", true, {"名", "", "http://a", "1"}},          // empty price between separators
      {"||||||http://a", true, {"", "", "http://a", ""}},                // empty cells count as parts
      {"名||1||2.5||http://a||", true, {"名", "2.5", "http://a", "1"}},  // one trailing empty part dropped
      {"名||1||2.5||", false, {}},                                       // empty address: three parts
      {"名||1||2.5||http://a||extra", false, {}},                        // five parts
      {"名||1||2.5", false, {}},                                         // three parts
      {"", false, {}},
      {"no separators at all", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<ItemRow> rows = parse_list_file_text(std::string(c.line) + "\r\n");
    ASSERT_EQ(rows.size(), c.row ? 1u : 0u) << c.line;
    if (c.row) {
      EXPECT_EQ(rows[0], c.want) << c.line;
    }
  }
  // Lines end in CRLF or a bare LF; the last line needs no line end.
  EXPECT_EQ(parse_list_file_text("a||1||2||x\nb||2||3||y\r\nc||3||4||z").size(), 3u);
}

TEST(ListFileText, ReadsGbkAndUtf8WithByteOrderMark) {
  std::string text = "女装||1||2||http://a\r\n";
  EXPECT_EQ(list_file_bytes_to_text(utf8_to_gbk(text)), text);
  EXPECT_EQ(list_file_bytes_to_text("\xEF\xBB\xBF" + text), text);
  // Without the mark, UTF-8 bytes are taken as GBK, as the format says.
  EXPECT_NE(list_file_bytes_to_text(text), text);
}

TEST_F(ListFileTest, ExportThatCannotBeWrittenSaysSoAndLeavesTheTargetAlone) {
  ItemList list;
  list.append(ItemRow{"a", "1", "http://a", "1"});
  fs::path occupied = dir_ / "taken.txt";
  fs::create_directory(occupied);  // a folder where the file should go: the rename fails
  EXPECT_FALSE(export_list_file(list, shell_, occupied));
  EXPECT_FALSE(export_list_file(list, shell_, dir_ / "missing-folder" / "list.txt"));
  ASSERT_EQ(shell_.messages().size(), 2u);
  for (const auto& m : shell_.messages()) {
    EXPECT_EQ(m.text.rfind("宝贝列表导出失败", 0), 0u) << m.text;
    EXPECT_EQ(m.title, "提示");
  }
  EXPECT_TRUE(fs::is_directory(occupied));
  EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left behind
}

TEST_F(ListFileTest, EmptyListExportsNothing) {
  ItemList list;
  EXPECT_FALSE(export_list_file(list, shell_, dir_ / "list.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "list.txt"));
  EXPECT_TRUE(shell_.messages().empty());
}

TEST_F(ListFileTest, ImportOfAFileWithoutRowsEmptiesTheListButAnUnreadableOneKeepsIt) {
  ItemList list;
  list.append(ItemRow{"keep", "", "http://a", "1"});
  EXPECT_FALSE(import_list_file(list, shell_, dir_ / "no-such-file.txt"));
  EXPECT_FALSE(import_list_file(list, shell_, dir_));  // a folder
  EXPECT_EQ(list.row_count(), 1);
  ASSERT_EQ(shell_.messages().size(), 2u);
  EXPECT_EQ(shell_.messages()[0].text.rfind("无法读取宝贝列表文件", 0), 0u);

  fs::path file = dir_ / "junk.txt";
  write_bytes(file, "just||three||parts\r\n");
  EXPECT_TRUE(import_list_file(list, shell_, file));
  EXPECT_EQ(list.row_count(), 0);
  EXPECT_EQ(shell_.labels(), (std::vector<int>{0}));
  EXPECT_EQ(shell_.messages().back().text, "已经成功导入宝贝列表！");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Collected names come from outside: whatever they hold, one row stays one line, and reading the
// file back gives the rows that were written, never a forged one.
TEST(ListFileCells, NamesHoldingSeparatorsAndLineBreaksStayOneRow) {
  struct Case {
    std::string name;
    std::string written_name;  // as the file holds it and an import gives it back
  };
  const Case cases[] = {
      {"标题\r\n伪造||666||9.9||http://x/666.html", "标题  伪造｜｜666｜｜9.9｜｜http://x/666.html"},
      {"a||b", "a｜｜b"},
      {"ends with |", "ends with ｜"},
      {"|starts", "｜starts"},
      {"one | alone", "one | alone"},
      {std::string("nul\0inside", 10), "nul inside"},
      {"|||", "｜｜｜"},
  };
  std::vector<ItemRow> rows;
  for (const Case& c : cases) rows.push_back(ItemRow{c.name, "1.0", "http://x/1.html", "1"});
  rows.push_back(ItemRow{"last", "2||3", "http://x/2.html|", "2"});
  const std::string text = list_file_text(rows);
  const std::vector<ItemRow> back = parse_list_file_text(text);
  ASSERT_EQ(back.size(), rows.size()) << text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(back[i].name, cases[i].written_name) << i;
    EXPECT_EQ(back[i].id, "1");
    EXPECT_EQ(back[i].address, "http://x/1.html");
  }
  EXPECT_EQ(back.back().price, "2｜｜3");
  EXPECT_EQ(back.back().address, "http://x/2.html｜");
  EXPECT_EQ(back.back().id, "2");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Whatever stands at the chosen path, an import answers at once with the reason and keeps the list.
TEST(ListFileRead, FilesThatAreNoListFileAreRefusedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and /dev/zero exist on POSIX only";
#else
  test::TempFolder folder("listread");
  const std::filesystem::path fifo = folder.path() / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zero_link = folder.path() / "zero.txt";
  std::filesystem::create_symlink("/dev/zero", zero_link);
  const std::filesystem::path huge = folder.path() / "huge.txt";
  { std::ofstream(huge, std::ios::binary) << "x"; }
  std::filesystem::resize_file(huge, kMaxListFileBytes + 1);  // sparse: no disk is used
  const std::filesystem::path subfolder = folder.path() / "folder.txt";
  std::filesystem::create_directory(subfolder);

  const struct {
    std::filesystem::path file;
    std::string reason;
  } cases[] = {
      {fifo, "不是普通文件"}, {zero_link, "不是普通文件"},         {huge, "文件过大"},
      {subfolder, ""},        {folder.path() / "missing.txt", ""},
  };
  for (const auto& c : cases) {
    ItemList list;
    list.append(ItemRow{"kept", "1", "http://x/1.html", "1"});
    test::RecordingShell shell;
    EXPECT_FALSE(import_list_file(list, shell, c.file)) << c.file;
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_EQ(shell.messages()[0].text.rfind(kImportFailedMessage, 0), 0u);
    EXPECT_NE(shell.messages()[0].text.find("（" + c.reason), std::string::npos) << shell.messages()[0].text;
    EXPECT_EQ(list.row_count(), 1);
  }
#endif
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Lines written by hand or by another program: no line end at the end, bare LF, a note line, a
// GBK row with a character the conversion would not give back the same way, trailing blanks.
const std::string kHandWritten = utf8_to_gbk("旧的||1||1.00||http://a/1   \n") + "# note\r\n" +
                                 utf8_to_gbk("双||2||2.00||http://a/2\r\n") +
                                 "\x81\x30 raw||3||3||http://a/3";

TEST(ListFileBytes, AddingRowsKeepsEveryLineAlreadyThereByteForByte) {
  const std::vector<ItemRow> added = {{"新||行", "1.5", "http://b/9", "9"}};
  struct Case {
    const char* what;
    std::string before;
    std::string between;  // what goes between the old bytes and the new row
    bool utf8;
  } cases[] = {
      {"hand-written GBK", kHandWritten, "\r\n", false},
      {"ends with a line end", utf8_to_gbk("甲||1||1||http://a/1\r\n"), "", false},
      {"UTF-8 with a mark", "\xEF\xBB\xBF乙||1||1||http://a/1\n", "", true},
      {"empty", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string after = list_file_bytes_with_rows(c.before, added);
    ASSERT_EQ(after.substr(0, c.before.size()), c.before);
    const std::string row = "新｜｜行||9||1.5||http://b/9\r\n";
    EXPECT_EQ(after.substr(c.before.size()), c.between + (c.utf8 ? row : utf8_to_gbk(row)));
    const ListFileContent read = parse_list_file_bytes(after);
    ASSERT_FALSE(read.rows.empty());
    EXPECT_EQ(read.rows.back().id, "9");

    // The same through the file, which reads the bytes alone, never the rows.
    test::TempFolder dir;
    const fs::path file = dir / "l.txt";
    write_bytes(file, c.before);
    std::string error;
    ListFileCounts now;
    ASSERT_TRUE(append_rows_to_list_file(file, added, error, &now)) << error;
    EXPECT_EQ(read_bytes(file), after);
    EXPECT_EQ(now.rows, read.rows.size());
    EXPECT_EQ(now.other_lines, read.other_lines.size());
  }
  test::TempFolder dir;
  std::string error;
  ListFileCounts now;
  ASSERT_TRUE(append_rows_to_list_file(dir / "new.txt", added, error, &now)) << error;
  EXPECT_EQ(read_bytes(dir / "new.txt"), utf8_to_gbk("新｜｜行||9||1.5||http://b/9\r\n"));
  EXPECT_EQ(now.rows, 1u);
}

// Counting walks the bytes line by line and agrees with reading the rows, whatever the file holds.
TEST(ListFileBytes, CountingAgreesWithReading) {
  const std::string cases[] = {
      kHandWritten,
      "",
      "\xEF\xBB\xBF乙||1||1||http://a/1\n丙||2||2||http://a/2",
      "\xEF\xBB\xBF\xff not UTF-8 after the mark||1||1||x\r\n",
      utf8_to_gbk("甲||1||1||http://a/1\r\n\r\n  \r\n# note\r\n甲||1||1||http://a/1||extra\r\n"),
      std::string("a||1||\0||x\r\nb||2||2||y\rc||3||3||z\n", 34),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    const ListFileContent read = parse_list_file_bytes(bytes);
    const ListFileCounts counted = count_list_file_lines(bytes);
    EXPECT_EQ(counted.rows, read.rows.size());
    EXPECT_EQ(counted.other_lines, read.other_lines.size());
  }
}

TEST(ListFileBytes, RemovingRowsTakesOneLineEachAndKeepsTheRestByteForByte) {
  const std::string file = kHandWritten + "\r\n" + utf8_to_gbk("双||2||2.00||http://a/2\r\n") +
                           utf8_to_gbk("别人加的||7||7||http://a/7\r\n");
  const ListFileContent read = parse_list_file_bytes(file);
  ASSERT_EQ(read.rows.size(), 5u);
  ASSERT_EQ(read.other_lines, std::vector<std::string>{"# note"});
  // Rows 1 and one of the two equal rows 2 are done; a row the file no longer has is ignored.
  const std::vector<ItemRow> done = {read.rows[0], read.rows[1], {"gone", "0", "http://z", "0"}};
  EXPECT_EQ(list_file_bytes_without_rows(file, done),
            "# note\r\n" + std::string("\x81\x30 raw||3||3||http://a/3\r\n") +
                utf8_to_gbk("双||2||2.00||http://a/2\r\n") + utf8_to_gbk("别人加的||7||7||http://a/7\r\n"));
  // A UTF-8 file keeps its mark when its first row goes.
  const std::string utf8 = "\xEF\xBB\xBF甲||1||1||http://a/1\r\n乙||2||2||http://a/2\r\n";
  EXPECT_EQ(list_file_bytes_without_rows(utf8, {parse_list_file_bytes(utf8).rows[0]}),
            "\xEF\xBB\xBF乙||2||2||http://a/2\r\n");
}

}  // namespace
}  // namespace kestrova
