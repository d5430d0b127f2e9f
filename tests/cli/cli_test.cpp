// kestrova-cli driven in-process against the marketplace simulator over loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "cli/cli_app.h"
#include "cli/console_shell.h"
#include "net/page_fetcher.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/held_gateway.h"
#include "support/sim_home.h"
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

// A path as a JSON string holds it (Windows' backslashes doubled).
std::string json_text(const fs::path& p) {
  std::string out;
  for (char c : p.string()) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

class CliTest : public test::SimHomeTest {};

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
              cli::kExitPartial)
        << err_.str();
    const std::vector<std::string> lines = split_lines(out_.str());
    ASSERT_EQ(lines.size(), 2u) << "--quiet prints the totals and the paths alone";
    EXPECT_EQ(lines[0], "下载总数： 5 成功下载： 4 下载失败： 1");
    EXPECT_NE(lines[1].find(save.string()), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find((home_ / (std::string("pkg") + kind)).string()), std::string::npos) << lines[1];
    EXPECT_NE(err_.str().find("1 of 5 items failed"), std::string::npos) << err_.str();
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

TEST_F(CliTest, VersionAndHelpAnswerEverywhere) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--version"}, {"collect", "--version"}, {"generate", "--list", "x", "--version"}}) {
    ASSERT_EQ(run(args), 0) << err_.str();
    EXPECT_EQ(out_.str().rfind("kestrova-cli ", 0), 0u) << out_.str();
    EXPECT_EQ(split_lines(out_.str()).size(), 1u);
    EXPECT_NE(out_.str().find('.'), std::string::npos);  // major.minor
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {{"--help"}, {"Usage: kestrova-cli", "collect", "generate", "settings", "--version", "--json", "130"}},
      {{"-h"}, {"Usage: kestrova-cli"}},
      {{"collect", "--help"}, {"kestrova-cli collect", "--mode", "whole shop", "--list"}},
      {{"generate", "-h"},
       {"kestrova-cli generate", "Taobao Assistant", "Business Assistant", "take it out", "try once more",
        "take the anchors out", "--link URL"}},
      {{"settings", "--help"}, {"kestrova-cli settings"}},
      {{"help"}, {"Usage: kestrova-cli [OPTIONS]"}},
      {{"help", "collect"}, {"kestrova-cli collect", "--mode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    ASSERT_EQ(run(c.args), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");
    for (const std::string& says : c.says) EXPECT_NE(out_.str().find(says), std::string::npos) << says;
  }
  // The generate help does not list collect's --mode: each command has its own.
  run({"generate", "--help"});
  EXPECT_EQ(out_.str().find("--mode"), std::string::npos);
}

TEST_F(CliTest, OptionsTakeEitherFormAndDoubleDashEndsThem) {
  const sim::CatalogueShop& shop = sim_->shops()[3];
  fs::path list = home_ / "list.txt";
  // "--opt=value", options after the command (--home included), and an address after "--".
  out_.str("");
  err_.str("");
  cli::Environment env;
  const int code = cli::run({"collect", "--mode=shop", "--list=" + list.string(), "--home=" + home_.string(),
                             "--json", "--", shop.address},
                            out_, err_, env);
  ASSERT_EQ(code, 0) << err_.str();
  EXPECT_EQ(list_ids(list).size(), shop.item_ids.size());
  EXPECT_EQ(last_out_line(), "{\"command\":\"collect\",\"exit_code\":0,\"collected_rows\":" +
                                 std::to_string(shop.item_ids.size()) + ",\"list_file\":\"" +
                                 json_text(list) + "\"}");
}

