// The whole GBK table, one fingerprint per direction: Linux (ICU's windows-936-2000) and Windows
// (code page 936 itself) must give the same answer for every character and every valid sequence.
#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"
#include "text/digest.h"
#include "text/escape.h"

namespace kestrova {
namespace {

// Every byte pair GBK gives a meaning: leads 81..FE, trails 40..7E and 80..FE, plus 0x80 (euro).
std::string decoded_table() {
  std::string all = gbk_to_utf8("\x80") + "\n";
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      all += gbk_to_utf8(std::string(pair, 2));
      all += '\n';
    }
  }
  return all;
}

// Every character of the basic plane (surrogates left out): whether GBK holds it, and its bytes.
std::string encoded_table() {
  std::string all;
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    // U+F8F5 is byte FF in Windows' own table and ICU's; Wine does not read FF back.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xF8F5) continue;
    std::string utf8;
    if (cp < 0x80) {
      utf8 = static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    }
    // Characters GBK lacks are invalid input here: only whether it holds them counts.
    const bool held = gbk_holds_every_character(utf8);
    all += held ? '+' : '-';
    if (held) all += utf8_to_gbk(utf8);
    all += '\n';
  }
  return all;
}

// The fingerprints were taken on Linux; a different one on Windows means the tables differ.
TEST(GbkTable, EveryValidSequenceDecodesAlikeOnBothSystems) {
  EXPECT_EQ(hex_lower(md5_digest(decoded_table())), "4b9294cfe863eb516629a3980d29f89a");
}

TEST(GbkTable, EveryCharacterEncodesAlikeOnBothSystems) {
  EXPECT_EQ(hex_lower(md5_digest(encoded_table())), "1240a77327477e319f2e9d299f7212c8");
}

TEST(GbkTable, EveryDecodedCharacterEncodesBackToItsBytes) {
  int checked = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::string text = gbk_to_utf8(pair);
      if (text == "?" || !gbk_holds_every_character(text)) continue;
      ASSERT_EQ(utf8_to_gbk(text), pair) << hex_lower(pair);
      ++checked;
    }
  }
  EXPECT_GT(checked, 21000);  // GBK's characters, user-defined areas included
}

// Bytes that are no GBK character: each system has its own answer, pinned down here.
TEST(GbkTable, InvalidInputPerSystem) {
  struct Case {
    const char* name;
    std::string in;
    bool to_gbk;
    std::string linux_answer, windows_answer;
  };
  const Case cases[] = {
      // Characters Unicode marks as ignorable (soft hyphen, U+034F, U+115F, ...): ICU drops them.
      {"soft hyphen to GBK",
       "a\xC2\xAD"
       "b",
       true, "ab", "a?b"},
      // The same on both: the Windows half reads an emoji and a lone lead byte as one "?" each.
      {"emoji to GBK",
       "a\xF0\x9F\x98\x80"
       "b",
       true, "a?b", "a?b"},
      {"lead byte before ASCII", "\x81<b>", false, "?<b>", "?<b>"},
      // Both write U+F8F5 as byte FF, but Wine does not read FF back, so it is not counted as held.
      {"private use U+F8F5 to GBK", "\xEF\xA3\xB5", true, "\xFF", "\xFF"},
      {"lead byte at the end", "ab\x81", false, "ab?", "ab?"},
  };
  for (const Case& c : cases) {
    const std::string out = c.to_gbk ? utf8_to_gbk(c.in) : gbk_to_utf8(c.in);
#ifdef _WIN32
    EXPECT_EQ(out, c.windows_answer) << c.name;
#else
    EXPECT_EQ(out, c.linux_answer) << c.name;
#endif
  }
}

}  // namespace
}  // namespace kestrova
