// The Configuration file ("/logo.xml") as a broken or hostile endpoint may serve it. No usable key
// pair: the program stops at start-up with its message and exit code 2, touching nothing. Many
// pairs: all are taken, in order, and used in turn.
#include <gtest/gtest.h>

#include <chrono>

#include "reliability/reliability_support.h"
#include "settings/key_pool.h"
#include "sim/simulator.h"

namespace kestrova::test {
namespace {

std::string children(int n) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  for (int i = 0; i < n; ++i) {
    char key[32], secret[32];
    std::snprintf(key, sizeof key, "k%06d", i);
    std::snprintf(secret, sizeof secret, "s%09d", i);
    x += std::string("  <key appkey=\"") + key + "\" appsecret=\"" + secret + "\"/>\n";
  }
  return x + "</config>\n";
}

TEST(BadConfiguration, NoUsablePairStopsTheStartWithItsMessage) {
  const std::string garbage = random_bytes(256 * 1024, 9);
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";

  struct Case {
    const char* name;
    std::string body;
    int status = 200;
  } cases[] = {
      {"empty body", ""},
      {"plain text", "service temporarily unavailable"},
      {"binary garbage", garbage},
      {"root without children", "<?xml version=\"1.0\"?><config></config>"},
      {"empty root", "<config/>"},
      {"cut off in the first child", "<config><key appkey=\"k000001\" appsec"},
      {"unclosed nesting 100,000 deep", deep},
      {"an error status without a body", "", 503},
  };
  CannedServer server;
  TempFolder home("configuration");
  server.write_home(home.path());
  const fs::path list = home / "list.txt";
  const std::string list_bytes = "a||1||1||http://x/1\r\n";
  write_bytes(list, list_bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.on("/logo.xml", [&c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "text/xml");
    });
    if (c.status == 200) {
      EXPECT_TRUE(parse_key_pool(c.body).empty());
    }
    CliResult r =
        run_cli(home.path(), {"generate", "--list", list.string(), "--save", (home / "o.csv").string()});
    EXPECT_EQ(r.code, cli::kExitStartup);
    EXPECT_NE(r.err.find(kKeyPoolFailedMessage), std::string::npos) << r.err;
    // A second line says where and why.
    const std::string reason =
        c.status == 200 ? "no key pairs in the answer" : "HTTP status " + std::to_string(c.status);
    EXPECT_NE(r.err.find("/logo.xml: " + reason), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(list), list_bytes);
    EXPECT_FALSE(fs::exists(home / "o.csv"));
  }
}

TEST(BadConfiguration, AnErrorPageReadsAsPairsThatTheGatewayRefuses) {
  // The lenient reader takes an HTML error page for a root with children: pairs of empty texts.
  // The run then fails every item at the gateway, truthfully, and keeps every row.
  const std::string page =
      "<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body></html>";
  EXPECT_EQ(parse_key_pool(page).size(), 2u);
  sim::Options o;
  o.shops = 1;
  o.items = 3;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  CannedServer config;
  config.on("/logo.xml", [&page](const httplib::Request&, httplib::Response& res) {
    res.status = 502;
    res.set_content(page, "text/html");
  });
  TempFolder home("error-page");
  ASSERT_TRUE(sim.write_home(home.path()));
  ASSERT_TRUE(ini_write(options_file_path(home.path()), "SERVER", "config_endpoint", config.base()));
  std::string text;
  for (const sim::CatalogueItem* it : sim.items())
    text += list_line_text({it->title, it->id, it->price, it->item_page});
  const fs::path list = home / "list.txt";
  write_bytes(list, utf8_to_gbk(text));
  CliResult r =
      run_cli(home.path(), {"generate", "--list", list.string(), "--save", (home / "o.csv").string()});
  ASSERT_EQ(r.code, cli::kExitPartial) << r.err;
  EXPECT_EQ(totals_line(r.out), "下载总数： 3 成功下载： 0 下载失败： 3");
  EXPECT_EQ(count_of(r.out, "请联系工具开始页下方的在线客服"), 3);
  EXPECT_EQ(read_bytes(list), utf8_to_gbk(text));
}

TEST(BadConfiguration, TenThousandPairsAreAllTakenInOrderAndUsedInTurn) {
  const std::string big = children(10000);
  const auto start = std::chrono::steady_clock::now();
  ApiKeyPool pool = parse_key_pool(big);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(pool.size(), 10000u);
  EXPECT_EQ(pool.front().appkey, "k000000");
  EXPECT_EQ(pool[4999].appsecret, "s000004999");
  EXPECT_EQ(pool.back().appkey, "k009999");
  RecordProperty("parse_10000_pairs_ms", static_cast<int>(ms));

  // A whole run with a pool that large: the simulator serves 10,000 pairs and checks each signature.
  sim::Options o;
  o.seed = 4;
  o.shops = 1;
  o.items = 12;
  o.images_per_item = 1;
  o.keys = 10000;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  TempFolder home("many-keys");
  ASSERT_TRUE(sim.write_home(home.path()));
  std::string text;
  for (const sim::CatalogueItem* it : sim.items())
    text += list_line_text({it->title, it->id, it->price, it->item_page});
  const fs::path list = home / "list.txt";
  write_bytes(list, utf8_to_gbk(text));
  CliResult r = run_cli(
      home.path(), {"--quiet", "generate", "--list", list.string(), "--save", (home / "o.csv").string()});
  ASSERT_EQ(r.code, cli::kExitDone) << r.err << r.out;
  EXPECT_EQ(totals_line(r.out), "下载总数： 12 成功下载： 12 下载失败： 0");
  // Each worker starts at the first pair and moves on one pair per item.
  std::set<std::string> keys_used;
  for (const std::string& request : sim.request_log()) {
    const size_t at = request.find("/param2/1/cn.alibaba.open/offer.get/");
    if (at != std::string::npos) keys_used.insert(request.substr(at + 36, 7));
  }
  EXPECT_GE(keys_used.size(), 3u);
  EXPECT_TRUE(keys_used.count(sim.keys()[0].appkey));
}

}  // namespace
}  // namespace kestrova::test
