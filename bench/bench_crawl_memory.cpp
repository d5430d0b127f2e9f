// Peak memory of a crawl of five big listing pages (50 MB each unless given), read by the five
// crawl workers at once. The server runs in one child process and each crawl in another, so the
// peak resident set (VmHWM) of the crawl child is the crawl's own; the figure per page is the
// rise over the child's resident set before the crawl, divided by five pages of S bytes.
//
//   bench_crawl_memory [MB per page [KB of markup per item [ascii]]]   (one line per kind of answer)
// "ascii" fills the markup between items with ASCII instead of Chinese text.
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "base/shell.h"
#include "child_server.h"
#include "itemlist/crawler.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "process_memory.h"
#include "text/codepage.h"

namespace {

constexpr int kPages = 5;

class QuietShell : public kestrova::Shell {
 public:
  void append_log(const std::string&) override {}
  void set_count_label(int) override {}
  void set_run_state(kestrova::RunState) override {}
  void trigger_completion(const kestrova::CompletionReport&) override {}
  void show_message(const std::string&, const std::string&) override {}
  kestrova::LiveSettings live_settings() override { return {}; }
};

// A GBK listing page of about `bytes` bytes: shop-front items among Chinese markup, the pager at
// the end. Returns the number of items through `items`.
std::string listing_page(size_t bytes, size_t item_every, bool ascii, int* items) {
  const std::string filler =
      ascii ? std::string("<div class=\"desc\"><span>Factory direct, in stock, welcome</span></div>\n")
            : kestrova::utf8_to_gbk(
                  "<div class=\"desc\"><span>优质商品，厂家直销，欢迎选购</span><em>库存充足</em></div>\n");
  std::string page;
  page.reserve(bytes + 4096);
  page += "<html><head><title>" + kestrova::utf8_to_gbk("店铺") + "</title></head><body>\n";
  int n = 0;
  while (page.size() < bytes) {
    const std::string id = std::to_string(100000000 + n);
    page += "<a class=\"item-name\" href=\"http://detail.localhost/offer.htm?id=" + id +
            "\" target=\"_blank\">" + kestrova::utf8_to_gbk("新款商品") + id +
            "</a><span class=\"c-price\">12.50</span>\n";
    ++n;
    const size_t next = page.size() + item_every;
    while (page.size() < next && page.size() < bytes) page += filler;
  }
  page += kestrova::utf8_to_gbk("<div class=\"pager\">分页器</div></body></html>\n");
  *items = n;
  return page;
}

// Serves the page for every listing address, with its length declared or chunked, from a child.
kestrova::bench::ChildServer start_server(const std::string& page) {
  httplib::Server server;
  std::thread listener;
  return kestrova::bench::start_child_server(
      [&] {
        server.Get("/page/offerlist.htm", [&page](const httplib::Request&, httplib::Response& res) {
          res.set_content(page, "text/html");
        });
        server.Get("/chunked/page/offerlist.htm", [&page](const httplib::Request&, httplib::Response& res) {
          res.set_chunked_content_provider("text/html", [&page](size_t offset, httplib::DataSink& sink) {
            if (offset >= page.size()) {
              sink.done();
              return true;
            }
            return sink.write(page.data() + offset, std::min<size_t>(64 * 1024, page.size() - offset));
          });
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        listener = std::thread([&server] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return port;
      },
      [&] {
        server.stop();
        listener.join();
      });
}

// A field of /proc/self/status in kB.
using kestrova::bench::status_kb;

struct CrawlFigures {
  long before_kb = 0, peak_kb = 0;
  int rows = 0;
  double seconds = 0;
};

// One crawl of five pages in a child process.
bool crawl_in_child(const std::string& shop_host, CrawlFigures* out) {
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipe_fd[0]);
    CrawlFigures f;
    kestrova::ItemList list;
    QuietShell shell;
    auto job = std::make_shared<kestrova::CrawlJob>();
    job->mode = kestrova::AddressMode::WholeShop;
    job->shop_host = shop_host;
    job->total_pages = kPages;
    kestrova::CrawlTargets targets{&list, &shell, "item.localhost", kestrova::PageFetcher(600)};
    f.before_kb = status_kb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    kestrova::start_crawl_workers(job, targets)->join();
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peak_kb = status_kb("VmHWM");
    f.rows = list.row_count();
    if (write(pipe_fd[1], &f, sizeof f) != sizeof f) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  const bool ok = read(pipe_fd[0], out, sizeof *out) == sizeof *out;
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 50;
  const size_t item_kb = argc > 2 ? static_cast<size_t>(std::atol(argv[2])) : 8;
  if (mb == 0 || item_kb == 0) {
    std::fprintf(stderr, "usage: bench_crawl_memory [MB per page [KB of markup per item [ascii]]]\n");
    return 2;
  }
  int items = 0;
  const bool ascii = argc > 3 && std::string(argv[3]) == "ascii";
  const std::string page = listing_page(mb * 1024 * 1024, item_kb * 1024, ascii, &items);
  kestrova::bench::ChildServer server = start_server(page);
  const int port = server.port;
  if (port <= 0) {
    std::fprintf(stderr, "server did not start\n");
    return 1;
  }
  const double page_mb = static_cast<double>(page.size()) / (1024.0 * 1024.0);
  std::printf("%d pages of %.1f MB (S), %d items each\n", kPages, page_mb, items);
  int code = 0;
  for (const char* kind : {"length declared", "chunked"}) {
    const bool chunked = std::string(kind) == "chunked";
    const std::string host = "127.0.0.1:" + std::to_string(port) + (chunked ? "/chunked" : "");
    CrawlFigures f;
    if (!crawl_in_child(host, &f)) {
      std::fprintf(stderr, "%s: the crawl child failed\n", kind);
      code = 1;
      continue;
    }
    const double rise_mb = static_cast<double>(f.peak_kb - f.before_kb) / 1024.0;
    std::printf(
        "%-16s peak RSS %.0f MB (before the crawl %.0f MB): %.2f S per page in flight; %d rows of %d, %.1f "
        "s\n",
        kind, f.peak_kb / 1024.0, f.before_kb / 1024.0, rise_mb / (kPages * page_mb), f.rows, kPages * items,
        f.seconds);
    if (f.rows != kPages * items) code = 1;
  }
  kestrova::bench::stop_child_server(server);
  return code;
}
