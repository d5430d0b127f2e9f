// Whole Generation runs against the simulator, which runs in a child process so that the CPU time
// and peak memory measured here are the runs' own:
// - 1000 items, 20 ms latency on every answer, three main images per item, description images off;
// - 300 items, five main and fifteen description images each, 50 ms latency, 100 ms per new
//   connection: an item's downloads four at a time against one at a time, packages compared.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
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

// kItems also serves as the divisor for the per-item CPU counters of the 1000-item benchmarks,
// whatever report.written turns out to be.
constexpr int kItems = 1000;
constexpr int kLatencyMs = 20;
constexpr int kImagesPerItem = 3;

// What the simulator child serves.
struct Market {
  // run_child copies every field into sim::Options as it stands. Only BM_ImageParallel300 changes
  // them from these defaults.
  int items = kItems;
  int latency_ms = kLatencyMs;
  int images_per_item = kImagesPerItem;
  int desc_images = -1;
  int connect_ms = 0;
  int image_min_kb = 0, image_max_kb = 0;
};

// Shell that discards logs and keeps the last completion report. report_ is guarded by mutex_
// because the report may arrive from a run thread, and report() returns a copy under the same
// lock. live_settings returns the settings fixed at construction, which is how each run receives
// image_parallel and the other live options.
class QuietShell : public Shell {
 public:
  explicit QuietShell(LiveSettings live = {}) : live_(std::move(live)) {}
  void append_log(const std::string&) override {}
  void set_count_label(int) override {}
  void set_run_state(RunState) override {}
  void trigger_completion(const CompletionReport& report) override {
    std::lock_guard lock(mutex_);
    report_ = report;
  }
  void show_message(const std::string&, const std::string&) override {}
  LiveSettings live_settings() override { return live_; }
  CompletionReport report() {
    std::lock_guard lock(mutex_);
    return report_;
  }

 private:
  std::mutex mutex_;
  CompletionReport report_;
  const LiveSettings live_;
};

// The parent's handle on the simulator child: the two pipe ends plus what the child sent once at
// start, namely the gateway, the key pairs and one row per item.
struct SimChild {
  pid_t pid = -1;
  FILE* from_child = nullptr;
  FILE* to_child = nullptr;
  std::string gateway;
  ApiKeyPool keys;
  std::vector<ItemRow> rows;
};

// Returns one line without its newline. At EOF it returns what it has read so far, so a closed
// pipe yields an empty string.
std::string read_line(FILE* f) {
  std::string line;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return line;
}

// Child: start the simulator, tell the parent where it is and what it holds, answer each "count"
// with the number of requests served since the last one, end when the pipe closes.
[[noreturn]] void run_child(int out_fd, int in_fd, const Market& market) {
  sim::Options options;
  options.shops = 1;
  options.items = market.items;
  options.keys = 3;
  options.images_per_item = market.images_per_item;
  options.faults.latency_ms = market.latency_ms;
  options.desc_images = market.desc_images;
  options.connect_ms = market.connect_ms;
  options.image_min_kb = market.image_min_kb;
  options.image_max_kb = market.image_max_kb;
  sim::Simulator sim(options);
  FILE* out = fdopen(out_fd, "w");
  FILE* in = fdopen(in_fd, "r");
  // If start fails, nothing is written before _exit. The parent then reads empty lines: an empty
  // gateway and counts of 0, so start_child returns false.
  if (!sim.start()) _exit(1);
  std::fprintf(out, "%s\n%zu\n", sim.server_settings().api_gateway_host.c_str(), sim.keys().size());
  for (const auto& k : sim.keys()) std::fprintf(out, "%s\n%s\n", k.appkey.c_str(), k.appsecret.c_str());
  auto items = sim.items();
  std::fprintf(out, "%zu\n", items.size());
  for (const auto* item : items) std::fprintf(out, "%s\n%s\n", item->id.c_str(), item->price.c_str());
  std::fflush(out);
  // The baseline is taken after start, so the first count excludes nothing the runs did. Each
  // answer moves the baseline forward.
  size_t before = sim.request_log().size();
  // Any line other than "count" ends the loop. That includes the empty string read at EOF once the
  // parent closes to_child.
  while (read_line(in) == "count") {
    const size_t now = sim.request_log().size();
    std::fprintf(out, "%zu\n", now - before);
    std::fflush(out);
    before = now;
  }
  sim.stop();
  _exit(0);
}

