/*
 * Tests the marker-based slicing helpers. text_between and text_between_exact take what lies
 * between a left marker and the next right marker after it, text_before and text_after_last cut at
 * one marker, and find_ignore_case finds a marker with ASCII-only case folding. Each of them finds
 * a marker only at a UTF-8 character boundary. trim_blanks and remove_blanks treat only the space
 * and U+3000 as blanks.
 */
#include "text/slicing.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// start is a 1-based position where the left marker search begins, and values below 1 act as 1.
// exact turns off the ASCII case folding.
struct BetweenCase {
  const char* name;
  std::string text, left, right;
  int start;
  bool exact;
  std::string want;
};

// Two traced cases. "#引号" in a marker stands for a double quote, so the left marker "#引号n" finds
// "\"n" in title="name" and the next quote leaves "ame". In "ab<x>1]2]" with start 3, "<x>" is
// found at its 1-based position 3, which shows start is 1-based.
TEST(TextBetween, Table) {
  const BetweenCase cases[] = {
      {"offer count", "<em class=\"offer-count\">128</em>条记录", "offer-count\">", "</em>条", 1, false,
       "128"},
      {"left marker in capitals", "<em class=\"offer-count\">128</em>条记录", "OFFER-COUNT\">", "</em>条", 1,
       false, "128"},
      {"capitals with exact case", "<em class=\"offer-count\">128</em>条", "OFFER-COUNT\">", "</em>条", 1,
       true, ""},
      {"right marker missing at end", "http://s.1688.com/x?a=1&scid=12345", "&scid=", "&", 1, false, ""},
      {"right marker also in front", "b]x[a]y[b]", "[", "]", 1, false, "a"},
      {"quote word", "<a href=\"x\" title=\"name\">", "#引号n", "#引号", 1, false, "ame"},
      {"quote word both sides", "id=\"42\" rest", "id=#引号", "#引号", 1, false, "42"},
      {"empty left marker", "abc&def&g", "", "&", 1, false, "abc"},
      {"empty left, no right", "abcdef", "", "&", 1, false, ""},
      {"empty left on empty text", "", "", "&", 1, false, ""},
      {"empty right marker", "abc&def", "abc", "", 1, false, ""},
      {"right marker right behind left", "ab[]cd", "[", "]", 1, false, ""},
      {"only first left counts", "[a [b]", "[", "]", 1, false, "a [b"},
      {"first left without right", "x[a", "[", "]", 1, false, ""},
      {"start skips earlier left", "[a] [b]", "[", "]", 4, false, "b"},
      // the start position moves the left marker search only
      {"start leaves right search alone", "ab<x>1]2]", "<x>", "]", 3, false, "1"},
      {"start beyond text", "[a]", "[", "]", 10, false, ""},
      {"start below one", "[a]", "[", "]", -5, false, "a"},
      {"non-ASCII letters keep their case", "[\xC3\x84]", "[\xC3\xA4", "]", 1, false, ""},
      {"ASCII folded next to Chinese", "价格ABC元", "价格abc", "元", 1, false, ""},
      {"ASCII folded next to Chinese 2", "价格ABC元", "价格a", "元", 1, false, "BC"},
      {"ASCII folded around Chinese", "价格ABC元", "格", "C元", 1, false, "AB"},
      {"left missing", "abc", "x", "c", 1, false, ""},
  };
  // An empty result cannot tell a missing marker from adjacent ones: "价格abc" followed directly by
  // "元" also gives "".
  for (const auto& c : cases) {
    EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.exact), c.want) << c.name;
  }
}

TEST(TextBetween, MarkerNeverMatchesInsideACharacter) {
  // "文件" in UTF-8 is E6 96 87 E4 BB B6. Byte markers that straddle the two characters, or
  // start in the middle of one, must not be found (GBK's double-byte rule restated for UTF-8).
  const std::string text =
      "<"
      "\xE6\x96\x87\xE4\xBB\xB6"
      ">";
  EXPECT_EQ(text_between(text, "\x87\xE4", ">"), "");
  EXPECT_EQ(text_between(text, "\x87\xE4", ">", 1, true), "");
  EXPECT_EQ(text_before(text, "\x96\x87"), "");
  EXPECT_EQ(text_after_last(text, "\xBB\xB6"), "");
  EXPECT_EQ(text_between_exact(text, "\x87", ">"), "");
  EXPECT_EQ(find_ignore_case(text, "\x87\xE4"), std::string::npos);
  // The same bytes at a character boundary are found.
  EXPECT_EQ(text_between(text, "\xE6\x96\x87", ">"), "\xE4\xBB\xB6");
}