// Each exit code, with the stream its message goes to.
TEST_F(CliTest, ExitCodesNameTheProblemOnTheErrorStream) {
  fs::path list = home_ / "list.txt";
  fs::path garbage = home_ / "garbage.txt";
  write_bytes(garbage, std::string("\x89PNG\r\n\x1a\n\0\0\0binary", 18));
  fs::path good = home_ / "good.txt";
  const sim::CatalogueItem* it = sim_->item(sim_->shops()[2].item_ids[0]);
  const std::string good_text = utf8_to_gbk(it->title + "||" + it->id + "||1||http://x/\r\n");
  write_bytes(good, good_text);
  fs::path one_fails = home_ / "one_fails.txt";
  write_bytes(one_fails, good_text + utf8_to_gbk("无此宝贝||999000111||||http://x/none\r\n"));
  fs::create_directories(home_ / "blocked.csv");  // a folder where the data file should go
  const std::string o = (home_ / "o.csv").string();
  const std::string dead_endpoint = "http://user:s3cret@127.0.0.1:9";
  fs::path loop = home_ / "loop.txt";
#ifndef _WIN32
  fs::create_symlink(loop, loop);  // Wine cannot make symbolic links
#endif

  enum Stream { kOut, kErr };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    Stream stream;
    std::string says;
    bool dead_configuration = false;
  } cases[] = {
      {"done", {"generate", "--list", good.string(), "--save", o}, 0, kOut, "成功下载： 1 下载失败： 0"},
      {"no command", {}, 1, kErr, "no command"},
      {"unknown command", {"frobnicate"}, 1, kErr, "frobnicate"},
      {"bad image-parallel",
       {"generate", "--list", good.string(), "--save", o, "--image-parallel", "0"},
       1,
       kErr,
       "--image-parallel must be 1 to 16"},
      {"missing address",
       {"collect", "--mode", "shop", "--list", list.string()},
       1,
       kErr,
       "address is required"},
      {"bad mode",
       {"collect", "--mode", "mall", "http://a/", "--list", list.string()},
       1,
       kErr,
       "--mode must be"},
      {"missing save", {"generate", "--list", list.string()}, 1, kErr, "--save is required"},
      {"bad kind",
       {"generate", "--list", good.string(), "--save", o, "--kind", "7"},
       1,
       kErr,
       "--kind must be"},
      {"unknown option", {"generate", "--list", good.string(), "--save", o, "--bogus"}, 1, kErr, "--bogus"},
      {"no list file",
       {"generate", "--list", (home_ / "missing.txt").string(), "--save", o},
       1,
       kErr,
       "list file not found"},
#ifndef _WIN32
      {"list file is a link loop",
       {"generate", "--list", loop.string(), "--save", o},
       1,
       kErr,
       "cannot read list file: " + loop.string() + " (符号链接构成了循环"},
#endif
      {"not a list file", {"generate", "--list", garbage.string(), "--save", o}, 1, kErr, "not a list file"},
      {"no replacement link",
       {"generate", "--list", good.string(), "--save", o, "--links", "3"},
       1,
       kErr,
       "replacement link"},
      {"list folder missing",
       {"collect", "--mode", "shop", "http://a/", "--list", (home_ / "no/l.txt").string()},
       1,
       kErr,
       "folder not found"},
      {"start-up",
       {"generate", "--list", good.string(), "--save", o},
       2,
       kErr,
       "预定信息 加载失败，请重新启动--\nkestrova-cli: start-up failed: http://user:***@127.0.0.1:9"
       "/logo.xml: connection refused",
       true},
      {"save path is a folder",
       {"generate", "--list", good.string(), "--save", (home_ / "blocked.csv").string()},
       1,
       kErr,
       "is a folder, not a file"},
      {"save folder is a file",
       {"generate", "--list", good.string(), "--save", (good / "p.csv").string()},
       1,
       kErr,
       "--save: folder not found or not a folder"},
      {"one item failed",
       {"generate", "--list", one_fails.string(), "--save", o},
       4,
       kErr,
       "1 of 2 items failed"},
      {"nothing at the address",
       {"collect", "--mode", "list", sim_->base_url() + "/nothing", "--list", list.string()},
       4,
       kErr,
       "nothing collected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sim_->write_home(home_));
    write_bytes(good, good_text);  // the case that succeeds empties it
    if (c.dead_configuration) {
      ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint", dead_endpoint));
    }
    EXPECT_EQ(run(c.args), c.code);
    const std::string& stream = c.stream == kOut ? out_.str() : err_.str();
    EXPECT_NE(stream.find(c.says), std::string::npos) << "out: " << out_.str() << "\nerr: " << err_.str();
    if (c.code != 0) {
      EXPECT_EQ(out_.str().find("kestrova-cli:"), std::string::npos) << "errors go to stderr: " << out_.str();
    }
  }
  // Failed items stay in the list file; a save path refused up front changed nothing.
  EXPECT_EQ(read_bytes(good), good_text);
  EXPECT_FALSE(fs::exists(home_ / "blocked.csv.journal"));
  EXPECT_EQ(list_ids(one_fails), std::vector<std::string>{"999000111"});
}

