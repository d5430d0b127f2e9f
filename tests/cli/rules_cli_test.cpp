// The export rules through the console against the simulator: what a rules file changes, what
// --no-rules keeps, and what a bad file stops.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "settings/export_rules.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::read_bytes;
using test::write_bytes;

std::string without_picture_names(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("[0-9a-f]{32}"), "NAME");
}

class RulesCliTest : public test::SimHomeTest {
 protected:
  // One item, so the package's bytes do not depend on which worker finished first.
  std::string package(const std::vector<std::string>& extra, const std::string& name) {
    const sim::CatalogueItem* it = item();
    const fs::path list = home_ / (name + ".txt");
    write_bytes(list, utf8_to_gbk(it->title + "||" + it->id + "||1.00||http://x/" + it->id + "\r\n"));
    const fs::path save = home_ / name / "p.csv";
    std::vector<std::string> args = {"--quiet", "generate", "--list", list.string(), "--save", save.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(run(args), 0) << err_.str();
    return read_bytes(save);
  }
  const sim::CatalogueItem* item() { return sim_->item(sim_->shops()[1].item_ids[0]); }
  fs::path rules_file() { return home_ / "options" / "rules.ini"; }
};

TEST_F(RulesCliTest, ARulesFileChangesWhatItNamesAndNoRulesKeepsTodaysPackage) {
  const std::string today = package({}, "today");
  const std::string rules = "[RULES]\nprice_multiply=2\nprice_ending=.9\ntitle_prefix=\"新款 \"\n";
  write_bytes(rules_file(), utf8_to_gbk(rules));
  // Picture names are made fresh for every package; everything else must match to the byte.
  EXPECT_EQ(without_picture_names(package({"--no-rules"}, "none")), without_picture_names(today));

  const std::string ruled = gbk_to_utf8(package({}, "ruled"));
  ExportRules expected = parse_export_rules(utf8_to_gbk(rules), "x").rules;
  ASSERT_FALSE(item()->retail_price.empty());
  EXPECT_NE(ruled.find("新款 " + item()->title.substr(0, 6)), std::string::npos);
  EXPECT_NE(ruled.find("," + apply_price_rules(item()->retail_price, expected) + ","), std::string::npos)
      << apply_price_rules(item()->retail_price, expected);

  // Another file by --rules; the one beside options.ini is then not read.
  const fs::path other = home_ / "other.ini";
  write_bytes(other, "\xEF\xBB\xBF[RULES]\ntitle_suffix=\" 包邮\"\n");
  const std::string by_flag = gbk_to_utf8(package({"--rules", other.string()}, "flag"));
  EXPECT_NE(by_flag.find(" 包邮"), std::string::npos);
  EXPECT_EQ(by_flag.find("新款 "), std::string::npos);

  ASSERT_EQ(run({"settings"}), 0);
  EXPECT_NE(out_.str().find("price_multiply=2\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("price_ending=.9\n"), std::string::npos) << out_.str();
}

TEST_F(RulesCliTest, ABadRulesFileStopsTheStartWithKeyAndLine) {
  write_bytes(rules_file(), "[RULES]\n; markup\nprice_add=ten\n");
  const fs::path list = home_ / "l.txt";
  write_bytes(list, "a||1||1||http://x/1\r\n");
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "p.csv").string()}), 1);
  EXPECT_NE(err_.str().find("line 3: price_add"), std::string::npos) << err_.str();
  EXPECT_FALSE(fs::exists(home_ / "p.csv"));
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
  EXPECT_NE(
      out_.str().find(
          "跳过重复宝贝 " +
          std::to_string(std::set<std::string>(shop.item_ids.begin(), shop.item_ids.end()).size()) + " 个"),
      std::string::npos)
      << out_.str();
}

}  // namespace
}  // namespace kestrova