// "down" carries commands to the child and "up" carries answers back. Each side closes the ends it
// does not use, so that closing to_child later gives the child EOF.
bool start_child(SimChild& child, const Market& market = {}) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) return false;
  child.pid = fork();
  if (child.pid < 0) return false;
  if (child.pid == 0) {
    close(down[1]);
    close(up[0]);
    run_child(up[1], down[0], market);
  }
  close(down[0]);
  close(up[1]);
  child.from_child = fdopen(up[0], "r");
  child.to_child = fdopen(down[1], "w");
  child.gateway = read_line(child.from_child);
  // The "0" prefix keeps stoul from throwing on an empty line: "0" + "3" parses as 3, and "0" + ""
  // as 0.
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
  // Succeeds only if the child sent a gateway, at least one key and exactly market.items rows. For
  // example, 299 rows received for 300 requested gives false.
  return !child.gateway.empty() && !child.keys.empty() &&
         child.rows.size() == static_cast<size_t>(market.items);
}

// Returns the requests the simulator served since the previous call. Calling it after every run
// keeps each run's count separate.
size_t served_requests(SimChild& child) {
  std::fprintf(child.to_child, "count\n");
  std::fflush(child.to_child);
  return std::stoul("0" + read_line(child.from_child));
}

// Closing to_child makes the child leave its loop, stop the simulator and exit; waitpid then reaps
// it. The null and pid checks let this run after a failed start too.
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

// One Generation run of the child's rows into `dir` (emptied first), timed.
struct RunOutcome {
  // started is false when start_run refused. Wall and CPU time are still measured in that case.
  bool started = false;
  double wall = 0, user = 0, kernel = 0;  // seconds
  CompletionReport report;
};

RunOutcome run_package(const SimChild& child, const LiveSettings& live, const std::filesystem::path& dir,
                       bool journal = true) {
  RunOutcome o;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  QuietShell shell(live);
  ItemList list;
  list.append_rows(child.rows);
  // RUSAGE_SELF covers every thread of this process. The simulator, being in the child, stays out
  // of these figures.
  const auto cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  {
    GenerationOptions options;
    options.gateway_host = child.gateway;
    options.fetcher = PageFetcher(30);
    options.no_journal = !journal;
    GenerationDriver driver(shell, list, child.keys, options);
    // view_of later expects the data file aliT1.csv and the image folder aliT1 inside dir.
    o.started = driver.start_run(derive_save_path((dir / "aliT1.csv").string()));
    if (o.started) driver.wait_for_run_end();
  }
  o.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto cpu_after = cpu_seconds();
  o.user = cpu_after.first - cpu_before.first;
  o.kernel = cpu_after.second - cpu_before.second;
  // This is whatever trigger_completion last stored. It stays default-constructed if no report
  // came.
  o.report = shell.report();
  return o;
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
    LiveSettings live;
    // state.range(0) is the registered argument, 1 or 4.
    live.image_parallel = static_cast<int>(state.range(0));
    const RunOutcome run = run_package(child, live, dir);
    if (!run.started) {
      state.SkipWithError("run did not start");
      break;
    }
    const double wall = run.wall;
    const double user = run.user;
    const double kernel = run.kernel;
    const double cpu = user + kernel;
    state.SetIterationTime(wall);
    const size_t requests = served_requests(child);
    // Ideal: all requests spread evenly over kGenerationWorkers at exactly the latency each. For
    // example, 4000 requests over 5 workers gives 4000 / 5 × 20 ms = 16 s.
    const double ideal = static_cast<double>(requests) / kGenerationWorkers * kLatencyMs / 1000.0;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const CompletionReport& report = run.report;
    state.counters["items_written"] = report.written;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["ideal_s"] = ideal;
    state.counters["wall_s"] = wall;
    state.counters["wall_over_ideal"] = wall / ideal;
    state.counters["cpu_ms_per_item"] = cpu * 1000.0 / kItems;
    state.counters["user_ms_per_item"] = user * 1000.0 / kItems;
    state.counters["kernel_ms_per_item"] = kernel * 1000.0 / kItems;
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB. It is the process's peak
    // since it started, not this run's alone.
    state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
  }
  std::filesystem::remove_all(dir);
  stop_child(child);
}
// The argument is 图片同时下载数.
BENCHMARK(BM_GenerationRun1000)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The 1000-item run without its journal and with it, three times each, interleaved so that a slow
// moment of the machine falls on both; the figure is the journal's share of the wall time. The
// argument says which goes first (0 without, 1 with): run each in a process of its own
// (--benchmark_filter=BM_Journal1000/0, then /1) and compare their peak memory after the first run.
void BM_Journal1000(benchmark::State& state) {
  SimChild child;
  if (!start_child(child)) {
    state.SkipWithError("simulator child did not start");
    stop_child(child);
    return;
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("kestrova-bench-journal-" + std::to_string(getpid()));
  auto peak_mb = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
  };
  // Argument 1 runs the journal first in every round; argument 0 runs it second.
  const bool journal_first = state.range(0) == 1;
  constexpr int kRounds = 3;
  for (auto _ : state) {
    double without = 0, with = 0, peak_after_first = 0;
    double cpu_without = 0, cpu_with = 0;
    int written = 0;
    for (int round = 0; round < kRounds; ++round) {
      for (bool journal : {journal_first, !journal_first}) {
        const RunOutcome run = run_package(child, LiveSettings{}, dir, journal);
        // The count is discarded; the call only moves the child's baseline past this run.
        served_requests(child);
        if (!run.started) {
          state.SkipWithError("run did not start");
          break;
        }
        // Only the first run sets this, so it shows the peak after whichever mode ran first.
        if (peak_after_first == 0) peak_after_first = peak_mb();
        (journal ? with : without) += run.wall;
        (journal ? cpu_with : cpu_without) += run.user + run.kernel;
        if (journal) written += run.report.written;
      }
    }
    state.SetIterationTime(with / kRounds);
    state.counters["wall_s_without_journal"] = without / kRounds;
    state.counters["wall_s_with_journal"] = with / kRounds;
    // Summed walls give the overhead. For example, 30 s with and 27 s without gives (30 − 27) / 27
    // × 100 ≈ 11.1 %.
    state.counters["journal_overhead_pct"] = (with - without) / without * 100.0;
    state.counters["cpu_ms_per_item_without_journal"] = cpu_without * 1000.0 / (kRounds * kItems);
    state.counters["cpu_ms_per_item_with_journal"] = cpu_with * 1000.0 / (kRounds * kItems);
    // Integer division: 2999 written over three rounds reports 999.
    state.counters["items_written"] = written / kRounds;
    state.counters["peak_rss_MB_after_first_run"] = peak_after_first;
  }
  std::filesystem::remove_all(dir);
  stop_child(child);
}
BENCHMARK(BM_Journal1000)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Returns the whole file as bytes, or an empty string if it cannot be opened.
std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A package as far as it does not depend on the clock, its folder or which item finished first: the
// description images by path, each main image name in the data file replaced by a digest of its
// file's bytes, and the data file's lines sorted.
struct PackageView {
  std::map<std::string, size_t> description_images;
  std::vector<std::string> data_lines;
  size_t main_images = 0;
  bool operator==(const PackageView&) const = default;
};

