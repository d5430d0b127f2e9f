/*
 * Tests the export rules file: parsing a body placed under a [RULES] header, reporting a malformed
 * value by its key and line number, loading a file from disk as GBK or as UTF-8 behind a byte
 * order mark, and saving edited key/value pairs back. export_rule_entries prints rules as pairs
 * and set_export_rule takes them one at a time, and the test checks that the two together rebuild
 * the same rules. save_export_rules is checked to refuse a bad value by naming its key, and to
 * keep comments and other sections in the file. rules_file_values gives the raw text of each key,
 * even one the parser would refuse.
 */
#include "settings/rules_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/files.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

ExportRules rules_of(const std::string& body) {
  const RulesLoad load = parse_export_rules(utf8_to_gbk("[RULES]\n" + body), "rules.ini");
  EXPECT_EQ(load.error, "") << body;
  return load.rules;
}

TEST(ExportRules, MalformedValueNamesKeyAndLine) {
  const struct {
    const char* body;
    const char* key;
    int line;
  } cases[] = {
      {"price_multiply=abc", "price_multiply", 2},
      {"price_multiply=0", "price_multiply", 2},
      {"; note\nprice_add=1.234", "price_add", 3},
      {"price_ending=.5", "price_ending", 2},
      {"price_min=-1", "price_min", 2},
      {"title_replace=a=b|nothing", "title_replace", 2},
      {"title_max_bytes=sixty", "title_max_bytes", 2},
      {"skip_duplicates=yes", "skip_duplicates", 2},
      {"skip_copied=true", "skip_copied", 2},
      {"price_mutliply=2", "price_mutliply", 2},
      {"\n\nskip_duplicates", "skip_duplicates", 4},
  };
  for (const auto& c : cases) {
    // These bodies are plain ASCII, so they go to the parser without the GBK conversion that
    // rules_of applies.
    const RulesLoad load = parse_export_rules("[RULES]\n" + std::string(c.body), "rules.ini");
    EXPECT_NE(load.error.find(c.key), std::string::npos) << load.error;
    EXPECT_NE(load.error.find("line " + std::to_string(c.line)), std::string::npos) << load.error;
  }
}

TEST(ExportRules, FileReadAsGbkOrBomUtf8AndRoundTrips) {
  const test::TempFolder folder("rules");
  const fs::path dir = folder.path();
  // rules_file_path takes only the folder of the path it is given: options.ini becomes rules.ini
  // beside it.
  const fs::path file = rules_file_path(dir / "options.ini");
  EXPECT_EQ(file, dir / "rules.ini");
  EXPECT_FALSE(load_export_rules(file).rules.present);  // no file: no rules, no error

  // Only the rules section is read, so price_add=x under [OTHER] causes no error. The section name
  // matches in lower case, CRLF endings and spaces around '=' are accepted, and banned_words
  // splits at '|'.
  const std::string body = "[OTHER]\nprice_add=x\n[rules]\r\ntitle_prefix = 新款\r\nbanned_words=最|第一\r\n";
  std::ofstream(file, std::ios::binary) << utf8_to_gbk(body);
  RulesLoad gbk = load_export_rules(file);
  EXPECT_EQ(gbk.error, "");
  EXPECT_TRUE(gbk.rules.present);
  EXPECT_EQ(gbk.rules.title_prefix, "新款");
  EXPECT_EQ(gbk.rules.banned_words, (std::vector<std::string>{"最", "第一"}));
  // The same body written as UTF-8 behind the EF BB BF byte order mark must load to rules equal to
  // the GBK ones.
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << body;
  EXPECT_EQ(load_export_rules(file).rules, gbk.rules);

  // What the journal and the settings printer write reads back as the same rules.
  ExportRules again;
  again.present = true;
  again.source = gbk.rules.source;
  // Sets every number and yes/no key; the title_replace value "a=|b=c" holds a pair whose
  // replacement is empty.
  const ExportRules full = rules_of(
      "price_multiply=1.25\nprice_add=-0.5\nprice_ending=.99\nprice_min=3\ntitle_replace=a=|b=c\n"
      "title_max_bytes=30\nskip_duplicates=1\nskip_copied=1");
  EXPECT_TRUE(full.skip_copied);
  // The source is copied so that the final equality turns only on the values set in the loop.
  again.source = full.source;
  // Each pair printed from full must be accepted by set_export_rule with an empty error, and the
  // pairs together must rebuild full.
  for (const auto& [key, value] : export_rule_entries(full))
    EXPECT_EQ(set_export_rule(again, key, value), "") << key;
  EXPECT_EQ(again, full);
}

