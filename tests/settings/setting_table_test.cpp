// The settings tables: every key of options.ini goes through them, so a save and a load of each
// must give back what was set, and the file must keep its keys, values and encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "settings/settings_store.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// folder_ is declared before home_, so it is built first and home_ can take its path. file_ is
// then set from home_ in SetUp.
class SettingTable : public ::testing::Test {
 protected:
  void SetUp() override { file_ = options_file_path(home_); }
  test::TempFolder folder_{"setting-table"};
  fs::path home_ = folder_.path(), file_;
};

// A stored text of each setting that is not its default.
std::string other_than_default(SettingType type, long long min, long long max,
                               std::string_view default_text) {
  // The result must differ from the default. A yes/no value is flipped. A text gets "值 " in front
  // and "x" behind, which also puts non-ASCII text through the file. A choice or number takes min,
  // or max when the default is min; for example, default "1" with range 1 to 3 gives "3".
  switch (type) {
    case SettingType::YesNo:
      return std::string(default_text == kSettingYes ? kSettingNo : kSettingYes);
    case SettingType::Text:
      return "值 " + std::string(default_text) + "x";
    case SettingType::Choice:
    case SettingType::Number:
      return std::to_string(default_text == std::to_string(min) ? max : min);
  }
  // Reached only when type holds a value outside the listed cases.
  return "";
}

TEST_F(SettingTable, EveryKeyIsDeclaredOnceAndItsDefaultIsOneOfItsValues) {
  std::set<std::pair<std::string_view, std::string_view>> keys;
  std::set<std::string_view> flags;
  auto check = [&](const auto& table) {
    for (const auto& s : table) {
      // A section and key pair may appear in only one of the two tables, and a console flag, where
      // one is set, may belong to only one setting.
      EXPECT_TRUE(keys.insert({s.section, s.key}).second) << s.key;
      if (!s.console_flag.empty()) {
        EXPECT_TRUE(flags.insert(s.console_flag).second) << s.console_flag;
      }
      // Each default must be accepted by setting_value for its own type and range, and each
      // setting needs a caption.
      EXPECT_TRUE(setting_value(s.type, s.min, s.max, s.default_text)) << s.key;
      EXPECT_FALSE(s.caption.empty()) << s.key;
    }
  };
  check(generation_setting_table());
  check(server_setting_table());
  // The two tables together hold 19 keys.
  EXPECT_EQ(keys.size(), 19u);
  // The record's defaults are the table's.
  const ServerSettings d;
  // A default-built ServerSettings must read back, through each table accessor, exactly the
  // default text that the table declares.
  for (const auto& s : server_setting_table()) EXPECT_EQ(s.access.get(d), s.default_text) << s.key;
}

TEST_F(SettingTable, EachSettingSavedThroughItsTableLoadsBackAndLeavesTheOthersAlone) {
  // Each pass sets one generation setting away from its default and leaves all the others at their
  // defaults. It writes every key through the table, loads through the page, and then compares
  // every accessor.
  for (const auto& s : generation_setting_table()) {
    SCOPED_TRACE(std::string(s.key));
    // The folder is removed and made again, so that no value from the previous pass is read.
    fs::remove_all(file_.parent_path());
    fs::create_directories(file_.parent_path());
    LiveSettings record;
    for (const auto& each : generation_setting_table()) each.access.set(record, each.default_text);
    const std::string value = other_than_default(s.type, s.min, s.max, s.default_text);
    s.access.set(record, value);
    // The page stores the link only while it is in use.
    if (s.key == "qcllr") generation_setting("qcl")->access.set(record, "3");
    for (const auto& each : generation_setting_table())
      ASSERT_TRUE(
          ini_write(file_, std::string(each.section), std::string(each.key), each.access.get(record)));

    SettingsPage page;
    SettingsValues values;
    load_settings(file_, page, values);
    const LiveSettings loaded = live_settings_of(page, values, UnsetHyperlinks::MeanRemove);
    for (const auto& each : generation_setting_table())
      EXPECT_EQ(each.access.get(loaded), each.access.get(record)) << each.key;

    // The page saves it as it was stored, byte for byte.
    const std::string before = ini_read(file_, std::string(s.section), std::string(s.key));
    fs::remove(file_);
    ASSERT_TRUE(save_settings(file_, page, values).saved);
    EXPECT_EQ(ini_read(file_, std::string(s.section), std::string(s.key)), before);
  }
  for (const auto& s : server_setting_table()) {
    SCOPED_TRACE(std::string(s.key));
    ServerSettings record;
    const std::string value = other_than_default(s.type, s.min, s.max, s.default_text);
    s.access.set(record, value);
    // Server settings are saved and loaded by home folder rather than by file path. Each pass
    // starts from a fresh record, so only the one changed setting differs from the defaults.
    ASSERT_TRUE(save_server_settings(home_, record));
    const ServerSettings loaded = load_server_settings(home_);
    for (const auto& each : server_setting_table())
      EXPECT_EQ(each.access.get(loaded), each.access.get(record)) << each.key;
  }
}

TEST_F(SettingTable, TheFileKeepsItsKeysValuesAndEncoding) {
  SettingsPage page;
  page.download_description_images = true;
  page.failure_handling_text = kFailureDelete;
  page.hyperlink_choice = HyperlinkHandling::Replace;
  page.replacement_link = "http://例.cn/";
  page.business_assistant = true;
  page.image_parallel = 7;
  SettingsValues values;
  ASSERT_TRUE(save_settings(file_, page, values).saved);
  ServerSettings server;
  server.news_page = "x";
  ASSERT_TRUE(save_server_settings(home_, server));
  std::ifstream in(file_, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The whole file byte for byte: GBK text, CRLF endings, and the sections in the order DL_PIC,
  // SAVE, SERVER. Yes is written as "真", the delete caption as fall=2, Replace as qcl=3 and the
  // business assistant as type=4. The server keys that were not set keep their defaults, and the
  // empty ones are still written.
  EXPECT_EQ(
      bytes.str(),
      utf8_to_gbk("[DL_PIC]\r\ndownload=真\r\ntaobao_only=假\r\nparallel=7\r\nfall=2\r\nqcl=3\r\n"
                  "qcllr=http://例.cn/\r\n[SAVE]\r\ntype=4\r\n[SERVER]\r\n"
                  "config_endpoint=http://config.kestrova.localhost\r\napi_gateway_host=gw.open.1688.com\r\n"
                  "detail_host=detail.1688.com\r\ntmall_detail_host=detail.tmall.com\r\n"
                  "taobao_detail_host=item.taobao.com\r\nnews_page=x\r\nhelp_page=\r\nservice_page=\r\n"
                  "fetch_timeout=90\r\nmax_page_mb=64\r\nmax_image_bytes=33554432\r\nca_file=\r\n"));
}

}  // namespace
}  // namespace kestrova