TEST_F(CliTest, JsonSummaryIsTheLastLine) {
  const sim::CatalogueShop& shop = sim_->shops()[2];
  fs::path list = home_ / "list.txt";
  const sim::CatalogueItem* it = sim_->item(shop.item_ids[1]);
  write_bytes(list, utf8_to_gbk(it->title + "||" + it->id + "||1||http://x/\r\n"));
  fs::path save = home_ / "out" / "pkg.csv";
  ASSERT_EQ(run({"generate", "--json", "--list", list.string(), "--save", save.string()}), 0) << err_.str();
  EXPECT_EQ(last_out_line(),
            "{\"command\":\"generate\",\"exit_code\":0,\"total\":1,\"written\":1,\"failed\":0,"
            "\"data_file\":\"" +
                json_text(save) + "\",\"picture_folder\":\"" + json_text(home_ / "out" / "pkg") +
                "\",\"list_file\":\"" + json_text(list) + "\"}");
}

TEST_F(CliTest, RowsWithoutIdStayInTheListFileAndAreCounted) {
  fs::path list = home_ / "list.txt";
  const sim::CatalogueItem* it = sim_->item(sim_->shops()[1].item_ids[2]);
  write_bytes(list, utf8_to_gbk(it->title + "||" + it->id + "||1||http://x/\r\n无号||||2||http://x/2\r\n"));
  ASSERT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "p.csv").string()}), 0)
      << err_.str();
  EXPECT_NE(err_.str().find("1 row of " + list.string() + " without an ID"), std::string::npos) << err_.str();
  EXPECT_EQ(gbk_to_utf8(read_bytes(list)), "无号||||2||http://x/2\r\n");
}

TEST(ConsoleText, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string in, shown;
  } cases[] = {
      {"plain 中文", "plain 中文"},
      {"\x1b]0;owned\x07title", "\\x1B]0;owned\\x07title"},
      {"clear\x1b[2J", "clear\\x1B[2J"},
      {"del\x7f", "del\\x7F"},
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\u009B2J"},
      {"latin \xc2\xa0ok", "latin \xc2\xa0ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::escape_for_console(c.in), c.shown);
}

// A stream that tells the test when a text has been written to it.
class WatchedStream : public std::streambuf {
 public:
  bool wait_for(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return text_.find(text) != std::string::npos; });
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int overflow(int c) override {
    if (c == EOF) return 0;
    char ch = static_cast<char>(c);
    return xsputn(&ch, 1) == 1 ? c : EOF;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    {
      std::lock_guard lock(mutex_);
      text_.append(s, static_cast<size_t>(n));
    }
    changed_.notify_all();
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

TEST_F(CliTest, InterruptedCollectReturnsAtOnceAndKeepsTheRowsCollected) {
  // A shop whose first listing page answers (through to the simulator) and whose other pages never do.
  const sim::CatalogueShop& shop = sim_->shops()[0];
  ASSERT_GE(shop.pages, 2);
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  httplib::Server front;
  front.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("pageNum") && req.get_param_value("pageNum") != "1") {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });
      return;
    }
    httplib::Client client("127.0.0.1", sim_->port());
    std::string target = req.target;
    auto answer = client.Get(target.c_str(), {{"Host", shop.host}});
    if (!answer) return;
    res.status = answer->status;
    res.set_content(answer->body, "text/html");
  });
  const int port = front.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { front.listen_after_bind(); });
  while (!front.is_running()) std::this_thread::yield();

  fs::path list = home_ / "list.txt";
  write_bytes(list, utf8_to_gbk("甲||1||1.00||http://x/1\r\n"));
  std::atomic<bool> interrupted{false};
  std::shared_ptr<void> crawls;
  cli::Environment env;
  env.interrupted = &interrupted;
  env.work_left_running = &crawls;
  WatchedStream out_buffer;
  std::ostream out(&out_buffer);
  std::ostringstream err;
  const std::vector<std::string> args = {
      "--home", home_.string(), "collect", "--mode", "shop", "http://127.0.0.1:" + std::to_string(port) + "/",
      "--list", list.string()};
  std::atomic<int> code{-1};
  std::chrono::steady_clock::time_point returned;
  std::thread command([&] {
    code = cli::run(args, out, err, env);
    returned = std::chrono::steady_clock::now();
  });
  // Ctrl-C once the first page's rows are in and the other pages are waiting.
  ASSERT_TRUE(out_buffer.wait_for("读取成功", std::chrono::seconds(20))) << out_buffer.text();
  const auto pressed = std::chrono::steady_clock::now();
  interrupted = true;
  command.join();
  EXPECT_EQ(code.load(), cli::kExitInterrupted);
  EXPECT_LT(returned - pressed, std::chrono::seconds(1));

  // The row that was there and the first page's rows are in the file.
  const std::vector<std::string> ids = list_ids(list);
  ASSERT_EQ(ids.size(), 1u + static_cast<size_t>(sim_->options().items_per_page)) << err.str();
  EXPECT_EQ(ids[0], "1");
  EXPECT_NE(err.str().find("interrupted; " + std::to_string(sim_->options().items_per_page) +
                           " rows collected so far written to " + list.string()),
            std::string::npos)
      << err.str();

  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  crawls.reset();  // waits for any crawl left behind
  front.stop();
  serving.join();
}

