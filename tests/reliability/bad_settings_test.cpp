// options.ini as it may be found: garbage, sections missing, bytes that are not GBK, values out of
// range, a huge file. The program starts on the defaults for whatever it cannot read, reads what
// it can, and a save keeps the user's other bytes.
#include <gtest/gtest.h>

#include "base/defaults.h"
#include "reliability/reliability_support.h"
#include "settings/settings_store.h"

namespace kestrova::reliability {
namespace {

struct Loaded {
  SettingsPage page;
  FailedImageHandling failed_image_handling = FailedImageHandling::Unset;
  OutputKind output_kind = OutputKind::TaobaoAssistant;
  ServerSettings server;
};

Loaded load_all(const fs::path& home) {
  Loaded l;
  SettingsValues values;
  load_settings(options_file_path(home), l.page, values);
  l.failed_image_handling = values.failed_image_handling.load();
  l.output_kind = values.output_kind.load();
  l.server = load_server_settings(home);
  return l;
}

// The defaults; a key that holds text the page does not know leaves its control unset.
void expect_defaults(const Loaded& l,
                     FailedImageHandling failed_image_handling = FailedImageHandling::RetryThenDelete,
                     HyperlinkHandling hyperlink_choice = HyperlinkHandling::Remove) {
  const ServerSettings d;
  EXPECT_FALSE(l.page.download_description_images);
  EXPECT_FALSE(l.page.taobao_only);
  EXPECT_EQ(l.failed_image_handling, failed_image_handling);
  EXPECT_EQ(l.page.hyperlink_choice, hyperlink_choice);
  EXPECT_EQ(l.page.replacement_link, "");
  EXPECT_EQ(l.output_kind, OutputKind::TaobaoAssistant);
  EXPECT_EQ(l.server.config_endpoint, d.config_endpoint);
  EXPECT_EQ(l.server.api_gateway_host, d.api_gateway_host);
  EXPECT_EQ(l.server.fetch_timeout, kDefaultFetchTimeoutSeconds);
}

TEST(BadSettingsFile, UnreadableContentGivesTheDefaults) {
  TempFolder home("settings-defaults");
  fs::create_directories(home / "options");
  const fs::path file = options_file_path(home.path());
  struct Case {
    const char* name;
    std::string bytes;
    FailedImageHandling failed_image_handling = FailedImageHandling::RetryThenDelete;
    HyperlinkHandling hyperlink_choice = HyperlinkHandling::Remove;
  } cases[] = {
      {"binary garbage", random_bytes(64 * 1024, 3)},
      {"a megabyte of garbage", random_bytes(1 << 20, 4)},
      {"no sections", "download=真\r\ntype=4\r\nfetch_timeout=5\r\n"},
      {"other sections only", "[OTHER]\r\ndownload=" + utf8_to_gbk("真") + "\r\n[SAVE_OLD]\r\ntype=4\r\n"},
      {"section names not GBK", "[DL_\xFF\xFE]\r\ndownload=\xD5\xE6\r\n[\x81\r\ntype=4\r\n"},
      {"values not GBK",
       "[DL_PIC]\r\ndownload=\xD5\xFF\r\nfall=\x81\r\nqcl=\xFF\r\n[SAVE]\r\ntype=4\xFF\r\n[SERVER]\r\n"
       "fetch_timeout=\xA3\xB5\r\n",
       FailedImageHandling::Unset, HyperlinkHandling::Unset},
      {"bad time-outs", "[SERVER]\r\nfetch_timeout=abc\r\n"},
      {"negative time-out", "[SERVER]\r\nfetch_timeout=-5\r\n"},
      {"zero time-out", "[SERVER]\r\nfetch_timeout=0\r\n"},
      {"time-out past int", "[SERVER]\r\nfetch_timeout=99999999999\r\n"},
      {"time-out with a unit", "[SERVER]\r\nfetch_timeout=5s\r\n"},
      {"NUL bytes", std::string("[DL_PIC]\0\r\ndownload\0=\xD5\xE6\r\n", 23)},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(file, c.bytes);
    expect_defaults(load_all(home.path()), c.failed_image_handling, c.hyperlink_choice);
    CliResult r = run_cli(home.path(), {"settings"});
    EXPECT_EQ(r.code, cli::kExitDone);
    EXPECT_NE(r.out.find("fetch_timeout=" + std::to_string(kDefaultFetchTimeoutSeconds)), std::string::npos)
        << r.out;
  }
}

TEST(BadSettingsFile, GoodKeysAmongGarbageAreReadAndASaveKeepsTheGarbage) {
  TempFolder home("settings-mixed");
  fs::create_directories(home / "options");
  const fs::path file = options_file_path(home.path());
  // Garbage with the two sections somewhere in it; a value far longer than the profile API's
  // buffer is cut where that buffer ends.
  const std::string garbage = random_bytes(256 * 1024, 5);
  const std::string bytes = garbage + "\r\n[DL_PIC]\r\ndownload=" + utf8_to_gbk("真") +
                            "\r\nqcl=3\r\nqcllr=" + std::string(1 << 20, 'L') +
                            "\r\n[SERVER]\r\nfetch_timeout=7\r\n" + garbage;
  write_bytes(file, bytes);

  Loaded l = load_all(home.path());
  EXPECT_TRUE(l.page.download_description_images);
  EXPECT_EQ(l.page.hyperlink_choice, HyperlinkHandling::Replace);
  EXPECT_EQ(l.page.replacement_link, std::string(10239, 'L'));
  EXPECT_EQ(l.server.fetch_timeout, 7);

  // Save the page with other choices: the keys change, the garbage stays byte for byte.
  l.page.download_description_images = false;
  l.page.hyperlink_choice = HyperlinkHandling::Leave;
  l.page.business_assistant = true;
  SettingsValues values;
  SaveOutcome saved = save_settings(file, l.page, values);
  EXPECT_TRUE(saved.saved) << saved.message;
  const std::string after = read_bytes(file);
  EXPECT_EQ(count_of(after, garbage), 2);
  Loaded again = load_all(home.path());
  EXPECT_FALSE(again.page.download_description_images);
  EXPECT_EQ(again.page.hyperlink_choice, HyperlinkHandling::Leave);
  EXPECT_EQ(again.output_kind, OutputKind::BusinessAssistant);
  EXPECT_EQ(again.server.fetch_timeout, 7);
}

TEST(BadSettingsFile, AKeyLineCutByANulByteTakesTheSavedValue) {
  // The reader sees a GBK line up to its first NUL byte: "type" without a value. The writer took
  // the '=' behind the NUL, so the saved value stayed invisible while the save reported success.
  TempFolder home("settings-nul");
  fs::create_directories(home / "options");
  const fs::path file = options_file_path(home.path());
  write_bytes(file, std::string("[SAVE]\r\ntype\0\0junk=5\r\n[DL_PIC]\r\nqcllr\0=old\r\n", 44));
  SettingsPage page;
  page.failure_handling_text = kFailureKeep;
  page.hyperlink_choice = HyperlinkHandling::Replace;
  page.replacement_link = "http://example.test/";
  page.business_assistant = true;
  SettingsValues values;
  ASSERT_TRUE(save_settings(file, page, values).saved);
  Loaded back = load_all(home.path());
  EXPECT_EQ(back.output_kind, OutputKind::BusinessAssistant);
  EXPECT_EQ(back.page.replacement_link, "http://example.test/");
}

TEST(BadSettingsFile, AFolderInPlaceOfTheFileIsReportedOnSave) {
  TempFolder home("settings-folder");
  const fs::path file = options_file_path(home.path());
  fs::create_directories(file);  // a folder where the file should be
  expect_defaults(load_all(home.path()));
  SettingsPage page;
  page.failure_handling_text = kFailureKeep;
  SettingsValues values;
  SaveOutcome saved = save_settings(file, page, values);
  EXPECT_FALSE(saved.saved);
  EXPECT_NE(saved.message.find("配置保存失败"), std::string::npos) << saved.message;
  EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
}  // namespace kestrova::reliability
