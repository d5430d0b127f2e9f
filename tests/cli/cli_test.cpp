// kestrova-cli driven in-process against the marketplace simulator over loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "cli/cli_app.h"
#include "net/page_fetcher.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

using test::read_bytes;
using test::split_lines;
using test::TempFolder;
using test::write_bytes;

// Offer ids of a GBK list file, in file order.
std::vector<std::string> list_ids(const fs::path& p) {
  std::vector<std::string> ids;
  for (const std::string& line : split_lines(gbk_to_utf8(read_bytes(p)))) {
    size_t a = line.find("||");
    if (a == std::string::npos) continue;
    size_t b = line.find("||", a + 2);
    ids.push_back(line.substr(a + 2, b - a - 2));
  }
  return ids;
}

class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::Options o;
    o.shops = 4;
    o.items = 12;
    o.items_per_page = 5;
    o.images_per_item = 2;
    o.fetch_timeout = 5;  // a dead endpoint never stalls the suite
    sim_ = new sim::Simulator(o);
    ASSERT_TRUE(sim_->start());
  }
  static void TearDownTestSuite() {
    delete sim_;
    sim_ = nullptr;
  }

  void SetUp() override {
    folder_ = std::make_unique<TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    home_ = folder_->path();
    ASSERT_TRUE(sim_->write_home(home_));
  }
  void TearDown() override { folder_.reset(); }

  int run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"--home", home_.string()});
    cli::Environment env;
    return cli::run(args, out_, err_, env);
  }

  std::string last_out_line() const {
    auto lines = split_lines(out_.str());
    return lines.empty() ? "" : lines.back();
  }

  static sim::Simulator* sim_;
  std::unique_ptr<TempFolder> folder_;
  fs::path home_;
  std::ostringstream out_, err_;
};
sim::Simulator* CliTest::sim_ = nullptr;

TEST_F(CliTest, CollectsEachModeIntoTheListFile) {
  const sim::CatalogueShop& shop = sim_->shops()[0];
  fs::path list = home_ / "list.txt";

  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", list.string()}), 0) << err_.str();
  std::vector<std::string> ids = list_ids(list);
  EXPECT_EQ(std::multiset<std::string>(ids.begin(), ids.end()),
            std::multiset<std::string>(shop.item_ids.begin(), shop.item_ids.end()));
  EXPECT_NE(
      out_.str().find("宝贝下载完成 【共提取了：  " + std::to_string(shop.item_ids.size()) + "  个宝贝】"),
      std::string::npos)
      << out_.str();

  // A second collect appends to the rows already in the file.
  const sim::CatalogueList* category = nullptr;
  for (const auto& l : shop.lists)
    if (!l.item_ids.empty()) category = &l;
  ASSERT_NE(category, nullptr);
  ASSERT_EQ(run({"collect", "--mode", "list", category->address, "--list", list.string()}), 0) << err_.str();
  EXPECT_EQ(list_ids(list).size(), shop.item_ids.size() + category->item_ids.size());

  // A single item, by its detail page.
  const sim::CatalogueItem* item = sim_->item(shop.item_ids[0]);
  ASSERT_NE(item, nullptr);
  fs::path single = home_ / "single.txt";
  std::string detail = "http://" + sim_->server_settings().detail_host + "/offer/" + item->id + ".html";
  ASSERT_EQ(run({"collect", "--mode", "item", detail, "--list", single.string()}), 0) << err_.str();
  EXPECT_EQ(list_ids(single), std::vector<std::string>{item->id});
}

TEST_F(CliTest, GeneratesBothKindsAndKeepsOnlyFailedRows) {
  const sim::CatalogueShop& shop = sim_->shops()[1];
  for (const char* kind : {"5", "4"}) {
    SCOPED_TRACE(kind);
    fs::path list = home_ / "list.txt";
    std::string text;
    for (size_t i = 0; i < 4; ++i) {
      const sim::CatalogueItem* it = sim_->item(shop.item_ids[i]);
      text += it->title + "||" + it->id + "||1.00||http://x/" + it->id + "\r\n";
    }
    text += "无此宝贝||999000111||||http://x/none\r\n";  // the gateway knows no such id
    write_bytes(list, utf8_to_gbk(text));
    fs::path save = home_ / (std::string("pkg") + kind + ".csv");

    ASSERT_EQ(run({"--quiet", "generate", "--list", list.string(), "--save", save.string(), "--kind", kind}),
              0)
        << err_.str();
    EXPECT_EQ(last_out_line(), "下载总数： 5 成功下载： 4 下载失败： 1");
    EXPECT_EQ(split_lines(out_.str()).size(), 1u) << "--quiet prints the totals alone";
    EXPECT_EQ(list_ids(list), std::vector<std::string>{"999000111"});

    std::string data = read_bytes(save);
    if (std::string(kind) == "4") {
      ASSERT_GE(data.size(), 2u);
      EXPECT_EQ(data.substr(0, 2), std::string("\xFF\xFE", 2));
    } else {
      EXPECT_EQ(data.rfind("version 1.00", 0), 0u);
    }
    const char* ext = std::string(kind) == "4" ? ".ali" : ".tbi";
    int images = 0;
    for (const auto& e : fs::directory_iterator(home_ / (std::string("pkg") + kind)))
      images += e.path().extension() == ext;
    EXPECT_EQ(images, 4 * 2);
  }
}

