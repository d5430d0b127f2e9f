#pragma once
// Shared pieces of the reliability suite: temporary program folders, file helpers, the console
// front end run in-process, a canned marketplace on loopback and a reader for kind-5 data files.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "base/shell.h"
#include "cli/cli_app.h"
#include "support/data_file_table.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova::test {

namespace fs = std::filesystem;

// Sizes of the big inputs: modest in the test suite, the full figures when the benchmark script
// sets KESTROVA_RELIABILITY_FULL=1.
inline size_t scaled(size_t in_suite, size_t full) {
  const char* v = std::getenv("KESTROVA_RELIABILITY_FULL");
  return v && std::string(v) == "1" ? full : in_suite;
}

// Bytes of no format at all, the same for the same seed.
inline std::string random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

using test::count_of;
using test::files_below;
using test::read_bytes;
using test::split_lines;
using test::TempFolder;
using test::write_bytes;

// One list-file row as the file holds it (UTF-8 after decoding).
struct ListLine {
  std::string name, id, price, address;
  bool operator<(const ListLine& o) const { return id < o.id || (id == o.id && name < o.name); }
  bool operator==(const ListLine& o) const = default;
};

inline std::string list_line_text(const ListLine& l) {
  return l.name + "||" + l.id + "||" + l.price + "||" + l.address + "\r\n";
}

inline std::vector<ListLine> read_list(const fs::path& p) {
  std::vector<ListLine> rows;
  for (const std::string& line : split_lines(gbk_to_utf8(read_bytes(p)))) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = line.find("||", from)) != std::string::npos; from = at + 2)
      parts.push_back(line.substr(from, at - from));
    parts.push_back(line.substr(from));
    if (parts.back().empty()) parts.pop_back();  // as the program reads it
    if (parts.size() == 4) rows.push_back({parts[0], parts[1], parts[2], parts[3]});
  }
  return rows;
}

// A row of a Taobao Assistant data file: the fields the reliability checks look at.
struct DataRow {
  std::string title, id, picture, description;
};

// The rows of a Taobao Assistant data file.
inline std::vector<DataRow> read_taobao_rows(const fs::path& p) {
  std::vector<DataRow> rows;
  for (const test::DataFileRow& f : test::read_data_file(read_bytes(p)).rows)
    rows.push_back({f["title"], f["num_id"], f["picture"], f["description"]});
  return rows;
}

// kestrova-cli run in-process with its streams captured.
struct CliResult {
  int code = -1;
  std::string out, err;
  int attempts = 0;
};

inline CliResult run_cli(const fs::path& home, std::vector<std::string> args) {
  std::ostringstream out, err;
  args.insert(args.begin(), {"--home", home.string()});
  cli::Environment env;
  CliResult r;
  r.code = cli::run(args, out, err, env);
  r.out = out.str();
  r.err = err.str();
  r.attempts = 1;
  return r;
}

// The totals line of a generate ("下载总数： ..."); the line after it names the files.
inline std::string totals_line(const std::string& out) {
  const std::vector<std::string> lines = test::split_lines(out);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind("下载总数：", 0) == 0) return *it;
  return {};
}

// 0 when every item was written, 4 when some failed (they stay in the list file).
inline int exit_code_for(int failures) { return failures > 0 ? cli::kExitPartial : cli::kExitDone; }

// Under injected faults the configuration endpoint itself may fail; the program then stops with
// exit code 2 and touches nothing, so the command is simply given again, as a user would.
inline CliResult run_cli_until_started(const fs::path& home, const std::vector<std::string>& args,
                                       int tries = 8) {
  CliResult r;
  for (int i = 1; i <= tries; ++i) {
    r = run_cli(home, args);
    r.attempts = i;
    if (r.code != cli::kExitStartup) break;
  }
  return r;
}

// A marketplace of our own on loopback: handlers by path prefix, on cpp-httplib.
class CannedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  CannedServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~CannedServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  CannedServer(const CannedServer&) = delete;
  CannedServer& operator=(const CannedServer&) = delete;

  // Requests whose path starts with `prefix` go to `handler` (the longest prefix wins).
  void on(const std::string& prefix, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[prefix] = std::move(handler);
  }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string base() const { return "http://" + host(); }
  int requests() const { return requests_.load(); }

  // A program folder whose SERVER settings point at this server, with one key pair served.
  void write_home(const fs::path& home, int fetch_timeout = 2) {
    on("/logo.xml", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<config><key appkey=\"k000001\" appsecret=\"s000000001\"/></config>", "text/xml");
    });
    ServerSettings s;
    s.config_endpoint = base();
    s.api_gateway_host = host();
    s.detail_host = "detail.localhost:" + std::to_string(port_);
    s.tmall_detail_host = "detail.tmall.localhost:" + std::to_string(port_);
    s.taobao_detail_host = "item.localhost:" + std::to_string(port_);
    s.fetch_timeout = fetch_timeout;
    save_server_settings(home, s);
  }

 private:
  void dispatch(const httplib::Request& req, httplib::Response& res) {
    ++requests_;
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      size_t best = 0;
      for (const auto& [prefix, h] : handlers_) {
        if (req.path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
          best = prefix.size();
          handler = h;
        }
      }
    }
    if (handler) {
      handler(req, res);
    } else {
      res.status = 404;
    }
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::atomic<int> requests_{0};
};

}  // namespace kestrova::test
