// A check of 10,000 catalogued items against the simulator (in a child process, so the figures
// here are the check's own) answering every request after 20 ms, with five workers. The market
// clock moved three days first, so about a third of the items have findings to record. Reports
// the wall time against the marketplace-bound ideal (items x answer time / workers), the peak
// memory of the process and the catalogue's bytes per item.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/offer_snapshot.h"
#include "api/xml_document.h"
#include "base/log_time.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/check_run.h"
#include "child_server.h"
#include "process_memory.h"
#include "sim/offer_document.h"
#include "sim/simulator.h"

namespace {

using namespace kestrova;

constexpr int kShops = 50;
constexpr int kItemsPerShop = 200;
constexpr int kLatencyMs = 20;
constexpr int kMarketDays = 3;

sim::Options market_options() {
  sim::Options o;
  o.seed = 2026;
  o.shops = kShops;
  o.items = kItemsPerShop;
  o.keys = 3;
  o.images_per_item = 3;
  o.faults.latency_ms = kLatencyMs;
  return o;
}

// In a child process, so the simulator's catalogue never counts in this process's peak: every
// item as a package would have recorded it when copied.
bool fill_catalogue(const std::filesystem::path& file) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    sim::Simulator sim(market_options());
    std::string error;
    auto store = open_catalogue(file, error);
    if (!store) _exit(1);
    std::vector<CopiedItem> batch;
    for (const sim::CatalogueItem* item : sim.items()) {
      XmlDocument doc;
      doc.load(sim::offer_document(*item), true, true);
      CopiedItem copied;
      copied.snapshot = read_offer_snapshot(doc);
      copied.source_address = item->item_page;
      copied.package = {"/bench/pkg/taobao.csv", 5, local_time_text_now(), item->retail_price};
      batch.push_back(std::move(copied));
      if (batch.size() == 1000) {
        if (!store->record_copies(batch).ok) _exit(1);
        batch.clear();
      }
    }
    if (!batch.empty() && !store->record_copies(batch).ok) _exit(1);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// User plus kernel CPU seconds of this process (every thread) so far.
double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

uintmax_t size_of(const std::filesystem::path& file) {
  std::error_code ec;
  const uintmax_t n = std::filesystem::file_size(file, ec);
  return ec ? 0 : n;
}

void BM_Check10000(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrova-bench-check-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "catalogue.sqlite";
  if (!fill_catalogue(file)) {
    state.SkipWithError("the catalogue could not be filled");
    return;
  }
  const uintmax_t copied_bytes = size_of(file) + size_of(file.string() + "-wal");

  std::shared_ptr<sim::Simulator> sim;
  std::string gateway;
  bench::ChildServer server = bench::start_child_server(
      [&] {
        sim = std::make_shared<sim::Simulator>(market_options());
        if (!sim->start()) return 0;
        sim->advance_market(kMarketDays);
        return sim->port();
      },
      [&] { sim->stop(); });
  if (server.port == 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  // The keys follow from the seed alone (they are drawn before the shops), so a catalogue without
  // shops gives them without holding 10,000 items here.
  sim::Options keys_only = market_options();
  keys_only.shops = 0;
  sim::Simulator shape(keys_only);
  ApiKeyPool pool;
  for (const auto& k : shape.keys()) pool.push_back({k.appkey, k.appsecret});
  gateway = "127.0.0.1:" + std::to_string(server.port);

  for (auto _ : state) {
    std::string error;
    auto store = open_catalogue(file, error);
    if (!store) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpu_before = process_cpu_seconds();
    std::vector<CatalogueEntry> entries;
    store->entries({}, entries);
    CheckRunOptions options;
    options.gateway_host = gateway;
    options.fetcher = PageFetcher(30);
    const CheckTotals totals = run_check(*store, entries, pool, options);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak_kb = bench::status_kb("VmHWM");
    const double cpu = process_cpu_seconds() - cpu_before;
    state.SetIterationTime(wall);
    const double ideal = static_cast<double>(entries.size()) * kLatencyMs / 1000.0 / kCheckWorkers;
    entries = {};
    store.reset();
    const uintmax_t bytes = size_of(file) + size_of(file.string() + "-wal");
    state.counters["items"] = totals.total;
    state.counters["recorded"] = totals.recorded;
    state.counters["changed"] = totals.changed;
    state.counters["gone"] = totals.gone;
    state.counters["not_checked"] = totals.not_checked;
    state.counters["ideal_s"] = ideal;
    state.counters["ratio"] = wall / ideal;
    state.counters["cpu_s"] = cpu;  // every thread of the check: workers, writer, fetch threads
    state.counters["peak_mb"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["copied_bytes_per_item"] = static_cast<double>(copied_bytes) / totals.total;
    state.counters["bytes_per_item"] = static_cast<double>(bytes) / totals.total;
    if (!totals.store.ok) state.SkipWithError(totals.store.error.c_str());
  }
  bench::stop_child_server(server);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Check10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
