/*
 * Checks how export rules change a record: price rules on single prices and on every price inside
 * SKU properties, price ranges and SKU arrays, title rules in a fixed order with a cut on GBK
 * characters, banned words taken out of description text, the log lines these steps leave, and a
 * run journal keeping the rules a run began with. rules_of goes through the same parser as a rules
 * file and fetched reads the shared offer response, so cases start from the form real input takes.
 */
#include "generate/record_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/xml_document.h"
#include "generate/data_file.h"
#include "generate/run_journal.h"
#include "settings/rules_file.h"
#include "support/files.h"
#include "test_data.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

ExportRules rules_of(const std::string& body) {
  // The body is turned into GBK before parsing, and any error text fails the test, so no case runs
  // on rules the parser refused.
  const RulesLoad load = parse_export_rules(utf8_to_gbk("[RULES]\n" + body), "rules.ini");
  EXPECT_EQ(load.error, "");
  return load.rules;
}

// The file is read afresh on each call, as read_basic_fields takes the SKU and range lists out of
// the document it reads.
ItemRecord fetched(OutputKind kind) {
  std::ifstream in(fs::path(KESTROVA_TEST_DATA) / "api" / "offer_get_response.xml", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  XmlDocument doc;
  EXPECT_NE(doc.load(s.str()), 0);
  return read_basic_fields(doc, kind, "40581234567");
}

TEST(RuleApplication, PricesPerRule) {
  const struct {
    const char* rules;
    const char* price;
    const char* expected;
  } cases[] = {
      {"price_multiply=1.5", "10", "15"},
      {"price_multiply=1.5", "10.00", "15.00"},
      {"price_multiply=1.5", "9.9", "14.85"},
      {"price_multiply=1.333", "3", "4"},          // 3.999 rounds to whole cents
      {"price_multiply=1.5", "0.0000", "0.0000"},  // no price stays no price
      {"price_add=2.5", "10.00", "12.50"},
      {"price_add=2.5", "10", "12.5"},
      {"price_add=-20", "10", "0"},
      {"price_add=1\nprice_multiply=2", "3.5000", "8.00"},  // multiply first, then add
      {"price_ending=.9", "9.9", "9.9"},
      {"price_ending=.9", "9.90", "9.90"},
      {"price_ending=.9", "9.91", "10.90"},
      {"price_ending=.9", "10.0", "10.9"},
      {"price_ending=.9", "10", "10.9"},
      {"price_ending=.99", "9.99", "9.99"},
      {"price_ending=.99", "10", "10.99"},
      {"price_ending=.0", "9.9", "10.0"},
      {"price_ending=.0", "10.0", "10.0"},
      {"price_ending=.0", "10.01", "11.00"},
      {"price_ending=.0", "10", "10"},
      {"price_min=5", "3.20", "5.00"},
      {"price_min=5", "7", "7"},
      {"price_min=5\nprice_ending=.9", "3", "5"},  // the floor comes last
      {"price_multiply=2", "abc", "abc"},
      {"price_multiply=2", "", ""},
      {"title_prefix=x", "9.9", "9.9"},  // no price rule: the text is not even read
  };
  // Traced: 9.9 × 1.5 = 14.85; 3 × 1.333 = 3.999 becomes 4; adding −20 to 10 stops at 0; with both
  // rules 3.5 × 2 = 7, plus 1 gives 8, written "8.00". An ending raises a price to the nearest
  // value with those decimals at or above it, so 9.91 with ".9" gives 10.90, while 9.90 stays; a
  // floor of 5 still lifts the ".9" result of 3 to 5.
  for (const auto& c : cases)
    EXPECT_EQ(apply_price_rules(c.price, rules_of(c.rules)), c.expected) << c.rules << " on " << c.price;
  // Default rules hold no price rule, so the text comes back unchanged.
  EXPECT_EQ(apply_price_rules("9.9", ExportRules{}), "9.9");
}

TEST(RuleApplication, TitlesInOrderAndCutOnGbkCharacters) {
  const struct {
    const char* rules;
    const char* title;
    const char* expected;
    bool cut;
  } cases[] = {
      {"title_replace=批发=|厂家=精选", "厂家批发连衣裙", "精选连衣裙", false},
      {"banned_words=最|第一", "全网最低价第一", "全网低价", false},
      // The prefix is added after the banned words go, so a word in it stays.
      {"banned_words=最\ntitle_prefix=\"最新 \"", "最好", "最新 好", false},
      {"title_suffix=\" 包邮\"", "裙", "裙 包邮", false},
      {"title_prefix=新款", "", "", false},
      {"title_replace=裙=最\nbanned_words=最", "裙子", "子", false},  // replace before banned words
      {"title_max_bytes=5", "ab中文字", "ab中", true},                // 2+2 fits, the next would split
      {"title_max_bytes=6", "ab中文字", "ab中文", true},
      {"title_max_bytes=4", "ab中文", "ab中", true},
      {"title_max_bytes=6", "ab中文", "ab中文", false},  // exactly at the limit
      {"title_max_bytes=0", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一",
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", false},
      {"title_suffix=x", "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
       "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十", true},
  };
  for (const auto& c : cases) {
    // The cases show replacements first, then banned words, then prefix and suffix, then the byte
    // limit; a prefix is not added to an empty title.
    const TitleOutcome out = apply_title_rules(c.title, rules_of(c.rules));
    EXPECT_EQ(out.title, c.expected) << c.rules;
    EXPECT_EQ(out.cut, c.cut) << c.rules;
    if (c.cut) {
      // Lengths are GBK bytes, two per ideograph: with a limit of 5, "ab中" is 4 bytes and 文 would
      // make 6, so the cut stops at 4 rather than split a character. A cut title is held to 60
      // bytes: 30 ideographs plus "x" make 61, and the suffix is dropped.
      EXPECT_LE(gbk_byte_count(out.title), 60);
    }
  }
  // With no rules, as with a limit of 0, the 31 ideographs (62 bytes) pass uncut.
  EXPECT_EQ(apply_title_rules("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一", ExportRules{})
                .title,
            "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一");
}

// Words go only from text: inside tags, attribute values included, and inside http or https
// addresses in running text they stay, and an unclosed tag is left as it is.
TEST(RuleApplication, BannedWordsLeaveTagsAndAddresses) {
  const ExportRules rules = rules_of("banned_words=最|hot");
  const struct {
    const char* html;
    const char* expected;
  } cases[] = {
      {"<p>最好的hot货</p>", "<p>好的货</p>"},
      {"<img src=\"\"http://img.x.com/最/hot.jpg\"\">最", "<img src=\"\"http://img.x.com/最/hot.jpg\"\">"},
      {"see http://shop.com/hot/1.html now hot", "see http://shop.com/hot/1.html now "},
      {"<a href=\"\"https://a/hot\"\" title=\"\"最\"\">hot</a>",
       "<a href=\"\"https://a/hot\"\" title=\"\"最\"\"></a>"},
      {"unclosed <img src=hot", "unclosed <img src=hot"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> removed;
    EXPECT_EQ(remove_banned_words(c.html, rules, removed), c.expected) << c.html;
  }
  std::vector<std::string> removed;
  remove_banned_words("最 hot 最", rules, removed);
  // Each removed word is listed once, though "最" occurs twice.
  EXPECT_EQ(removed, (std::vector<std::string>{"最", "hot"}));
}

TEST(RecordRules, EverySkuPriceOfBothKinds) {
  const ExportRules rules = rules_of("price_multiply=2\nprice_ending=.9");
  // Every price takes both rules: 9.9 × 2 = 19.8 ends as 19.9 and 10.00 × 2 = 20.00 ends as 20.90,
  // while the other fields of each SKU stay.
  EXPECT_EQ(apply_to_sku_props("9.9:5:a:1627207:28341;10.00:3::1627207:3232483;;", rules),
            "19.9:5:a:1627207:28341;20.90:3::1627207:3232483;;");
  // Only the price part of a range changes: 9.5 × 2 = 19 becomes 19.9, and 8.00 × 2 = 16.00
  // becomes 16.90.
  EXPECT_EQ(apply_to_price_ranges("2,,9.5;10,,8.00;", rules), "2,,19.9;10,,16.90;");
  // Only "price" values change: 4.5000 × 2 = 9 is written 9.90, retailPrice keeps 6, and 0.0000
  // stays as no price.
  EXPECT_EQ(
      apply_to_sku_array("[{\"\"price\"\":4.5000,\"\"retailPrice\"\":6},{\"\"price\"\":0.0000}]", rules),
      "[{\"\"price\"\":9.90,\"\"retailPrice\"\":6},{\"\"price\"\":0.0000}]");

  ItemRecord business = fetched(OutputKind::BusinessAssistant);
  ASSERT_FALSE(business.price_ranges.empty());
  const std::string ranges = apply_to_price_ranges(business.price_ranges, rules);
  // The shared response's ranges must really change, or the comparison after apply_record_rules
  // would prove nothing.
  ASSERT_NE(ranges, business.price_ranges);
  apply_record_rules(business, OutputKind::BusinessAssistant, rules);
  EXPECT_EQ(business.price_ranges, ranges);
  // The feature text carries the same ranges and is changed with them.
  EXPECT_NE(business.product_feature_list.find("\"\"4341\"\":\"\"" + ranges + "\"\""), std::string::npos);
}

TEST(RecordRules, NoRulesLeaveEveryRowAsItWas) {
  for (OutputKind kind : {OutputKind::TaobaoAssistant, OutputKind::BusinessAssistant}) {
    ItemRecord record = fetched(kind);
    record.details = "<p>最好</p>";
    const std::string before = lay_out_record(record, kind);
    // The banned-looking description shows that without banned words the description is left
    // alone, and no rule leaves no log text.
    const RecordRulesOutcome outcome = apply_record_rules(record, kind, ExportRules{});
    EXPECT_EQ(lay_out_record(record, kind), before);
    EXPECT_EQ(record_rules_log(outcome, "1", ExportRules{}), "");
  }
}

TEST(RecordRules, TitleDescriptionAndTheirLogLines) {
  const ExportRules rules = rules_of("banned_words=最|hot\ntitle_max_bytes=8");
  ItemRecord record;
  record.subject = "最新hot款连衣裙";
  record.details = "<img src=\"\"http://img/最hot.jpg\"\">最hot";
  record.price = "9.90";
  const RecordRulesOutcome outcome = apply_record_rules(record, OutputKind::TaobaoAssistant, rules);
  // "最" and "hot" go first, leaving "新款连衣裙" at 10 GBK bytes, which the 8-byte limit cuts to four
  // ideographs.
  EXPECT_EQ(record.subject, "新款连衣");
  EXPECT_EQ(record.details, "<img src=\"\"http://img/最hot.jpg\"\">");
  // No price rule is set, so the price text stays as it was.
  EXPECT_EQ(record.price, "9.90");
  EXPECT_EQ(outcome.title_before, "最新hot款连衣裙");
  // Each line starts with two blanks and the item id and ends with CRLF; the removed words are
  // joined by "|".
  EXPECT_EQ(record_rules_log(outcome, "4058", rules),
            "  宝贝 4058 去除违禁词：最|hot\r\n  宝贝 4058 标题超过8字节，已截断\r\n");
}

TEST(RecordRules, TheJournalKeepsTheRulesARunBeganWith) {
  test::TempFolder dir;
  const auto file = dir / "j.journal";
  JournalHeader h;
  h.save_path = "/tmp/a.csv";
  h.rows.push_back(ItemRow{"宝贝", "9.9", "http://x/1", "1001"});
  h.settings.rules =
      rules_of("price_multiply=1.2\ntitle_replace=批发=|旧=新\nbanned_words=最\nskip_duplicates=1");
  // The round trip runs once with the rules and once with empty rules, so both a filled and an
  // empty rules section must read back equal.
  for (bool with_rules : {true, false}) {
    if (!with_rules) h.settings.rules = ExportRules{};
    RunJournalWriter w;
    // create returns an empty text when the journal was written.
    ASSERT_EQ(w.create(file, h), "");
    w.close();
    const JournalReadResult r = read_run_journal(file);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.content.header.settings.rules, h.settings.rules);
    EXPECT_EQ(r.content.header.rows, h.rows);
  }
}

}  // namespace
}  // namespace kestrova