PackageView view_of(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  PackageView v;
  std::map<std::string, std::string> main_digest;  // main image name -> digest of its bytes
  const fs::path folder = dir / "aliT1";
  std::error_code ec;
  // Passing ec means a missing folder ends the loop instead of throwing; the view then holds no
  // images.
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) continue;
    const size_t digest = std::hash<std::string>{}(file_bytes(e.path()));
    // Only .tbi files directly in the folder count as main images, keyed by stem. Every other
    // file, nested ones included, is a description image keyed by its relative path.
    if (e.path().parent_path() == folder && e.path().extension() == ".tbi") {
      main_digest[e.path().stem().string()] = "main-" + std::to_string(digest);
      ++v.main_images;
    } else {
      v.description_images[fs::relative(e.path(), folder).string()] = digest;
    }
  }
  std::string data = file_bytes(dir / "aliT1.csv");
  // Local image addresses name the package's own folder.
  const std::string own = dir.string();
  // k1 and k4 write to different directories. Replacing the directory path with one marker lets
  // their data files compare equal.
  for (size_t p; (p = data.find(own)) != std::string::npos;) data.replace(p, own.size(), "PACKAGE");
  // Each 32-character lowercase hex match that names a main image is replaced by that image's
  // digest. Same bytes under different names then compare equal, and other matches stay as they
  // are.
  static const std::regex name("[0-9a-f]{32}");
  std::string mapped;
  auto last = data.cbegin();
  for (std::sregex_iterator it(data.begin(), data.end(), name), end; it != end; ++it) {
    mapped.append(last, (*it)[0].first);
    auto found = main_digest.find(it->str());
    mapped += found == main_digest.end() ? it->str() : found->second;
    last = (*it)[0].second;
  }
  mapped.append(last, data.cend());
  size_t start = 0;
  for (size_t end; (end = mapped.find('\n', start)) != std::string::npos; start = end + 1)
    v.data_lines.push_back(mapped.substr(start, end - start));
  // The text after the last newline is always pushed. A file ending in a newline thus adds an
  // empty line to both views alike.
  v.data_lines.push_back(mapped.substr(start));
  // Sorting removes any dependence on which item finished first.
  std::sort(v.data_lines.begin(), v.data_lines.end());
  return v;
}