TEST_F(CliTest, InterruptedGenerateReturnsAtOnceAndKeepsTheListFile) {
  // A gateway that takes the request and never answers.
  test::HeldGateway gateway("");
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "api_gateway_host", gateway.address()));

  const sim::CatalogueItem* it = sim_->item(sim_->shops()[0].item_ids[0]);
  fs::path list = home_ / "list.txt";
  const std::string before = utf8_to_gbk(it->title + "||" + it->id + "||1||http://x/\r\n");
  write_bytes(list, before);
  fs::path save = home_ / "pkg.csv";
  std::atomic<bool> interrupted{false};
  std::shared_ptr<void> left;
  cli::Environment env;
  env.interrupted = &interrupted;
  env.work_left_running = &left;
  std::ostringstream out, err;
  std::atomic<int> code{-1};
  std::chrono::steady_clock::time_point returned;
  std::thread command([&] {
    code = cli::run({"--home", home_.string(), "generate", "--list", list.string(), "--save", save.string()},
                    out, err, env);
    returned = std::chrono::steady_clock::now();
  });
  ASSERT_TRUE(gateway.wait_for_request(std::chrono::seconds(20)));
  const auto pressed = std::chrono::steady_clock::now();
  interrupted = true;
  command.join();
  EXPECT_EQ(code.load(), cli::kExitInterrupted);
  EXPECT_LT(returned - pressed, std::chrono::seconds(1));
  EXPECT_EQ(read_bytes(list), before);
  EXPECT_FALSE(fs::exists(save));
  EXPECT_NE(err.str().find("partial pictures in " + (home_ / "pkg").string()), std::string::npos)
      << err.str();
  gateway.release();
  left.reset();
}

