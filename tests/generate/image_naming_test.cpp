/*
 * Checks the helpers that name downloaded images and folders: the type picked from an image's
 * first bytes, MD5 digests taken over GBK bytes, unique main-image stems, millisecond stamps,
 * folder names made from titles, file URLs and GBK percent-encoding of ideographs. Each test calls
 * one helper with fixed inputs and compares its exact text.
 */
#include "generate/image_naming.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova {
namespace {

// Each int is narrowed to char, so values such as 0xFF become single bytes and zero bytes are
// kept, where building from a string literal would stop at the first zero.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Unrecognised data is named by the hex of at most its first five bytes plus ".JPG", with no
// leading zero for bytes below 0x10: "<html><body>" keeps only "<html", and empty data leaves just
// ".JPG".
TEST(ImageType, FirstBytesDecideTheExtension) {
  struct Case {
    std::string data;
    std::string type;
  } cases[] = {
      {bytes({0xFF, 0xD8, 0xFF, 0xE0}), "jpg"},
      {bytes({0, 0, 0x10, 0, 0}), "tga"},
      {"GIF89a..", "gif"},
      {"GIF87a", "gif"},
      {bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A}), "png"},
      {"BM6\x01", "bmp"},
      {"MM\x00*", "tiff"},
      {"II*", "tiff"},
      {bytes({0, 0, 1, 0, 1, 0, 0x20, 0x20, 0, 0}), "ico"},  // caught by the 14-character test
      {"FORM1234", "iff"},
      {"RIFF\x10\x00\x00\x00WEBPVP8", "ani"},
      {"<html><body>", "3C68746D6C.JPG"},
      {"", ".JPG"},
      {bytes({0x0A, 0x05, 0x01}), "A51.JPG"},  // no leading zeros, so pcx never matches
  };
  // The expected type goes into the failure message so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(image_type(c.data), c.type) << c.type;
}

TEST(ImageType, TargaHeaderWithZeroBytesIsWrittenAsDoubleZeros) {
  // 00 00 02 00 00 gives "00" "00" "2" "00" "00" = "000020000", which misses "0000020000".
  EXPECT_EQ(image_type(bytes({0, 0, 2, 0, 0})), "000020000.JPG");
}

TEST(Md5, DigestsAreTakenOverGbkBytes) {
  EXPECT_EQ(md5_hex_gbk("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5_hex_gbk("中文标题"), "cddcae999f76729bcc420620fa5f1f79");
  // The 16-character form is the middle of the full digest: "abc" gives
  // "900150983cd24fb0d6963f7d28e17f72", whose characters 8 to 23 are "3cd24fb0d6963f7d".
  EXPECT_EQ(md5_middle16_gbk("abc"), "3cd24fb0d6963f7d");
}

TEST(MainImageStem, ImagesOfOneItemNeverShareANameWithinOneMillisecond) {
  std::set<std::string> names;
  for (int item = 1; item <= 3; ++item) {
    // Stamp, title and id stay fixed, so only the item and picture numbers can tell the names
    // apart.
    for (int k = 1; k <= 3; ++k) names.insert(main_image_stem("1388534400000", "同一标题", "42", item, k));
  }
  // Three items times three pictures give nine names, and the set holds nine only if none repeats;
  // each name is 32 characters.
  EXPECT_EQ(names.size(), 9u);
  EXPECT_EQ(names.begin()->size(), 32u);
  EXPECT_STREQ(main_image_extension(OutputKind::BusinessAssistant), "ali");
  EXPECT_STREQ(main_image_extension(OutputKind::TaobaoAssistant), "tbi");
}

TEST(MillisecondStamp, SecondsFromEightOClockTimesThousandPlusMilliseconds) {
  auto now = std::chrono::system_clock::now();
  std::string stamp = millisecond_stamp(now);
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Only the last three digits are checked: they must equal the milliseconds of the same time
  // point however the seconds part is counted.
  EXPECT_EQ(std::stoll(stamp) % 1000, ms);
}

TEST(TitleFolderName, SeparatorsDotsBlanksAndWhatWindowsRefusesGo) {
  EXPECT_EQ(title_folder_name("a/b\\c.d%e f:g"), "abcdefg");
  EXPECT_EQ(title_folder_name("../../etc"), "etc");
  // Slashes, dots and the blank all go, so nothing is left.
  EXPECT_EQ(title_folder_name("/.. "), "");
  // What Windows refuses in a name goes too, on every system, so a package can be copied there.
  EXPECT_EQ(title_folder_name("女装 \"夏季\" <新>|款?*\t"), "女装夏季新款");
  // Reserved device names get a trailing underscore whatever their case, after a trailing dot is
  // dropped; COM0 and CONSOLE are not reserved and stay.
  EXPECT_EQ(title_folder_name("Con"), "Con_");
  EXPECT_EQ(title_folder_name("nul."), "nul_");
  EXPECT_EQ(title_folder_name("LPT9"), "LPT9_");
  EXPECT_EQ(title_folder_name("COM0"), "COM0");
  EXPECT_EQ(title_folder_name("CONSOLE"), "CONSOLE");
  std::string long_title;
  for (int i = 0; i < 100; ++i) long_title += "长";
  std::string cut = title_folder_name(long_title);
  // 100 characters of three UTF-8 bytes make 300 bytes; a cut of at most 200 bytes on a character
  // boundary leaves at most 198.
  EXPECT_LE(cut.size(), 200u);
  EXPECT_EQ(cut.size() % 3, 0u);  // cut between characters
}

TEST(FileUrl, AbsolutePathsBecomeEscapedFileUrls) {
  EXPECT_EQ(file_url("/tmp/pkg/aliT1/abc.jpg"), "file:///tmp/pkg/aliT1/abc.jpg");
  EXPECT_EQ(file_url("/tmp/a \"b\"#?/x.jpg"), "file:///tmp/a%20%22b%22%23%3F/x.jpg");
  EXPECT_EQ(file_url(std::filesystem::path(u8"/t/中")), "file:///t/%E4%B8%AD");  // UTF-8 on every system
#ifdef _WIN32
  EXPECT_EQ(file_url(std::filesystem::path(L"C:\\pkg\\\u4E2D x\\a.jpg")),
            "file:///C:/pkg/%E4%B8%AD%20x/a.jpg");
  EXPECT_EQ(file_url(std::filesystem::path(L"\\\\host\\share\\a.jpg")), "file:////host/share/a.jpg");
#endif
}

TEST(Ideographs, OnlyCjkIdeographsArePercentEncodedAsGbk) {
  EXPECT_TRUE(has_cjk_ideograph("img.cn/中.jpg"));
  // The full-width letter and the ideographic full stop are not ideographs.
  EXPECT_FALSE(has_cjk_ideograph("img.cn/ａ。.jpg"));
  // Only the ideograph becomes its GBK bytes in percent form; the query and "&amp;" stay as they
  // are.
  EXPECT_EQ(percent_encode_ideographs_gbk("img.cn/中.jpg?a=1&amp;b"), "img.cn/%D6%D0.jpg?a=1&amp;b");
  EXPECT_EQ(percent_encode_ideographs_gbk("x/ａ中"), "x/ａ%D6%D0");  // the full-width letter stays
}

}  // namespace
}  // namespace kestrova
