/*
 * Checks the hex and percent-escape helpers against fixed outputs. It then shows that
 * percent_decode keeps any '%' not followed by two hex digits as written, and that it undoes
 * percent_escape_all for every byte value.
 */
#include "text/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

using namespace std::string_literals;

TEST(Escape, Hex) {
  EXPECT_EQ(hex_lower(""), "");
  EXPECT_EQ(hex_lower("\x00\x0F\xA5\xFF"s), "000fa5ff");
  EXPECT_EQ(hex_upper("\x00\x0F\xA5\xFF"s), "000FA5FF");
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('f'), 15);
  EXPECT_EQ(hex_digit_value('F'), 15);
  EXPECT_EQ(hex_digit_value('g'), -1);
  EXPECT_EQ(hex_digit_value('%'), -1);
}

TEST(Escape, PercentEscape) {
  // percent_escape_all escapes every byte, letters included, and always writes upper-case hex
  // digits.
  EXPECT_EQ(percent_escape_all("a \xCE\xC4\0"s), "%61%20%CE%C4%00");
  // Bytes the predicate rejects are escaped, so '/', the space, '%' and the high byte all become
  // %XX.
  EXPECT_EQ(percent_escape("Az09-._~/ %\xFF", is_unreserved), "Az09-._~%2F%20%25%FF");
  std::string out = "x";
  append_percent_escaped(out, "\r\n");
  EXPECT_EQ(out, "x%0D%0A");
}

TEST(Escape, PercentDecode) {
  const struct {
    const char* in;
    std::string want;
  } cases[] = {
      {"", ""},
      {"plain+text", "plain+text"},  // a plus stays a plus
      {"%41%62%e6%96%87", "Ab\xE6\x96\x87"},
      {"%CE%C4", "\xCE\xC4"},
      {"%00x", "\0x"s},
      {"100%", "100%"},
      {"%4", "%4"},
      {"a%4", "a%4"},
      {"%zz%4G", "%zz%4G"},
      {"%%41", "%A"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.want) << c.in;
  const std::string every = [] {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
  }();
  // Escaping all 256 byte values, zero included, and decoding them back must give the same 256
  // bytes, so no byte is lost or merged on the way.
  EXPECT_EQ(percent_decode(percent_escape_all(every)), every);
}

}  // namespace
}  // namespace kestrova
