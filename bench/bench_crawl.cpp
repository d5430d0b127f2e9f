// A shop crawl of 200 listing pages from the simulator, every answer 50 ms late. Five workers
// make the ideal 200 / 5 x 50 ms = 2 s. The simulator runs in a child process so the process CPU
// time measured here is the crawl's own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "base/shell.h"
#include "child_server.h"
#include "itemlist/crawler.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "sim/simulator.h"

namespace {

// The simulator's single shop holds kPages × kPerPage = 1000 items. The crawl benchmark marks the
// run as failed unless every one of them arrives as a row.
constexpr int kPages = 200;
constexpr int kPerPage = 5;
constexpr int kLatencyMs = 50;

// Set once in main from the child server's port, before any benchmark runs. The benchmarks only
// read these two values.
int g_port = 0;
std::string g_taobao_host;

// Stub Shell for the crawler. Each log line only increments an atomic counter, because several
// crawl workers may log at once. Every other call is ignored, and live_settings returns defaults.
class CountingShell : public kestrova::Shell {
 public:
  void append_log(const std::string&) override { lines.fetch_add(1); }
  void set_count_label(int) override {}
  void set_run_state(kestrova::RunState) override {}
  void trigger_completion(const kestrova::CompletionReport&) override {}
  void show_message(const std::string&, const std::string&) override {}
  kestrova::LiveSettings live_settings() override { return {}; }
  std::atomic<int> lines{0};
};

kestrova::sim::Options sim_options() {
  kestrova::sim::Options o;
  o.shops = 1;
  // With items_per_page equal to kPerPage, the 1000 items fill exactly kPages = 200 listing pages.
  o.items = kPages * kPerPage;
  o.items_per_page = kPerPage;
  o.images_per_item = 1;
  o.faults.latency_ms = kLatencyMs;
  return o;
}

void BM_Crawl200ListingPages(benchmark::State& state) {
  const std::string host = "shop1.localhost:" + std::to_string(g_port);
  int rows = 0;
  for (auto _ : state) {
    kestrova::ItemList list;
    CountingShell shell;
    auto job = std::make_shared<kestrova::CrawlJob>();
    job->mode = kestrova::AddressMode::WholeShop;
    job->shop_host = host;
    job->total_pages = kPages;
    kestrova::CrawlTargets targets{&list, &shell, g_taobao_host, kestrova::PageFetcher()};
    // join waits for every crawl worker, so row_count below sees the finished list.
    kestrova::start_crawl_workers(job, targets)->join();
    rows = list.row_count();
    if (rows != kPages * kPerPage) state.SkipWithError("not every item arrived");
  }
  state.counters["rows"] = rows;
  // This ideal assumes each worker fetches its share of pages back to back at exactly the latency:
  // 200 / kCrawlWorkers × 50 ms. With five workers that is 40 × 0.05 s = 2 s.
  state.counters["ideal_s"] = kPages / static_cast<double>(kestrova::kCrawlWorkers) * kLatencyMs / 1000.0;
}
BENCHMARK(BM_Crawl200ListingPages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// The same 200 pages fetched by five plain threads, nothing scanned or appended: what the fetcher
// and the simulator cost by themselves, against which the crawl's own share shows.
void BM_Fetch200ListingPagesOnly(benchmark::State& state) {
  const std::string host = "shop1.localhost:" + std::to_string(g_port);
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kestrova::kCrawlWorkers; ++w) {
      threads.emplace_back([&] {
        // The shared counter hands out page numbers 1..kPages. fetch_add returns 0 on the first
        // call, so numbering starts at 1, and no page is fetched twice. A thread stops once it
        // draws 201 or more.
        for (int page; (page = next.fetch_add(1) + 1) <= kPages;) {
          // DoNotOptimize keeps the fetched page from being discarded; nothing parses it.
          benchmark::DoNotOptimize(kestrova::fetch_page(
              "http://" + host + "/page/offerlist.htm?&pageNum=" + std::to_string(page)));
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
}
BENCHMARK(BM_Fetch200ListingPagesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<kestrova::sim::Simulator> sim;
  // The first lambda runs in the child: it builds and starts the simulator and reports its port,
  // or 0 on failure. The second lambda stops the simulator.
  kestrova::bench::ChildServer server = kestrova::bench::start_child_server(
      [&sim] {
        sim = std::make_unique<kestrova::sim::Simulator>(sim_options());
        return sim->start() ? sim->port() : 0;
      },
      [&sim] { sim->stop(); });
  g_port = server.port;
  if (g_port <= 0) {
    std::fprintf(stderr, "simulator did not start\n");
    return 1;
  }
  g_taobao_host = "item.localhost:" + std::to_string(g_port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  kestrova::bench::stop_child_server(server);
  // RUSAGE_CHILDREN covers only children that have ended and been waited for. It is therefore read
  // after the child server is stopped.
  rusage sim_usage{};
  getrusage(RUSAGE_CHILDREN, &sim_usage);
  // Seconds × 1e3 plus microseconds / 1e3 gives milliseconds. For example, 1 s of user time plus
  // 250000 µs of system time is 1000 + 250 = 1250 ms.
  std::printf("simulator CPU time over all runs: %.0f ms\n",
              (sim_usage.ru_utime.tv_sec + sim_usage.ru_stime.tv_sec) * 1e3 +
                  (sim_usage.ru_utime.tv_usec + sim_usage.ru_stime.tv_usec) / 1e3);
  return 0;
}
