// A whole Generation run: 1000 items from the simulator, 20 ms latency on every answer, three main
// images per item, description images off. The simulator runs in a child process so that the
// CPU time and peak memory measured here are the run's own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/shell.h"
#include "generate/generation_run.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "sim/simulator.h"

namespace {

using namespace kestrova;

constexpr int kItems = 1000;
constexpr int kLatencyMs = 20;
constexpr int kImagesPerItem = 3;

class QuietShell : public Shell {
 public:
  void append_log(const std::string&) override {}
  void set_count_label(int) override {}
  void set_run_state(RunState) override {}
  void trigger_completion(const CompletionReport& report) override {
    std::lock_guard lock(mutex_);
    report_ = report;
  }
  void show_message(const std::string&, const std::string&) override {}
  LiveSettings live_settings() override { return {}; }
  CompletionReport report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

 private:
  std::mutex mutex_;
  CompletionReport report_;
};

struct SimChild {
  pid_t pid = -1;
  FILE* from_child = nullptr;
  FILE* to_child = nullptr;
  std::string gateway;
  ApiKeyPool keys;
  std::vector<ItemRow> rows;
};

std::string read_line(FILE* f) {
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return line;
}

// Child: start the simulator, tell the parent where it is and what it holds, wait for "count",
// answer with the number of requests served, then wait for the pipe to close.
[[noreturn]] void run_child(int out_fd, int in_fd) {
  sim::Options options;
  options.shops = 1;
  options.items = kItems;
  options.keys = 3;
  options.images_per_item = kImagesPerItem;
  options.faults.latency_ms = kLatencyMs;
  sim::Simulator sim(options);
  FILE* out = fdopen(out_fd, "w");
  FILE* in = fdopen(in_fd, "r");
  if (!sim.start()) _exit(1);
  std::fprintf(out, "%s\n%zu\n", sim.server_settings().api_gateway_host.c_str(), sim.keys().size());
  for (const auto& k : sim.keys()) std::fprintf(out, "%s\n%s\n", k.appkey.c_str(), k.appsecret.c_str());
  auto items = sim.items();
  std::fprintf(out, "%zu\n", items.size());
  for (const auto* item : items) std::fprintf(out, "%s\n%s\n", item->id.c_str(), item->price.c_str());
  std::fflush(out);
  size_t before = sim.request_log().size();
  std::string command = read_line(in);
  std::fprintf(out, "%zu\n", sim.request_log().size() - before);
  std::fflush(out);
  read_line(in);
  sim.stop();
  _exit(0);
}

bool start_child(SimChild& child) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return false;
  child.pid = fork();
  if (child.pid < 0) return false;
  if (child.pid == 0) {
    close(down[1]);
    close(up[0]);
    run_child(up[1], down[0]);
  }
  close(down[0]);
  close(up[1]);
  child.from_child = fdopen(up[0], "r");
  child.to_child = fdopen(down[1], "w");
  child.gateway = read_line(child.from_child);
  size_t keys = std::stoul("0" + read_line(child.from_child));
  for (size_t i = 0; i < keys; ++i) {
    ApiKeyPair pair;
    pair.appkey = read_line(child.from_child);
    pair.appsecret = read_line(child.from_child);
    child.keys.push_back(pair);
  }
  size_t items = std::stoul("0" + read_line(child.from_child));
  for (size_t i = 0; i < items; ++i) {
    ItemRow row;
    row.id = read_line(child.from_child);
    row.price = read_line(child.from_child);
    row.name = "item " + row.id;
    child.rows.push_back(row);
  }
  return !child.gateway.empty() && !child.keys.empty() && child.rows.size() == static_cast<size_t>(kItems);
}

size_t served_requests(SimChild& child) {
  std::fprintf(child.to_child, "count\n");
  std::fflush(child.to_child);
  return std::stoul("0" + read_line(child.from_child));
}

void stop_child(SimChild& child) {
  if (child.to_child) std::fclose(child.to_child);
  if (child.from_child) std::fclose(child.from_child);
  if (child.pid > 0) waitpid(child.pid, nullptr, 0);
}

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User and kernel CPU time of this process so far.
std::pair<double, double> cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {seconds_of(u.ru_utime), seconds_of(u.ru_stime)};
}

void BM_GenerationRun1000(benchmark::State& state) {
  SimChild child;
  if (!start_child(child)) {
    state.SkipWithError("simulator child did not start");
    stop_child(child);
    return;
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("kestrova-bench-gen-" + std::to_string(getpid()));
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    QuietShell shell;
    ItemList list;
    list.append_rows(child.rows);
    const auto cpu_before = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    {
      GenerationOptions options;
      options.gateway_host = child.gateway;
      options.fetcher = PageFetcher(30);
      GenerationDriver driver(shell, list, child.keys, options);
      if (!driver.start_run(derive_save_path((dir / "aliT1.csv").string()))) {
        state.SkipWithError("run did not start");
        break;
      }
      driver.wait_for_run_end();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu_after = cpu_seconds();
    const double user = cpu_after.first - cpu_before.first;
    const double kernel = cpu_after.second - cpu_before.second;
    const double cpu = user + kernel;
    state.SetIterationTime(wall);
    const size_t requests = served_requests(child);
    const double ideal = static_cast<double>(requests) / kGenerationWorkers * kLatencyMs / 1000.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    CompletionReport report = shell.report();
    state.counters["items_written"] = report.written;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["ideal_s"] = ideal;
    state.counters["wall_s"] = wall;
    state.counters["wall_over_ideal"] = wall / ideal;
    state.counters["cpu_ms_per_item"] = cpu * 1000.0 / kItems;
    state.counters["user_ms_per_item"] = user * 1000.0 / kItems;
    state.counters["kernel_ms_per_item"] = kernel * 1000.0 / kItems;
    state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  }
  std::filesystem::remove_all(dir);
  stop_child(child);
}
BENCHMARK(BM_GenerationRun1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