TEST_F(CliTest, VersionAndHelpAnswerWithoutACommand) {
  ASSERT_EQ(run({"--version"}), 0);
  EXPECT_EQ(out_.str().rfind("kestrova-cli ", 0), 0u) << out_.str();
  EXPECT_EQ(split_lines(out_.str()).size(), 1u);
  EXPECT_NE(out_.str().find('.'), std::string::npos);  // major.minor
  ASSERT_EQ(run({"--help"}), 0);
  EXPECT_NE(out_.str().find("--version"), std::string::npos);
  EXPECT_NE(out_.str().find("usage: kestrova-cli"), std::string::npos);
}

TEST_F(CliTest, ExitCodesNameTheProblem) {
  fs::path list = home_ / "list.txt";
  fs::path garbage = home_ / "garbage.txt";
  write_bytes(garbage, std::string("\x89PNG\r\n\x1a\n\0\0\0binary", 18));
  fs::path good = home_ / "good.txt";
  const sim::CatalogueItem* it = sim_->item(sim_->shops()[2].item_ids[0]);
  write_bytes(good, utf8_to_gbk(it->title + "||" + it->id + "||1||http://x/\r\n"));

  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{}, 1, "no command"},
      {{"frobnicate"}, 1, "unknown command"},
      {{"collect", "--mode", "shop", "--list", list.string()}, 1, "collect needs"},
      {{"collect", "--mode", "mall", "http://a/", "--list", list.string()}, 1, "--mode must be"},
      {{"generate", "--list", list.string()}, 1, "generate needs"},
      {{"generate", "--list", list.string(), "--save", "/tmp/x.csv", "--kind", "7"}, 1, "--kind must be"},
      {{"generate", "--list", list.string(), "--save", "/tmp/x.csv", "--bogus"}, 1, "unknown option --bogus"},
      {{"generate", "--list", list.string(), "--save", "/tmp/x.csv", "--image-parallel", "0"},
       1,
       "--image-parallel must be 1 to 16"},
      {{"generate", "--list", (home_ / "missing.txt").string(), "--save", (home_ / "o.csv").string()},
       1,
       "list file not found"},
      {{"generate", "--list", garbage.string(), "--save", (home_ / "o.csv").string()}, 1, "not a list file"},
      {{"generate", "--list", good.string(), "--save", (home_ / "o.csv").string(), "--links", "3"},
       1,
       "replacement link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(run(c.args), c.code);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }

  // A data file that cannot be written: exit 3, the list file untouched.
  fs::create_directories(home_ / "blocked.csv");  // a folder where the file should go
  std::string before = read_bytes(good);
  EXPECT_EQ(run({"generate", "--list", good.string(), "--save", (home_ / "blocked.csv").string()}), 3);
  EXPECT_EQ(read_bytes(good), before);

  // No key pair from the configuration endpoint: exit 2 with the start-up message.
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint", "http://127.0.0.1:9"));
  EXPECT_EQ(run({"generate", "--list", good.string(), "--save", (home_ / "o.csv").string()}), 2);
  EXPECT_NE(out_.str().find("预定信息 加载失败，请重新启动--"), std::string::npos);
}

TEST_F(CliTest, InterruptedCollectReturnsWithItsCrawlsStillRunning) {
  // A shop of two listing pages that answer only once the test lets them.
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  httplib::Server shop;
  shop.Get("/page/offerlist.htm", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("pageNum")) {
      std::unique_lock lock(mutex);
      released.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    }
    res.set_content(
        utf8_to_gbk("<em class=\"offer-count\">2</em>条 <em class=\"page-count\">2</em>页<div>分页器</div>"),
        "text/html");
  });
  const int port = shop.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { shop.listen_after_bind(); });
  while (!shop.is_running()) std::this_thread::yield();

  fs::path list = home_ / "list.txt";
  const std::string before = utf8_to_gbk("甲||1||1.00||http://x/1\r\n");
  write_bytes(list, before);
  std::atomic<bool> interrupted{true};  // Ctrl-C came while the crawl was running
  std::shared_ptr<void> crawls;
  cli::Environment env;
  env.interrupted = &interrupted;
  env.crawls_left_running = &crawls;
  const std::vector<std::string> args = {
      "--home", home_.string(), "collect", "--mode", "shop", "http://127.0.0.1:" + std::to_string(port) + "/",
      "--list", list.string()};
  EXPECT_EQ(cli::run(args, out_, err_, env), cli::kExitInterrupted);
  EXPECT_TRUE(crawls);
  EXPECT_EQ(read_bytes(list), before);

  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  crawls.reset();  // waits for the crawls
  shop.stop();
  serving.join();
  EXPECT_EQ(read_bytes(list), before);
  EXPECT_NE(err_.str().find("interrupted; " + list.string() + " left as it was"), std::string::npos)
      << err_.str();
}

TEST_F(CliTest, SettingsNeverPrintSecrets) {
  ASSERT_EQ(run({"settings"}), 0);
  EXPECT_NE(out_.str().find("type=5"), std::string::npos) << out_.str();
  for (const auto& k : sim_->keys()) EXPECT_EQ(out_.str().find(k.appsecret), std::string::npos);
}

}  // namespace
}  // namespace kestrova
