// Memory of the two list-file steps that meet a long list: collect adding 5 rows to it, and
// generate refusing it for holding more than one package. Each step runs in a child process of its
// own, so the rise of its peak resident set (VmHWM) over its resident set before the step is the
// step's own. "whole rows" is the way both steps went before (every row read into memory, the
// list copied); "bytes only" is the code as it is now.
//
//   bench_list_file [rows]   (1,000,000 rows unless given: a list of about 52 MB)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "generate/package_job.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "process_memory.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;

using kestrova::bench::status_kb;

struct Figures {
  long before_kb = 0, peak_kb = 0;
  double seconds = 0;
  bool ok = false;
};

// Runs `step` in a child process and reads back its figures.
Figures measure(const std::function<bool()>& step) {
  Figures f;
  int pipe_fd[2];
  if (pipe(pipe_fd) != 0) return f;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fd[0]);
    Figures c;
    c.before_kb = status_kb("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    c.ok = step();
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.peak_kb = status_kb("VmHWM");
    if (write(pipe_fd[1], &c, sizeof c) != sizeof c) _exit(1);
    _exit(0);
  }
  close(pipe_fd[1]);
  if (read(pipe_fd[0], &f, sizeof f) != sizeof f) f.ok = false;
  close(pipe_fd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return f;
}

// A GBK list of `rows` rows, written line by line so this process stays small.
void write_list(const fs::path& file, long rows) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  const std::string name = kestrova::utf8_to_gbk("宝贝");
  for (long i = 0; i < rows; ++i) {
    const std::string id = std::to_string(600000000 + i);
    out << name << i % 1000000 << "||" << id << "||19.50||http://detail/" << id << "\r\n";
  }
}

std::vector<kestrova::ItemRow> five_rows() {
  std::vector<kestrova::ItemRow> rows;
  for (int i = 0; i < 5; ++i) {
    const std::string id = std::to_string(700000000 + i);
    rows.push_back({"新宝贝" + id, "1.00", "http://d/" + id, id});
  }
  return rows;
}

// Collect as it went before: the list's rows read and held, copied once more, the file read again.
bool append_whole_rows(const fs::path& file) {
  kestrova::ListFileContent content;
  std::string error;
  if (!kestrova::read_list_file(file, content, error)) return false;
  kestrova::ItemList list;
  list.append_rows(std::move(content.rows));
  const int before = list.row_count();
  list.append_rows(five_rows());
  const std::vector<kestrova::ItemRow> rows = list.rows();
  std::string bytes;
  if (!kestrova::read_list_file_bytes(file, bytes, error)) return false;
  const std::vector<kestrova::ItemRow> added(rows.begin() + before, rows.end());
  return kestrova::write_file_atomically(file, kestrova::list_file_bytes_with_rows(bytes, added)).ok;
}

bool append_bytes_only(const fs::path& file) {
  std::string error;
  return kestrova::append_rows_to_list_file(file, five_rows(), error);
}

// Generate as it went before: every row read before the count was looked at.
bool refuse_whole_rows(const fs::path& file) {
  kestrova::ListFileContent content;
  std::string error;
  return kestrova::read_list_file(file, content, error) && content.rows.size() > kestrova::kMaxRunRows;
}

bool refuse_bytes_only(const fs::path& file) {
  kestrova::PackageJobRequest request;
  request.list_file = file;
  request.save = kestrova::derive_save_path((file.parent_path() / "pkg.csv").string());
  kestrova::PackageJob job(request);
  kestrova::PackageOutcome refused;
  return !job.prepare({}, refused) && refused.reason.find("1000") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const fs::path folder = fs::temp_directory_path() / ("kestrova-bench-list-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "items.txt";
  write_list(file, rows);
  const double mb = static_cast<double>(fs::file_size(file)) / (1 << 20);
  std::printf("list of %ld rows, %.1f MB\n", rows, mb);
  std::printf("%-34s %10s %10s %8s\n", "step", "rise MB", "x file", "seconds");
  struct Step {
    const char* name;
    bool (*run)(const fs::path&);
    bool appends;
  } steps[] = {
      {"collect adds 5 rows, whole rows", append_whole_rows, true},
      {"collect adds 5 rows, bytes only", append_bytes_only, true},
      {"generate refuses, whole rows", refuse_whole_rows, false},
      {"generate refuses, bytes only", refuse_bytes_only, false},
  };
  int failed = 0;
  for (const Step& s : steps) {
    if (s.appends) write_list(file, rows);  // each appending step starts from the same list
    const Figures f = measure([&] { return s.run(file); });
    const double rise = static_cast<double>(f.peak_kb - f.before_kb) / 1024;
    std::printf("%-34s %10.1f %10.2f %8.2f%s\n", s.name, rise, rise / mb, f.seconds, f.ok ? "" : "  FAILED");
    failed += !f.ok;
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return failed == 0 ? 0 : 1;
}