TEST_F(CliTest, SplitTurnsALongListIntoPackagesOfAThousand) {
  fs::path list = home_ / "list.txt";
  std::string text;
  const auto items = sim_->items();
  for (int i = 0; i < 2500; ++i) {
    const sim::CatalogueItem* it = items[static_cast<size_t>(i) % items.size()];
    text += it->title + "||" + it->id + "||1.00||http://x/" + std::to_string(i) + "\r\n";
  }
  write_bytes(list, utf8_to_gbk(text));
  const fs::path save = home_ / "big.csv";
  // Without --split the limit of one package holds.
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", save.string()}), cli::kExitUsage);
  EXPECT_NE(err_.str().find("每次采集数量不超过1000个"), std::string::npos) << err_.str();
  EXPECT_NE(err_.str().find("--split"), std::string::npos) << err_.str();

  ASSERT_EQ(run({"--quiet", "generate", "--split", "--list", list.string(), "--save", save.string()}), 0)
      << err_.str();
  const size_t sizes[] = {1000, 1000, 500};
  size_t total = 0;
  for (int k = 1; k <= 3; ++k) {
    const fs::path data = home_ / ("big-" + std::to_string(k) + ".csv");
    const std::string bytes = read_bytes(data);
    // Three header lines, then one line per item.
    const size_t rows = split_lines(gbk_to_utf8(bytes)).size() - 3;
    EXPECT_EQ(rows, sizes[k - 1]) << data;
    total += rows;
    EXPECT_TRUE(fs::is_directory(home_ / ("big-" + std::to_string(k)))) << k;
    EXPECT_FALSE(fs::exists(home_ / ("big-" + std::to_string(k) + ".csv.journal")));
  }
  EXPECT_EQ(total, 2500u);
  EXPECT_FALSE(fs::exists(home_ / "big-4.csv"));
  EXPECT_FALSE(fs::exists(home_ / "big.split"));
  EXPECT_TRUE(list_ids(list).empty());
}

TEST_F(CliTest, CollectKeepsTheLinesAlreadyThereByteForByte) {
  // Written by hand: a blank-padded row ending in a bare LF, a note, bytes GBK cannot read, no
  // line end at the very end.
  const std::string before =
      utf8_to_gbk("手写||1||1.00||http://a/1   \n") + "# note\r\n" + "\x81\x30 raw||3||3||http://a/3";
  fs::path list = home_ / "list.txt";
  write_bytes(list, before);
  const sim::CatalogueItem* item = sim_->item(sim_->shops()[0].item_ids[0]);
  const std::string detail = "http://" + sim_->server_settings().detail_host + "/offer/" + item->id + ".html";
  ASSERT_EQ(run({"collect", "--mode", "item", detail, "--list", list.string()}), 0) << err_.str();
  const std::string after = read_bytes(list);
  ASSERT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(list_ids(list), (std::vector<std::string>{"1", "3", item->id}));
}

TEST_F(CliTest, GenerateKeepsRowsAddedWhileItRunsAndHoldsTheListForItself) {
  // A gateway in front of the simulator's that holds the first request until the test lets it go.
  test::HeldGateway gateway(ini_read(options_file_path(home_), "SERVER", "api_gateway_host"));
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "api_gateway_host", gateway.address()));

  const sim::CatalogueShop& shop = sim_->shops()[2];
  const sim::CatalogueItem* a = sim_->item(shop.item_ids[0]);
  const sim::CatalogueItem* b = sim_->item(shop.item_ids[1]);
  fs::path list = home_ / "list.txt";
  write_bytes(list, utf8_to_gbk(a->title + "||" + a->id + "||1||http://x/a\r\n"));
  std::ostringstream out, err;
  std::atomic<int> code{-1};
  std::thread command([&] {
    cli::Environment env;
    code = cli::run({"--home", home_.string(), "generate", "--list", list.string(), "--save",
                     (home_ / "pkg.csv").string()},
                    out, err, env);
  });
  ASSERT_TRUE(gateway.wait_for_request(std::chrono::seconds(20)));
  // While the run goes on: a second command is told the file is busy; another program adds a row.
  EXPECT_EQ(run({"collect", "--mode", "item", "http://x/offer/1.html", "--list", list.string()}),
            cli::kExitUsage);
  EXPECT_NE(err_.str().find("list file in use by another command: " + list.string()), std::string::npos)
      << err_.str();
  EXPECT_EQ(run({"generate", "--list", list.string(), "--save", (home_ / "other.csv").string()}),
            cli::kExitUsage);
  const std::string added = utf8_to_gbk(b->title + "||" + b->id + "||2||http://x/b\r\n");
  write_bytes(list, read_bytes(list) + added);
  gateway.release();
  command.join();
  EXPECT_EQ(code.load(), cli::kExitDone) << err.str();
  EXPECT_EQ(read_bytes(list), added);
}