TEST(ExportRules, SaveChecksLikeTheReaderAndKeepsTheFilesOtherLines) {
  const test::TempFolder folder("rules-save");
  const fs::path dir = folder.path();
  const fs::path file = dir / "options" / "rules.ini";  // the folder is made at need
  // Starts from the printed entries of the default rules, so every key is already present. set()
  // only edits existing pairs and silently ignores a key that is not in the list.
  std::vector<std::pair<std::string, std::string>> values = export_rule_entries(ExportRules{});
  auto set = [&](const std::string& key, const std::string& value) {
    for (auto& [k, v] : values)
      if (k == key) v = value;
  };
  set("price_multiply", "1.80");
  set("price_ending", ".9");
  set("title_prefix", "2024新款 ");
  set("title_suffix", "\"包邮\"");
  set("banned_words", "最||第一");
  set("skip_duplicates", "1");
  // The folder options does not exist yet; this save must create it.
  const RulesSave saved = save_export_rules(file, values);
  ASSERT_TRUE(saved.saved) << saved.error;
  const std::string bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // The file holds the GBK form, and the prefix is written in quotes so that its trailing space
  // survives a read.
  EXPECT_NE(bytes.find(utf8_to_gbk("title_prefix=\"2024新款 \"")), std::string::npos) << "GBK, quoted";
  const RulesLoad back = load_export_rules(file);
  ASSERT_EQ(back.error, "");
  EXPECT_EQ(back.rules, saved.rules);
  EXPECT_EQ(back.rules.title_prefix, "2024新款 ");
  EXPECT_EQ(back.rules.title_suffix, "\"包邮\"");
  // price_multiply is held as a whole number scaled by 10000, so "1.80" is stored as 18000.
  EXPECT_EQ(back.rules.price_multiply_e4, 18000);
  // The empty word between "||" is dropped on reading.
  EXPECT_EQ(back.rules.banned_words, (std::vector<std::string>{"最", "第一"}));
  std::string error;
  // The raw values read from the saved file must equal the pairs printed from the loaded rules.
  EXPECT_EQ(rules_file_values(file, error), export_rule_entries(back.rules));

  // A comment and another section stay; a refused value writes nothing and names its key.
  std::ofstream(file, std::ios::binary | std::ios::app) << "; mine\n[OTHER]\nx=1\n";
  // Each refused pair changes one key: a non-number, too many decimals, an ending without two
  // digits, a negative minimum, a replace entry without '=', a non-ASCII count, a yes/no value
  // other than 0 or 1, a newline in a text, and a banned_words value of four raw bytes.
  const struct {
    const char* key;
    const char* value;
  } refused[] = {
      {"price_multiply", "abc"}, {"price_add", "1.234"},     {"price_ending", ".5"},
      {"price_min", "-1"},       {"title_replace", "a=b|c"}, {"title_max_bytes", "六十"},
      {"skip_duplicates", "2"},  {"title_prefix", "a\nb"},   {"banned_words", "\xF0\x9F\x98\x80"},
  };
  const std::string before = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  // Each pass edits a copy, so values stays valid. The save must report that nothing was saved and
  // name the changed key in r.key.
  for (const auto& c : refused) {
    auto wrong = values;
    for (auto& [k, v] : wrong)
      if (k == c.key) v = c.value;
    const RulesSave r = save_export_rules(file, wrong);
    EXPECT_FALSE(r.saved) << c.key;
    EXPECT_EQ(r.key, c.key);
  }
  set("price_min", "5");
  // This valid save rewrites the rules, and the lines appended after them must still be in the
  // file afterwards.
  ASSERT_TRUE(save_export_rules(file, values).saved);
  const std::string after = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(before.find("price_min=5"), std::string::npos) << "nothing of a refused save";
  EXPECT_NE(after.find("price_min=5"), std::string::npos);
  EXPECT_NE(after.find("; mine"), std::string::npos);
  EXPECT_NE(after.find("[OTHER]\nx=1"), std::string::npos);

  // The page shows a wrong value as the file holds it, so that it can be put right.
  std::ofstream(file, std::ios::binary) << "[RULES]\nprice_add=abc\n";
  // The file is now only a rejected price_add, yet no error is given and the stored "abc" is shown
  // as the second entry. The first entry, price_multiply, which the file does not hold, shows "1".
  const auto shown = rules_file_values(file, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(shown[1], (std::pair<std::string, std::string>{"price_add", "abc"}));
  EXPECT_EQ(shown[0], (std::pair<std::string, std::string>{"price_multiply", "1"}));
}

}  // namespace
}  // namespace kestrova