// Says on stderr where two package views part.
void report_difference(const PackageView& a, const PackageView& b) {
  std::fprintf(stderr, "main images %zu / %zu, description images %zu / %zu, data lines %zu / %zu\n",
               a.main_images, b.main_images, a.description_images.size(), b.description_images.size(),
               a.data_lines.size(), b.data_lines.size());
  // Only the first description image of a that is missing from b, or differs in b, is printed.
  // Images present only in b are not searched for.
  for (const auto& [path, digest] : a.description_images) {
    auto it = b.description_images.find(path);
    if (it == b.description_images.end() || it->second != digest) {
      std::fprintf(stderr, "description image %s: %s\n", path.c_str(),
                   it == b.description_images.end() ? "missing at K = 4" : "other bytes");
      break;
    }
  }
  // Sorted lines are compared by index, so one extra line shifts all later ones. Only the first
  // mismatch is printed, each line cut at 600 characters.
  for (size_t i = 0; i < a.data_lines.size() && i < b.data_lines.size(); ++i) {
    if (a.data_lines[i] == b.data_lines[i]) continue;
    std::fprintf(stderr, "data line:\n  K = 1: %.600s\n  K = 4: %.600s\n", a.data_lines[i].c_str(),
                 b.data_lines[i].c_str());
    break;
  }
}

// 300 items, 5 main and 15 description images each, photo-sized images, 50 ms per answer and
// 100 ms per new connection: K = 4 against K = 1 in one run, the two packages compared.
void BM_ImageParallel300(benchmark::State& state) {
  Market market;
  // KESTROVA_BENCH_ITEMS makes a quicker run while trying things out.
  const char* items = std::getenv("KESTROVA_BENCH_ITEMS");
  // An unset, non-numeric or non-positive value gives 300.
  market.items = items && std::atoi(items) > 0 ? std::atoi(items) : 300;
  market.latency_ms = 50;
  market.images_per_item = 5;
  market.desc_images = 15;
  market.connect_ms = 100;
  market.image_min_kb = 50;
  market.image_max_kb = 300;
  SimChild child;
  if (!start_child(child, market)) {
    state.SkipWithError("simulator child did not start");
    stop_child(child);
    return;
  }
  const auto root =
      std::filesystem::temp_directory_path() / ("kestrova-bench-par-" + std::to_string(getpid()));
  struct Outcome {
    double wall = 0, cpu = 0;
    size_t requests = 0;
    CompletionReport report;
  };
  auto run = [&](int parallel) {
    LiveSettings live;
    live.download_description_images = true;
    live.failed_image_handling = FailedImageHandling::RetryThenDelete;
    live.image_parallel = parallel;
    // Each K writes to its own folder, root/k1 or root/k4, which run_package empties first.
    const RunOutcome r = run_package(child, live, root / ("k" + std::to_string(parallel)));
    Outcome o;
    o.wall = r.wall;
    o.cpu = r.user + r.kernel;
    o.requests = served_requests(child);
    o.report = r.report;
    return o;
  };
  for (auto _ : state) {
    // The runs are sequential against the same child: K = 1 first, then K = 4. Each request count
    // is taken right after its run.
    const Outcome one = run(1);
    const Outcome four = run(4);
    const PackageView one_view = view_of(root / "k1");
    const PackageView four_view = view_of(root / "k4");
    // Only the K = 4 run sets the reported iteration time.
    state.SetIterationTime(four.wall);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["k1_wall_s"] = one.wall;
    state.counters["k4_wall_s"] = four.wall;
    // For example, 120 s at K = 1 against 40 s at K = 4 gives a speedup of 3.
    state.counters["speedup_k4_over_k1"] = one.wall / four.wall;
    state.counters["k1_requests"] = static_cast<double>(one.requests);
    state.counters["k4_requests"] = static_cast<double>(four.requests);
    state.counters["k1_items_written"] = one.report.written;
    state.counters["k4_items_written"] = four.report.written;
    state.counters["k1_cpu_ms_per_item"] = one.cpu * 1000.0 / market.items;
    state.counters["k4_cpu_ms_per_item"] = four.cpu * 1000.0 / market.items;
    state.counters["peak_rss_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
    state.counters["main_images"] = static_cast<double>(four_view.main_images);
    state.counters["description_images"] = static_cast<double>(four_view.description_images.size());
    // 1 only when the image counts, the image digests and the sorted data lines all match.
    state.counters["packages_equal"] = one_view == four_view ? 1 : 0;
    if (!(one_view == four_view)) {
      report_difference(one_view, four_view);
      state.SkipWithError("the K = 4 package differs from the K = 1 package");
    }
  }
  std::filesystem::remove_all(root);
  stop_child(child);
}
BENCHMARK(BM_ImageParallel300)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
