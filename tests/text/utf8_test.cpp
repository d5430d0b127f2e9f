/*
 * Checks the UTF-8 helpers from text/utf8.h in three ways. A table of single sequences checks, at
 * position 0, the sequence length, the malformed length, the decoded value, the next position and
 * whole-string validity. A byte-by-byte table checks how utf8_char_start finds where a character
 * begins. An insertion test compares is_valid_utf8 with a plain walk over utf8_sequence_length,
 * for good and bad pieces placed at every spot in long ASCII and three-byte runs.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

using namespace std::string_literals;

TEST(Utf8, SequenceAtAPosition) {
  // A length of 0 marks bytes the library rejects; malformed_length then says how many bytes the
  // bad prefix covers, e.g. "truncated three bytes" covers 2 and "stray continuation" covers 1.
  struct Case {
    const char* what;
    std::string bytes;
    size_t length;            // utf8_sequence_length at 0
    size_t malformed_length;  // utf8_malformed_length at 0, when length is 0
    char32_t code_point;      // utf8_decode at 0
  };
  const Case cases[] = {
      {"ASCII", "A", 1, 0, U'A'},
      {"NUL", "\0"s, 1, 0, 0},
      {"two bytes", "\xC3\xA9", 2, 0, U'\u00E9'},
      {"three bytes, CJK", "\xE4\xB8\x80", 3, 0, U'\u4E00'},
      {"three bytes, wide blank", "\xE3\x80\x80", 3, 0, U'\u3000'},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0, U'\U0001F600'},
      {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0, U'\U0010FFFF'},
      {"overlong two bytes", "\xC0\xAF", 0, 1, U'\uFFFD'},
      {"overlong C1", "\xC1\xBF", 0, 1, U'\uFFFD'},
      {"overlong three bytes", "\xE0\x80\xAF", 0, 1, U'\uFFFD'},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0, 1, U'\uFFFD'},
      {"surrogate", "\xED\xA0\x80", 0, 1, U'\uFFFD'},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1, U'\uFFFD'},
      {"F5 lead", "\xF5\x80\x80\x80", 0, 1, U'\uFFFD'},
      {"truncated three bytes", "\xE4\xB8", 0, 2, U'\uFFFD'},
      {"truncated four bytes", "\xF0\x9F\x98", 0, 3, U'\uFFFD'},
      {"cut by ASCII",
       "\xE4\xB8"
       "A",
       0, 2, U'\uFFFD'},
      {"stray continuation", "\x80", 0, 1, U'\uFFFD'},
      {"FF", "\xFF", 0, 1, U'\uFFFD'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.length);
    if (c.length == 0) {
      EXPECT_EQ(utf8_malformed_length(c.bytes, 0), c.malformed_length);
    }
    const Utf8Char d = utf8_decode(c.bytes, 0);
    EXPECT_EQ(d.code_point, c.code_point);
    // A rejected sequence still decodes with length 1 (and U+FFFD), so decoding always moves
    // forward; a good one moves by its own length.
    EXPECT_EQ(d.length, c.length ? c.length : 1);
    EXPECT_EQ(utf8_next(c.bytes, 0), c.length ? c.length : 1);
    // Each case holds exactly one sequence, so the string is valid only when that sequence spans
    // it all; "cut by ASCII" has 3 bytes but length 0.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.length == c.bytes.size());
  }
  // At the end of the string there is nothing to read, so both give 0 rather than a replacement
  // character.
  EXPECT_EQ(utf8_sequence_length("ab", 2), 0u);
  EXPECT_EQ(utf8_decode("ab", 2).length, 0u);
}

TEST(Utf8, CharacterStart) {
  const std::string s =
      "a\xE4\xB8\x80\xF0\x9F\x98\x80"
      "b";
  // Byte 0 is 'a', bytes 1-3 belong to the character at 1, bytes 4-7 to the one at 4, and byte 8
  // is 'b'.
  const size_t starts[] = {0, 1, 1, 1, 4, 4, 4, 4, 8};
  for (size_t pos = 0; pos < s.size(); ++pos) EXPECT_EQ(utf8_char_start(s, pos), starts[pos]) << pos;
  EXPECT_EQ(utf8_char_start(s, s.size()), s.size());
  EXPECT_EQ(utf8_char_start("\x80\x80", 1), 0u);  // stray continuation bytes: back to the front
}

// The fast paths (ASCII and three-byte runs) must agree with a plain walk, wherever in a long
// run a bad byte sits.
bool valid_by_walking(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    const size_t len = utf8_sequence_length(s, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

TEST(Utf8, ValidationAgreesWithTheWalk) {
  const std::string pieces[] = {
      "a",
      "\xE4\xB8\x80",
      "\xEF\xBF\xBD",
      "\xC3\xA9",
      "\xF0\x9F\x98\x80",
      "\xE0\xA0\x80",
      "\xED\x9F\xBF",
      "\x80",
      "\xE0\x80\x80",
      "\xED\xA0\x80",
      "\xE4\xB8",
      "\xC0\xAF",
      "\xF4\x90\x80\x80",
      "\xFF",
  };
  std::string cjk;
  for (int i = 0; i < 12; ++i) cjk += "\xE4\xB8\x80";
  const std::string ascii(37, 'x');
  for (const std::string& run : {ascii, cjk}) {
    for (const std::string& piece : pieces) {
      // The ASCII run takes the piece at every byte; the CJK run steps by 3, so the piece always
      // lands between whole characters.
      for (size_t at = 0; at <= run.size(); at += run == cjk ? 3 : 1) {
        std::string s = run;
        s.insert(at, piece);
        ASSERT_EQ(is_valid_utf8(s), valid_by_walking(s)) << at << " " << piece.size();
        // This drops the run's last byte, or the piece's last byte when the piece was inserted at
        // the very end.
        s.resize(s.size() - 1);  // the run cut short at its end
        ASSERT_EQ(is_valid_utf8(s), valid_by_walking(s)) << at << " cut";
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
