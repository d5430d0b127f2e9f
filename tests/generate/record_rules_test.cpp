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
  const RulesLoad load = parse_export_rules(utf8_to_gbk("[RULES]\n" + body), "rules.ini");
  EXPECT_EQ(load.error, "");
  return load.rules;
}

ItemRecord fetched(OutputKind kind) {
  std::ifstream in(fs::path(KESTROVA_TEST_DATA) / "api" / "offer_get_response.xml", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  XmlDocument doc;
  EXPECT_NE(doc.load(s.str()), 0);
  return read_basic_fields(doc, kind, "40581234567");
}

TEST(RecordRules, EverySkuPriceOfBothKinds) {
  const ExportRules rules = rules_of("price_multiply=2\nprice_ending=.9");
  EXPECT_EQ(apply_to_sku_props("9.9:5:a:1627207:28341;10.00:3::1627207:3232483;;", rules),
            "19.9:5:a:1627207:28341;20.90:3::1627207:3232483;;");
  EXPECT_EQ(apply_to_price_ranges("2,,9.5;10,,8.00;", rules), "2,,19.9;10,,16.90;");
  EXPECT_EQ(
      apply_to_sku_array("[{\"\"price\"\":4.5000,\"\"retailPrice\"\":6},{\"\"price\"\":0.0000}]", rules),
      "[{\"\"price\"\":9.90,\"\"retailPrice\"\":6},{\"\"price\"\":0.0000}]");

  ItemRecord business = fetched(OutputKind::BusinessAssistant);
  ASSERT_FALSE(business.price_ranges.empty());
  const std::string ranges = apply_to_price_ranges(business.price_ranges, rules);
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
  EXPECT_EQ(record.subject, "新款连衣");
  EXPECT_EQ(record.details, "<img src=\"\"http://img/最hot.jpg\"\">");
  EXPECT_EQ(record.price, "9.90");
  EXPECT_EQ(outcome.title_before, "最新hot款连衣裙");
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
  for (bool with_rules : {true, false}) {
    if (!with_rules) h.settings.rules = ExportRules{};
    RunJournalWriter w;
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
