#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

using namespace std::string_literals;

const std::string kWenJianUtf8 = "\xE6\x96\x87\xE4\xBB\xB6";  // 文件
const std::string kWenJianGbk = "\xCE\xC4\xBC\xFE";

TEST(CodePage, Utf8AndGbkRoundTrip) {
  EXPECT_EQ(utf8_to_gbk(kWenJianUtf8), kWenJianGbk);
  EXPECT_EQ(gbk_to_utf8(kWenJianGbk), kWenJianUtf8);
  // Full-width blank A1 A1 and the euro sign 0x80 of code page 936.
  EXPECT_EQ(gbk_to_utf8("\xA1\xA1\x80"), "\xE3\x80\x80\xE2\x82\xAC");
  EXPECT_EQ(utf8_to_gbk("\xE3\x80\x80\xE2\x82\xAC"), "\xA1\xA1\x80");
  EXPECT_EQ(utf8_to_gbk("plain ascii\r\n"), "plain ascii\r\n");
  EXPECT_EQ(utf8_to_gbk(""), "");
}

TEST(CodePage, Utf16LeBothWays) {
  EXPECT_EQ(utf8_to_utf16le("A" + kWenJianUtf8), "A\0\x87\x65\xF6\x4E"s);
  EXPECT_EQ(utf16le_to_utf8("A\0\x87\x65\xF6\x4E"s), "A" + kWenJianUtf8);
  // U+1F600 is one surrogate pair.
  EXPECT_EQ(utf8_to_utf16le("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE"s);
  EXPECT_EQ(utf16le_to_utf8("\x3D\xD8\x00\xDE"s), "\xF0\x9F\x98\x80");
  EXPECT_EQ(convert_code_page(kWenJianGbk, CodePage::Gbk, CodePage::Utf16Le), "\x87\x65\xF6\x4E"s);
  EXPECT_EQ(convert_code_page("\x87\x65\xF6\x4E"s, CodePage::Utf16Le, CodePage::Gbk), kWenJianGbk);
}

struct SubstCase {
  const char* name;
  std::string in;
  CodePage from, to;
  std::string want;
};

TEST(CodePage, OneQuestionMarkPerBadCharacter) {
  const SubstCase cases[] = {
      // characters GBK lacks
      {"emoji to GBK",
       "a\xF0\x9F\x98\x80"
       "b",
       CodePage::Utf8, CodePage::Gbk, "a?b"},
      {"Korean to GBK", "\xED\x95\x9C" + kWenJianUtf8, CodePage::Utf8, CodePage::Gbk, "?" + kWenJianGbk},
      {"surrogate pair to GBK",
       "\x3D\xD8\x00\xDE"
       "A\0"s,
       CodePage::Utf16Le, CodePage::Gbk, "?A"},
      // malformed UTF-8
      {"lone continuation",
       "a\x80"
       "b",
       CodePage::Utf8, CodePage::Gbk, "a?b"},
      {"cut-off 3-byte char",
       "a\xE6\x96"
       "b",
       CodePage::Utf8, CodePage::Gbk, "a?b"},
      {"cut-off at end", "a\xE6\x96", CodePage::Utf8, CodePage::Gbk, "a?"},
      {"cut-off 4-byte char",
       "\xF0\x9F\x98"
       "b",
       CodePage::Utf8, CodePage::Gbk, "?b"},
      {"overlong",
       "\xC0\x80"
       "b",
       CodePage::Utf8, CodePage::Gbk, "??b"},
      {"encoded surrogate",
       "\xED\xA0\x80"
       "b",
       CodePage::Utf8, CodePage::Utf16Le, "?\0?\0?\0b\0"s},
      {"bad byte to UTF-16",
       "\xFF"
       "b",
       CodePage::Utf8, CodePage::Utf16Le, "?\0b\0"s},
      // malformed GBK: lead + trail is one character, a lead byte before ASCII stands alone
      // (every lead + trail pair has a character in Windows' table, user-defined rows included)
      {"lead byte before DEL",
       "a\xA1\x7F"
       "b",
       CodePage::Gbk, CodePage::Utf8,
       "a?\x7F"
       "b"},
      {"lead byte before ASCII", "\xCE<b>", CodePage::Gbk, CodePage::Utf8, "?<b>"},
      {"lead byte at end", "ab\xCE", CodePage::Gbk, CodePage::Utf8, "ab?"},
      {"0xFF is U+F8F5 in Windows' table",
       "\xFF"
       "a",
       CodePage::Gbk, CodePage::Utf8,
       "\xEF\xA3\xB5"
       "a"},
      // UTF-16
      {"lone high surrogate",
       "\x3D\xD8"
       "A\0"s,
       CodePage::Utf16Le, CodePage::Utf8, "?A"},
      {"odd last byte", "A\0B"s, CodePage::Utf16Le, CodePage::Utf8, "A?"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_code_page(c.in, c.from, c.to), c.want) << c.name;
}

// Titles are limited in GBK bytes: a Chinese character is two, a character GBK lacks one "?".
TEST(CodePage, GbkLengthsAndCutsOnCharacters) {
  EXPECT_EQ(gbk_byte_count("ab" + kWenJianUtf8), 6);
  EXPECT_EQ(gbk_byte_count("\xF0\x9F\x98\x80"), 1);  // U+1F600
  const struct {
    std::string text;
    int max;
    std::string want;
  } cases[] = {
      {"ab" + kWenJianUtf8, 6, "ab" + kWenJianUtf8},
      {"ab" + kWenJianUtf8, 5, "ab\xE6\x96\x87"},  // never half a character
      {"ab" + kWenJianUtf8, 3, "ab"},
      {"ab", 0, ""},
      {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_to_gbk_bytes(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(CodePage, StopsAtFirstNul) {
  EXPECT_EQ(utf8_to_gbk("ab\0cd"s), "ab");
  EXPECT_EQ(gbk_to_utf8("\0ab"s), "");
  EXPECT_EQ(utf16le_to_utf8("A\0\0\0B\0"s), "A");
  // a zero byte inside a UTF-16 unit is not a NUL character
  EXPECT_EQ(utf16le_to_utf8("\0\x4E"s), "\xE4\xB8\x80");
}

TEST(CodePage, SanitizeUtf8) {
  EXPECT_EQ(sanitize_utf8(kWenJianUtf8), kWenJianUtf8);
  // GBK bytes read as UTF-8: C4 BC happens to be a valid character
  EXPECT_EQ(sanitize_utf8("a\xCE\xC4\xBC\xFE"
                          "b"),
            "a?\xC4\xBC?b");
  EXPECT_EQ(sanitize_utf8("x\xF0\x9F\x98"), "x?");
  EXPECT_EQ(sanitize_utf8("a\0b"s), "a\0b"s);
}

TEST(CodePage, PageTextFromBytes) {
  EXPECT_EQ(page_text_from_bytes("<b>\0"s + kWenJianGbk + "\0</b>"s), "<b> " + kWenJianUtf8 + " </b>");
  EXPECT_EQ(page_text_from_bytes(""), "");
}

// Pages are converted in blocks of 8 KB: a character cut by a block's end, a malformed or lone
// lead byte there or at the very end, NULs anywhere read as in one piece.
TEST(CodePage, PageTextIsTheSameAcrossBlockEnds) {
  const std::string wen = kWenJianGbk;  // two two-byte characters
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"character cut at the first block's end", std::string(8191, 'a') + wen + "b"},
      {"character cut at a later block's end", std::string(3 * 8192 - 1, 'a') + wen},
      {"lead byte before ASCII at the block's end", std::string(8191, 'a') + "\x81" + "bc"},
      {"lone lead byte at the very end", std::string(8192, 'a') + "\xB5"},
      {"unmapped bytes across the end", std::string(8190, 'a') + "\xFF\xFF\x80\xFF" + wen},
      {"NULs around the end", std::string(8190, 'a') + "\0\0"s + wen + "\0"s},
      {"two-byte characters throughout",
       [&] {
         std::string t;
         while (t.size() < 40000) t += wen + (t.size() % 3 ? "" : "x");
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string blanked = c.bytes;
    for (char& ch : blanked) {
      if (ch == '\0') ch = ' ';
    }
    EXPECT_EQ(page_text_from_bytes(c.bytes), gbk_to_utf8(blanked));
  }
}

TEST(CodePage, GarbageNeverBreaksIt) {
  std::string all;
  for (int round = 0; round < 64; ++round) {
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>((b * 7 + round * 13) & 0xFF));
  }
  for (CodePage from : {CodePage::Utf8, CodePage::Gbk, CodePage::Utf16Le}) {
    for (CodePage to : {CodePage::Utf8, CodePage::Gbk, CodePage::Utf16Le}) {
      const std::string out = convert_code_page(all, from, to);
      if (to == CodePage::Utf8) {
        EXPECT_EQ(sanitize_utf8(out), out);
      }
    }
  }
  const std::string page = page_text_from_bytes(all);
  EXPECT_EQ(sanitize_utf8(page), page);
  EXPECT_EQ(page.find('\0'), std::string::npos);
}

TEST(CodePage, WorksFromManyThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 200; ++i) {
        if (utf8_to_gbk(gbk_to_utf8(kWenJianGbk + "x") + "\xF0\x9F\x98\x80") == kWenJianGbk + "x?") ++ok[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(n, 200);
}

struct DeclCase {
  const char* name;
  std::string text;
  int any0, any1;  // "converted" with convert_any off / on
};

TEST(DeclaredEncoding, Decision) {
  const DeclCase cases[] = {
      {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 1, 1},
      {"gb2312 in capitals", "<?xml version=\"1.0\" encoding=\"GB2312\"?><a/>", 0, 0},
      {"gbk", "<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", 0, 1},
      {"single quotes", "<?xml version='1.0' encoding='utf-8'?><a/>", 0, 1},
      {"standalone behind", "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><a/>", 0, 1},
      {"no declaration", "<a>text</a>", 0, 1},
      {"spaces around value", "<?xml encoding = \" utf-8 \" ?><a/>", 1, 1},
      {"encoding word in text", "<a>encoding=utf-8?></a>", 1, 1},
      {"ENCODING in capitals", "<?xml ENCODING=\"Utf-8\"?>", 1, 1},
      {"declaration behind NUL", "<a/>\0<?xml encoding=\"gb2312\"?>"s, 0, 1},
      {"empty", "", 0, 1},
  };
  for (const auto& c : cases) {
    int converted = -1;
    EXPECT_EQ(apply_declared_encoding(c.text, false, &converted),
              c.any0 ? DeclaredEncoding::Utf8 : DeclaredEncoding::Gbk)
        << c.name;
    EXPECT_EQ(converted, c.any0) << c.name;
    EXPECT_EQ(apply_declared_encoding(c.text, true, &converted),
              c.any1 ? DeclaredEncoding::Utf8 : DeclaredEncoding::Gbk)
        << c.name;
    EXPECT_EQ(converted, c.any1) << c.name;
  }
}

TEST(DeclaredEncoding, XmlBytesToUtf8) {
  const std::string utf8_doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>" + kWenJianUtf8 + "</t>";
  EXPECT_EQ(xml_bytes_to_utf8(utf8_doc, true), utf8_doc);
  const std::string gb_head = "<?xml version=\"1.0\" encoding=\"gb2312\"?><t>";
  EXPECT_EQ(xml_bytes_to_utf8(gb_head + kWenJianGbk + "</t>", true), gb_head + kWenJianUtf8 + "</t>");
  // Declared GBK with convert_any: read as UTF-8, garbled; what is left of it ("?", U+013C, "?")
  // holds a character GBK lacks, which becomes "?" too.
  const std::string gbk_head = "<?xml version=\"1.0\" encoding=\"GBK\"?><t>";
  EXPECT_EQ(xml_bytes_to_utf8(gbk_head + kWenJianGbk + "</t>", true), gbk_head +
                                                                          "??"
                                                                          "?</t>");
  EXPECT_EQ(xml_bytes_to_utf8("<t>a</t>\0<x/>"s, true), "<t>a</t>");
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Code page 936 as Windows maps it: 0x80 is the euro sign, the user-defined rows map to the
// private-use area (AAA1 is U+E000, F8A1 is U+E234, A140 is U+E4C6), and both ways agree.
TEST(CodePage, WindowsTableForEuroAndUserDefinedCharacters) {
  struct Case {
    std::string gbk, utf8;
  };
  const Case cases[] = {
      {"\x80", "\xE2\x82\xAC"},                          // U+20AC
      {"\xAA\xA1", "\xEE\x80\x80"},                      // U+E000
      {"\xF8\xA1", "\xEE\x88\xB4"},                      // U+E234
      {"\xA1\x40", "\xEE\x93\x86"},                      // U+E4C6
      {"\xA1\xA1", "\xE3\x80\x80"},                      // the full-width blank
      {"\xCE\xC4\xBC\xFE", "\xE6\x96\x87\xE4\xBB\xB6"},  // 文件
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8);
    EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk);
  }
}

// An answer is converted to GBK and read from there: characters GBK lacks become "?" at once, so
// the UTF-16 file carries the same text as the GBK one. NUL cuts only a converted text.
TEST(DeclaredEncoding, LoadedTextHoldsOnlyWhatGbkHas) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Case {
    const char* name;
    std::string bytes, want;
  };
  const Case cases[] = {
      {"emoji", head + "<t>a\xF0\x9F\x98\x80" + "b</t>", head + "<t>a?b</t>"},
      {"Korean beside Chinese", head + "<t>\xED\x95\x9C" + kWenJianUtf8 + "</t>",
       head + "<t>?" + kWenJianUtf8 + "</t>"},
      {"euro and full-width blank stay", head + "<t>\xE2\x82\xAC\xE3\x80\x80</t>",
       head + "<t>\xE2\x82\xAC\xE3\x80\x80</t>"},
      {"converted text ends at NUL", head + "<t>a</t>\0<x/>"s, head + "<t>a</t>"},
      {"GBK text keeps every byte",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><t>" + kWenJianGbk + "\0z</t>"s,
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><t>" + kWenJianUtf8 + "\0z</t>"s},
  };
  for (const Case& c : cases) EXPECT_EQ(xml_bytes_to_utf8(c.bytes, true), c.want) << c.name;
  EXPECT_TRUE(gbk_holds_every_character("ascii 文件 \xE3\x80\x80"));
  EXPECT_FALSE(gbk_holds_every_character("\xF0\x9F\x98\x80"));
}

}  // namespace
}  // namespace kestrova