// A configuration endpoint that drips two bytes a second: a Ctrl-C during the fetch ends the
// command at once as interrupted, for both commands, and nothing is written.
TEST_F(CliTest, ACtrlCDuringStartUpEndsTheCommandAtOnce) {
  httplib::Server drip;
  std::atomic<bool> stopping{false};
  drip.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    // Gives up after 20 s, so a start-up that ignores the Ctrl-C fails the test instead of hanging it.
    res.set_chunked_content_provider("text/xml", [&, sent = 0](size_t, httplib::DataSink& sink) mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      return !stopping && ++sent < 40 && sink.write("<k", 2);
    });
  });
  const int port = drip.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { drip.listen_after_bind(); });
  while (!drip.is_running()) std::this_thread::yield();
  ASSERT_TRUE(sim_->write_home(home_));
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint",
                        "http://127.0.0.1:" + std::to_string(port)));
  const fs::path list = home_ / "list.txt";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"collect", "--mode", "shop", "http://a/", "--list", list.string()},
        std::vector<std::string>{"generate", "--list", list.string(), "--save",
                                 (home_ / "o.csv").string()}}) {
    SCOPED_TRACE(args[0]);
    if (args[0] == "generate") write_bytes(list, "a||1||1||http://x/\r\n");
    std::atomic<bool> interrupted{false};
    cli::Environment env;
    env.interrupted = &interrupted;
    std::ostringstream out, err;
    std::thread ctrl_c([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      interrupted = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> full = args;
    full.insert(full.begin(), {"--home", home_.string()});
    EXPECT_EQ(cli::run(full, out, err, env), cli::kExitInterrupted) << err.str();
    ctrl_c.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(err.str().find("interrupted during start-up"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists(home_ / "o.csv"));
  }
  stopping = true;
  drip.stop();
  serving.join();
}

// A command that only reads leaves a home that does not exist yet as it was.
TEST_F(CliTest, SettingsCreateNoFolder) {
  const fs::path fresh = home_ / "fresh";
  out_.str("");
  cli::Environment env;
  env.language = cli::Language::English;
  env.home = fresh;
  ASSERT_EQ(cli::run({"settings"}, out_, err_, env), 0) << err_.str();
  EXPECT_NE(out_.str().find("type=5"), std::string::npos);
  EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(CliTest, SettingsNeverPrintSecrets) {
  ASSERT_EQ(run({"settings"}), 0);
  EXPECT_NE(out_.str().find("type=5"), std::string::npos) << out_.str();
  for (const auto& k : sim_->keys()) EXPECT_EQ(out_.str().find(k.appsecret), std::string::npos);
  // A password written into the configuration address is hidden too.
  ASSERT_TRUE(
      ini_write(options_file_path(home_), "SERVER", "config_endpoint", "http://user:s3cret@127.0.0.1:9/"));
  ASSERT_EQ(run({"settings"}), 0);
  EXPECT_NE(out_.str().find("config_endpoint=http://user:***@127.0.0.1:9/"), std::string::npos) << out_.str();
  EXPECT_EQ(out_.str().find("s3cret"), std::string::npos) << out_.str();
}

TEST_F(CliTest, SettingsPrintEveryKeyOnceAndEachSectionOnce) {
  ASSERT_EQ(run({"settings"}), 0);
  std::map<std::string, int> lines;
  std::istringstream in(out_.str());
  for (std::string line; std::getline(in, line);) {
    if (line.rfind('[', 0) == 0)
      ++lines[line];
    else if (const size_t eq = line.find('='); eq != std::string::npos)
      ++lines[line.substr(0, eq)];
  }
  for (const char* name : {"[DL_PIC]",
                           "[SAVE]",
                           "[SERVER]",
                           "download",
                           "taobao_only",
                           "parallel",
                           "fall",
                           "qcl",
                           "qcllr",
                           "type",
                           "config_endpoint",
                           "api_gateway_host",
                           "detail_host",
                           "tmall_detail_host",
                           "taobao_detail_host",
                           "news_page",
                           "help_page",
                           "service_page",
                           "fetch_timeout",
                           "max_page_mb",
                           "max_image_bytes",
                           "ca_file"})
    EXPECT_EQ(lines[name], 1) << name << "\n" << out_.str();
  EXPECT_EQ(lines.size(), 22u) << out_.str();
}

}  // namespace
}  // namespace kestrova