TEST(TextBetweenExact, Table) {
  // text_between_exact is case-sensitive and takes the first right marker after the left one, so
  // "=" then ";" gives the cookie value.
  const std::string cookie = "Set-Cookie: cna=AbC123; Path=/; Domain=.1688.com";
  struct {
    const char* name;
    std::string text, left, right, want;
  } cases[] = {
      {"cookie value", cookie, "=", ";", "AbC123"},
      {"cookie pair", cookie, "Set-Cookie:", ";", " cna=AbC123"},
      {"other letter case", cookie, "set-cookie:", ";", ""},
      {"right empty: rest behind left", "a=b=c", "=", "", "b=c"},
      {"right empty, left missing", "abc", "=", "", ""},
      {"both empty", "abc", "", "", "abc"},
      {"both empty, empty text", "", "", "", ""},
      {"left empty", "ab;cd;", "", ";", "ab"},
      {"left empty, right missing", "abcd", "", ";", ""},
      {"right missing in rest", "a=b", "=", ";", ""},
      {"right only in front of left", ";a=b", "=", ";", ""},
  };
  // Unlike text_between, an empty right marker here yields everything after the left marker, and
  // two empty markers give the whole text.
  for (const auto& c : cases) EXPECT_EQ(text_between_exact(c.text, c.left, c.right), c.want) << c.name;
}

TEST(TextBeforeAndAfterLast, Table) {
  // The result is empty when the marker is missing or sits at the very start of the text.
  EXPECT_EQ(text_before("12.50-30.00", "-"), "12.50");
  EXPECT_EQ(text_before("-30.00", "-"), "");
  EXPECT_EQ(text_before("30.00", "-"), "");
  // The third argument is a 1-based start for the marker search, as in text_between. Start 3 is
  // the 'b', so the second '-' is found, while -3 acts as 1.
  EXPECT_EQ(text_before("a-b-c", "-", 3), "a-b");
  EXPECT_EQ(text_before("a-b-c", "-", -3), "a");
  EXPECT_EQ(text_before("aXb", "x"), "");
  // Here a true fourth argument turns case folding on, whereas text_between's exact flag turns it
  // off.
  EXPECT_EQ(text_before("aXb", "x", 1, true), "a");
  // An empty marker is found right at the start position, so start 2 leaves the one character
  // before it.
  EXPECT_EQ(text_before("abc", "", 2), "a");

  EXPECT_EQ(text_after_last("1-2-3", "-"), "3");
  EXPECT_EQ(text_after_last("1-2-", "-"), "");
  EXPECT_EQ(text_after_last("123", "-"), "");
  EXPECT_EQ(text_after_last("aXbxc", "x"), "c");
  EXPECT_EQ(text_after_last("aXbXc", "x"), "");
  EXPECT_EQ(text_after_last("aXbXc", "x", true), "c");
  // The multi-byte marker is found at its last occurrence, which is a character boundary, so "2"
  // follows it.
  EXPECT_EQ(text_after_last("元1元2", "元"), "2");
  EXPECT_EQ(text_after_last("", "-"), "");
  EXPECT_EQ(text_after_last("-", "-"), "");
}

TEST(EmptyMarker, FoundAtStartOfNonEmptyTextOnly) {
  // An empty marker is found at index 0 of any non-empty text and not at all in an empty one.
  EXPECT_EQ(find_ignore_case("abc", ""), 0u);
  EXPECT_EQ(find_ignore_case("", ""), std::string::npos);
  EXPECT_EQ(text_before("", ""), "");
  // With an empty marker, text_after_last gives back the whole text.
  EXPECT_EQ(text_after_last("abc", ""), "abc");
  EXPECT_EQ(text_after_last("", ""), "");
}

TEST(FindIgnoreCase, FoldsAsciiLettersOnly) {
  // find_ignore_case returns a 0-based byte index and takes a 0-based start, unlike the 1-based
  // starts of the slicing helpers.
  EXPECT_EQ(find_ignore_case("xxHeLLo", "hello"), 2u);
  EXPECT_EQ(find_ignore_case("xx[hello", "[HELLO"), 2u);
  EXPECT_EQ(find_ignore_case("hello", "hello", 1), std::string::npos);
  EXPECT_EQ(find_ignore_case("ab", "abc"), std::string::npos);
  // A start past the end gives npos rather than an error.
  EXPECT_EQ(find_ignore_case("ab", "b", 5), std::string::npos);
  // '@' (0x40) and '`' (0x60) differ by the case bit but are not letters.
  EXPECT_EQ(find_ignore_case("`", "@"), std::string::npos);
  EXPECT_EQ(find_ignore_case("[", "{"), std::string::npos);
}

TEST(Blanks, TrimAndRemove) {
  const std::string wide = "\xE3\x80\x80";  // U+3000
  struct {
    std::string in, trimmed, removed;
  } cases[] = {
      {"  a b  ", "a b", "ab"},
      {wide + " 价 格" + wide + wide, "价 格", "价格"},
      {"\t a \r\n", "\t a \r\n", "\ta\r\n"},
      {" \ta\t ", "\ta\t", "\ta\t"},
      {"   ", "", ""},
      {wide, "", ""},
      {"", "", ""},
      // the last two bytes of a character are not a blank
      {"\xE3\x80\x81", "\xE3\x80\x81", "\xE3\x80\x81"},
  };
  // Trimming removes spaces and U+3000 from both ends only, and removal takes them out everywhere.
  // Tabs and line breaks stay, and a character that shares its first two bytes with U+3000 is kept
  // whole.
  for (const auto& c : cases) {
    EXPECT_EQ(trim_blanks(c.in), c.trimmed) << c.in;
    EXPECT_EQ(remove_blanks(c.in), c.removed) << c.in;
  }
}

}  // namespace
}  // namespace kestrova
