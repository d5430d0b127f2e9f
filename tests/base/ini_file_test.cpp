/*
 * Exercises ini_read, ini_write and ini_write_keys against a real file in a fresh temporary
 * folder. The exact bytes left on disk are checked with a raw binary writer and reader, not with
 * the functions under test. put overwrites the file with any bytes, and get returns them all
 * unchanged. The cases cover missing paths, GBK by default and UTF-8 kept behind a byte order
 * mark, untouched lines kept as they were, trimming and cutting of values, garbage input and
 * writers on several threads.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Each pair holds one character twice: as the UTF-8 text that callers pass and read back, and as
// the bytes expected in a GBK file.
const std::string kZhenUtf8 = "真", kZhenGbk = "\xD5\xE6";
const std::string kJiaUtf8 = "假", kJiaGbk = "\xBC\xD9";

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override { file_ = dir_ / "options.ini"; }

  // Binary mode keeps line breaks and stray bytes exactly as given, and the temporary stream is
  // flushed and closed before put returns.
  void put(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  std::string get() const {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Counts every entry in the folder, so a result of 1 shows ini_write left no temporary or backup
  // file beside the settings file.
  size_t entries_in_dir() const {
    return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
  }

  test::TempFolder folder_{"ini"};
  // dir_ is set from folder_, so folder_ must stay declared first; file_ is filled in by SetUp.
  fs::path dir_ = folder_.path(), file_;
};

TEST_F(IniFile, MissingFileAndFolder) {
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), "");
  const fs::path nowhere = dir_ / "options" / "options.ini";
  // A missing parent folder makes the write fail, and the next check shows that ini_write did not
  // create the folder.
  EXPECT_FALSE(ini_write(nowhere, "DL_PIC", "download", kZhenUtf8));
  EXPECT_FALSE(fs::exists(dir_ / "options"));
  // A folder standing where the file should be: reported, nothing replaced.
  fs::create_directory(file_);
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), "");
  EXPECT_FALSE(ini_write(file_, "DL_PIC", "download", kZhenUtf8));
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_EQ(entries_in_dir(), 1u);  // no temporary file left behind
}

TEST_F(IniFile, NewFileIsGbkWithWindowsLineBreaks) {
  ASSERT_TRUE(ini_write(file_, "DL_PIC", "download", kZhenUtf8));
  ASSERT_TRUE(ini_write(file_, "DL_PIC", "fall", "3"));
  ASSERT_TRUE(ini_write(file_, "SAVE", "type", "5"));
  // The three writes build the sections and keys in call order, and a new file gets CRLF breaks
  // and GBK bytes.
  EXPECT_EQ(get(), "[DL_PIC]\r\ndownload=" + kZhenGbk + "\r\nfall=3\r\n[SAVE]\r\ntype=5\r\n");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), kZhenUtf8);
  // Section and key names match in any case.
  EXPECT_EQ(ini_read(file_, "dl_pic", "DOWNLOAD"), kZhenUtf8);
  EXPECT_EQ(ini_read(file_, "SAVE", "download"), "");
  EXPECT_EQ(entries_in_dir(), 1u);
}

TEST_F(IniFile, WriteKeepsEveryOtherLineByteForByte) {
  // LF endings, a comment, a blank line, bytes that are no GBK, spacing around names, a
  // second SAVE section, and a last line without a line break.
  const std::string before =
      "; settings\n"
      "[ dl_pic ]\n"
      "Download = " +
      kJiaGbk +
      "\n"
      "junk\xFF\x80\x81\n"
      "qcllr=\"http://a.example/?x=1\"\n"
      "\n"
      "[SAVE]\n"
      "other=1\n"
      "[save]\n"
      "type=4";
  put(before);
  // Spaces inside the section brackets and the key's mixed case still match, and the stored GBK
  // value comes back as UTF-8.
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), kJiaUtf8);
  EXPECT_EQ(ini_read(file_, "DL_PIC", "qcllr"), "http://a.example/?x=1");  // quotes dropped
  EXPECT_EQ(ini_read(file_, "SAVE", "type"), "4");                         // found in the second section

  ASSERT_TRUE(ini_write(file_, "DL_PIC", "download", kZhenUtf8));
  ASSERT_TRUE(ini_write(file_, "DL_PIC", "taobao_only", kJiaUtf8));
  ASSERT_TRUE(ini_write(file_, "SAVE", "type", "5"));
  ASSERT_TRUE(ini_write(file_, "SAVE", "new", "x"));
  ASSERT_TRUE(ini_write(file_, "SERVER", "fetch_timeout", "30"));
  // Only the changed value lines differ. The rewritten line keeps the key as it was spelled but
  // loses the blank before the value. New keys go after the last key of the first section with
  // that name, before its blank line. An unknown section is added at the end in the file's LF
  // style, and the unterminated last line gains a break.
  EXPECT_EQ(get(),
            "; settings\n"
            "[ dl_pic ]\n"
            "Download =" +
                kZhenGbk +
                "\n"
                "junk\xFF\x80\x81\n"
                "qcllr=\"http://a.example/?x=1\"\n"
                "taobao_only=" +
                kJiaGbk +
                "\n"
                "\n"
                "[SAVE]\n"
                "other=1\n"
                "new=x\n"
                "[save]\n"
                "type=5\n"
                "[SERVER]\n"
                "fetch_timeout=30\n");
}

TEST_F(IniFile, ValuesAreTrimmedCutAndKeptOnOneLine) {
  put("[A]\r\nk1 =\t value with  inner  blanks \t\r\nk2=''\r\nk3=\"half\r\nflag\r\n");
  // Blanks and tabs are trimmed at the ends only, a matching pair of quotes is removed, a lone
  // quote stays, and a key with no = reads as empty.
  EXPECT_EQ(ini_read(file_, "A", "k1"), "value with  inner  blanks");
  EXPECT_EQ(ini_read(file_, "A", "k2"), "");
  EXPECT_EQ(ini_read(file_, "A", "k3"), "\"half");
  EXPECT_EQ(ini_read(file_, "A", "flag"), "");

  // The profile API hands back at most 10,239 bytes; a Chinese character is two of them.
  ASSERT_TRUE(ini_write(file_, "A", "long", std::string(20000, 'x')));
  EXPECT_EQ(ini_read(file_, "A", "long"), std::string(10239, 'x'));
  std::string chinese;
  for (int i = 0; i < 6000; ++i) chinese += "价";
  ASSERT_TRUE(ini_write(file_, "A", "long", chinese));
  // 5119 two-byte characters fill 10,238 bytes, one short of 10,239, so the cut falls between
  // whole characters; each is three bytes in UTF-8, hence 5119 * 3.
  EXPECT_EQ(ini_read(file_, "A", "long"), chinese.substr(0, 5119 * 3));

  // A value with line breaks must not turn into keys or sections of its own.
  ASSERT_TRUE(ini_write(file_, "A", "qcllr", "http://x\r\n[SAVE]\r\ntype=4"));
  EXPECT_EQ(ini_read(file_, "SAVE", "type"), "");
  // Each CR and each LF became one space, so the value stays on one stored line and no SAVE
  // section appears.
  EXPECT_EQ(ini_read(file_, "A", "qcllr"), "http://x  [SAVE]  type=4");

  // Characters GBK lacks are stored as "?".
  ASSERT_TRUE(ini_write(file_, "A", "emoji",
                        "a\xF0\x9F\x98\x80"
                        "b"));
  EXPECT_EQ(ini_read(file_, "A", "emoji"), "a?b");
}

TEST_F(IniFile, GarbageFilesNeitherCrashNorGetLost) {
  std::mt19937 rng(7);
  std::string garbage(200000, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  // Random bytes, then a two-million-byte line, far longer than the 10,239-byte value limit.
  garbage += "\n" + std::string(2'000'000, '\xB0') + "\n";  // one huge line of lead bytes
  put(garbage);
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), "");
  ASSERT_TRUE(ini_write(file_, "DL_PIC", "download", kZhenUtf8));
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), kZhenUtf8);
  const std::string after = get();
  ASSERT_GE(after.size(), garbage.size());
  // The garbage survives byte for byte as a prefix; the new section is only appended after it.
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
}

TEST_F(IniFile, Utf8FileWithByteOrderMarkStaysUtf8) {
  put("\xEF\xBB\xBF[DL_PIC]\r\ndownload=" + kJiaUtf8 + "\r\n");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), kJiaUtf8);
  ASSERT_TRUE(ini_write(file_, "DL_PIC", "download", kZhenUtf8));
  // With the mark present, the value is written as UTF-8, and the mark and CRLF breaks are kept.
  EXPECT_EQ(get(), "\xEF\xBB\xBF[DL_PIC]\r\ndownload=" + kZhenUtf8 + "\r\n");
}

TEST_F(IniFile, ConcurrentWritersKeepEachOthersKeys) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads write ten distinct keys each into one section; if a key goes missing, one
    // writer overwrote another's rewrite.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 10; ++i)
        ini_write(file_, "S", "k" + std::to_string(t) + "_" + std::to_string(i), "v");
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(ini_read(file_, "S", "k" + std::to_string(t) + "_" + std::to_string(i)), "v");
  }
  // Only the settings file remains, so contended writes leave no temporary file behind.
  EXPECT_EQ(entries_in_dir(), 1u);
}

TEST_F(IniFile, WriteKeysSetsSeveralAtOnce) {
  put("[S]\nb=old\n");
  ASSERT_TRUE(ini_write_keys(file_, "S", {{"a", "1"}, {"b", "2"}, {"a", "3"}}));
  // Pairs are applied in order: b is replaced in place, a is added once, and its later value 3
  // replaces 1.
  EXPECT_EQ(get(), "[S]\nb=2\na=3\n");
}

}  // namespace
}  // namespace kestrova
