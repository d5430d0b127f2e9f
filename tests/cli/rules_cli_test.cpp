// The export rules through the console against the simulator: what a rules file changes, what
// --no-rules keeps, and what a bad file stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "cli/cli_app.h"
#include "generate/record_rules.h"
#include "settings/rules_file.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::read_bytes;
using test::write_bytes;

// Each run of 32 lowercase hex digits becomes "NAME". Two packages that differ only in their
// freshly made picture names then compare equal. Any other 32-hex-digit text in a package is
// masked the same way.
std::string without_picture_names(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("[0-9a-f]{32}"), "NAME");
}

// run(), out_, err_, home_ and sim_ come from test::SimHomeTest; run() drives the console with the
// given arguments, and out_ and err_ collect what it prints.
class RulesCliTest : public test::SimHomeTest {
 protected:
  // One item, so the package's bytes do not depend on which worker finished first.
  std::string package(const std::vector<std::string>& extra, const std::string& name) {
    // Always the first item of the second shop, so every package built by this helper is for the
    // same item.
    const sim::CatalogueItem* it = item();
    const fs::path list = home_ / (name + ".txt");
    // A list line has four fields joined by "||": title, id, price and address. It is written in
    // GBK and ends in CRLF.
    write_bytes(list, utf8_to_gbk(it->title + "||" + it->id + "||1.00||http://x/" + it->id + "\r\n"));
    const fs::path save = home_ / name / "p.csv";
    // --quiet goes before the subcommand; the caller's extra flags are appended after --save.
    std::vector<std::string> args = {"--quiet", "generate", "--list", list.string(), "--save", save.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // With a single item that the simulator knows, the run is expected to end with exit code 0,
    // not as a partial run.
    EXPECT_EQ(run(args), 0) << err_.str();
    return read_bytes(save);
  }
  const sim::CatalogueItem* item() { return sim_->item(sim_->shops()[1].item_ids[0]); }
  fs::path rules_file() { return home_ / "options" / "rules.ini"; }
};

TEST_F(RulesCliTest, ARulesFileChangesWhatItNamesAndNoRulesKeepsTodaysPackage) {
  // Built before any rules file exists, this package is the baseline for the --no-rules
  // comparison.
  const std::string today = package({}, "today");
  const std::string rules = "[RULES]\nprice_multiply=2\nprice_ending=.9\ntitle_prefix=\"新款 \"\n";
  write_bytes(rules_file(), utf8_to_gbk(rules));
  // Picture names are made fresh for every package; everything else must match to the byte.
  EXPECT_EQ(without_picture_names(package({"--no-rules"}, "none")), without_picture_names(today));

  // No flag is given, so the rules come from rules.ini in the options folder.
  const std::string ruled = gbk_to_utf8(package({}, "ruled"));
  // The expected rules are parsed from the same text, with "x" as the file name. The test then
  // computes the ruled price by the same functions instead of hard-coding a number.
  ExportRules expected = parse_export_rules(utf8_to_gbk(rules), "x").rules;
  ASSERT_FALSE(item()->retail_price.empty());
  // Only the prefix and the first six bytes of the UTF-8 title are looked for.
  EXPECT_NE(ruled.find("新款 " + item()->title.substr(0, 6)), std::string::npos);
  // The commas on both sides make the ruled price match a whole field, not part of a longer
  // number.
  EXPECT_NE(ruled.find("," + apply_price_rules(item()->retail_price, expected) + ","), std::string::npos)
      << apply_price_rules(item()->retail_price, expected);

  // Another file by --rules; the one beside options.ini is then not read.
  const fs::path other = home_ / "other.ini";
  // Written raw as UTF-8 with a byte-order mark, not converted to GBK, so the --rules reader has
  // to accept that form.
  write_bytes(other, "\xEF\xBB\xBF[RULES]\ntitle_suffix=\" 包邮\"\n");
  const std::string by_flag = gbk_to_utf8(package({"--rules", other.string()}, "flag"));
  EXPECT_NE(by_flag.find(" 包邮"), std::string::npos);
  // The prefix from rules.ini is absent, so the file beside options.ini was not merged in.
  EXPECT_EQ(by_flag.find("新款 "), std::string::npos);

  // The settings command prints the rules from rules.ini as key=value lines.
  ASSERT_EQ(run({"settings"}), 0);
  EXPECT_NE(out_.str().find("price_multiply=2\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("price_ending=.9\n"), std::string::npos) << out_.str();
}

TEST_F(RulesCliTest, ThePreviewShowsEveryRowWithItsOwnPicturesAndTheFailures) {
  // With price_add=10, each preview line shows the retail price and the ruled price, joined by an
  // arrow.
  write_bytes(rules_file(), utf8_to_gbk("[RULES]\nprice_add=10\n"));
  const sim::CatalogueShop& shop = sim_->shops()[1];
  const fs::path list = home_ / "l.txt";
  std::string text;
  for (size_t i = 0; i < 3; ++i) {
    const sim::CatalogueItem* it = sim_->item(shop.item_ids[i]);
    text += it->title + "||" + it->id + "||1.00||http://x/" + it->id + "\r\n";
  }
  // The fourth row has no price and an id that the simulator does not know. It fails, so the run
  // ends with kExitPartial.
  text += "无此宝贝||999000111||||http://x/none\r\n";
  write_bytes(list, utf8_to_gbk(text));
  const fs::path save = home_ / "out" / "pkg.csv";
  ASSERT_EQ(run({"generate", "--list", list.string(), "--save", save.string()}), cli::kExitPartial)
      << err_.str();
  const fs::path page_file = home_ / "out" / "pkg.html";
  EXPECT_NE(out_.str().find(page_file.string()), std::string::npos) << "the console names the preview";
  const std::string page = read_bytes(page_file);
  EXPECT_EQ(page.find("http"), std::string::npos) << "nothing is fetched from the network";
  for (size_t i = 0; i < 3; ++i) {
    const sim::CatalogueItem* it = sim_->item(shop.item_ids[i]);
    EXPECT_NE(page.find("ID " + it->id), std::string::npos) << it->id;
    EXPECT_NE(page.find(it->retail_price + " → " +
                        apply_price_rules(it->retail_price,
                                          parse_export_rules("[RULES]\nprice_add=10", "x").rules)),
              std::string::npos);
  }
  // Every picture is a file of the package's own folder, by a relative address.
  int pictures = 0;
  // The loop finds each opening <img src=". Searching again from at + 1 moves past the current
  // match.
  for (size_t at = page.find("<img src=\""); at != std::string::npos; at = page.find("<img src=\"", at + 1)) {
    // The value starts right after the 10 characters of <img src=".
    const size_t start = at + 10;
    const std::string address = page.substr(start, page.find('"', start) - start);
    // rfind at position 0 is a prefix test. Each address must start with the package's base name,
    // "pkg/".
    EXPECT_EQ(address.rfind("pkg/", 0), 0u) << address;
    EXPECT_TRUE(fs::is_regular_file(home_ / "out" / address)) << address;
    ++pictures;
  }
  // Two pictures for each of the three items that were found; the failed item adds none.
  EXPECT_EQ(pictures, 3 * 2);
  const size_t failed = page.find("失败的宝贝");
  ASSERT_NE(failed, std::string::npos);
  EXPECT_GT(page.find("999000111"), failed);
}

TEST_F(RulesCliTest, ABadRulesFileStopsTheStartWithKeyAndLine) {
  write_bytes(rules_file(), "[RULES]\n; markup\nprice_add=ten\n");
  const fs::path list = home_ / "l.txt";
  write_bytes(list, "a||1||1||http://x/1\r\n");
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "p.csv").string()}), 1);
  EXPECT_NE(err_.str().find("line 3: price_add"), std::string::npos) << err_.str();
  // A rules error stops the run before any package file is written.
  EXPECT_FALSE(fs::exists(home_ / "p.csv"));
  // A --rules path that does not exist also stops the start with exit code 1, and the message
  // names the file.
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "p.csv").string(), "--rules",
                 (home_ / "missing.ini").string()}),
            1);
  EXPECT_NE(err_.str().find("missing.ini"), std::string::npos) << err_.str();
}

TEST_F(RulesCliTest, SkipDuplicatesCountsWhatTheListAlreadyHeld) {
  write_bytes(rules_file(), "[RULES]\nskip_duplicates=1\n");
  const sim::CatalogueShop& shop = sim_->shops()[0];
  const fs::path list = home_ / "list.txt";
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", list.string()}), 0) << err_.str();
  const std::string first = read_bytes(list);
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", list.string()}), 0) << err_.str();
  EXPECT_EQ(read_bytes(list), first);
  // The count is the number of distinct ids in the shop; the set drops repeated ids. The second
  // collect adds none of them, so the list bytes stay the same.
  EXPECT_NE(
      out_.str().find(
          "跳过重复宝贝 " +
          std::to_string(std::set<std::string>(shop.item_ids.begin(), shop.item_ids.end()).size()) + " 个"),
      std::string::npos)
      << out_.str();
}

}  // namespace
}  // namespace kestrova
