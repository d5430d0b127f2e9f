/*
 * Tests loading and saving ServerSettings in options.ini under a home folder. The cases cover
 * defaults when no file exists, values read from a server section, rejection of bad numbers, and
 * saves that keep other sections. put creates the options folder and overwrites the file with raw
 * bytes.
 */
#include "base/server_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/ini_file.h"
#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class ServerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {}
  void put(const std::string& bytes) {
    fs::create_directories(home_ / "options");
    std::ofstream(home_ / "options" / "options.ini", std::ios::binary) << bytes;
  }
  test::TempFolder folder_{"server"};
  fs::path home_ = folder_.path();
};

TEST_F(ServerSettingsTest, DefaultsWithoutFile) {
  EXPECT_EQ(options_file_path(home_), home_ / "options" / "options.ini");
  // A missing file yields the same values as a default-constructed ServerSettings, compared field
  // by field.
  const ServerSettings s = load_server_settings(home_);
  const ServerSettings d;
  EXPECT_EQ(s.config_endpoint, d.config_endpoint);
  EXPECT_EQ(s.api_gateway_host, d.api_gateway_host);
  EXPECT_EQ(s.detail_host, d.detail_host);
  EXPECT_EQ(s.news_page, "");
  EXPECT_EQ(s.fetch_timeout, kDefaultFetchTimeoutSeconds);
  EXPECT_EQ(s.max_page_mb, kDefaultMaxPageMb);
  EXPECT_EQ(s.max_image_bytes, 32LL * 1024 * 1024);
}

TEST_F(ServerSettingsTest, ReadsKeysAndKeepsDefaultsForEmptyOrBadOnes) {
  put("[server]\r\n"
      "config_endpoint = https://127.0.0.1:8443 \r\n"
      "api_gateway_host=gw.localhost:9000\r\n"
      "detail_host=\r\n"
      "help_page=file:///tmp/help.html\r\n"
      "fetch_timeout=5\r\n"
      "max_page_mb= 2\r\n"
      "max_image_bytes=1000\r\n");
  // The section name matches in any case, values are trimmed, and an empty detail_host keeps its
  // default.
  ServerSettings s = load_server_settings(home_);
  EXPECT_EQ(s.config_endpoint, "https://127.0.0.1:8443");
  EXPECT_EQ(s.api_gateway_host, "gw.localhost:9000");
  EXPECT_EQ(s.detail_host, ServerSettings{}.detail_host);
  EXPECT_EQ(s.help_page, "file:///tmp/help.html");
  EXPECT_EQ(s.fetch_timeout, 5);
  EXPECT_EQ(s.max_page_mb, 2);
  EXPECT_EQ(s.max_image_bytes, 1000);

  // Each bad value, whether zero, negative, non-numeric, suffixed, too large or fractional, leaves
  // the default in place.
  for (const char* bad : {"0", "-3", "abc", "12s", "99999999999", "1.5"}) {
    put(std::string("[SERVER]\r\nfetch_timeout=") + bad + "\r\n");
    EXPECT_EQ(load_server_settings(home_).fetch_timeout, kDefaultFetchTimeoutSeconds) << bad;
  }
  // max_page_mb also refuses 4097 and an empty value, so it has an upper bound below 4097.
  for (const char* bad : {"0", "-1", "64MB", "4097", "99999999999", "0.5", ""}) {
    put(std::string("[SERVER]\r\nmax_page_mb=") + bad + "\r\n");
    EXPECT_EQ(load_server_settings(home_).max_page_mb, kDefaultMaxPageMb) << bad;
  }
  for (const char* bad : {"0", "-3", "abc", "32M", "99999999999999999999", "1.5"}) {
    put(std::string("[SERVER]\r\nmax_image_bytes=") + bad + "\r\n");
    EXPECT_EQ(load_server_settings(home_).max_image_bytes, kDefaultMaxImageBytes) << bad;
  }
}

TEST_F(ServerSettingsTest, SaveCreatesFolderAndKeepsOtherSections) {
  ServerSettings s;
  s.api_gateway_host = "127.0.0.1:1234";
  s.service_page = "http://service.localhost/";
  s.fetch_timeout = 7;
  // The first save must create the options folder, since the fixture made none.
  ASSERT_TRUE(save_server_settings(home_, s));
  // A key in another section, written between the two saves, must survive the second save.
  ASSERT_TRUE(ini_write(options_file_path(home_), "DL_PIC", "download", "真"));
  s.fetch_timeout = 8;
  s.max_page_mb = 3;
  s.max_image_bytes = 12345;
  ASSERT_TRUE(save_server_settings(home_, s));

  const ServerSettings back = load_server_settings(home_);
  EXPECT_EQ(back.api_gateway_host, "127.0.0.1:1234");
  EXPECT_EQ(back.service_page, "http://service.localhost/");
  EXPECT_EQ(back.config_endpoint, s.config_endpoint);
  EXPECT_EQ(back.fetch_timeout, 8);
  EXPECT_EQ(back.max_page_mb, 3);
  EXPECT_EQ(back.max_image_bytes, 12345);
  // The second save rewrote only its own keys, so the DL_PIC value reads back intact.
  EXPECT_EQ(ini_read(options_file_path(home_), "DL_PIC", "download"), "真");
}

}  // namespace
}  // namespace kestrova
