// The real kestrova-cli killed (SIGKILL, which it cannot catch) at random moments of a generate, then
// resumed: every item ends in exactly one data-file row or in the list file, with its pictures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "cli/cli_app.h"
#include "generate/item_record.h"
#include "generate/run_journal.h"
#include "sim/simulator.h"
#include "support/data_file_table.h"
#include "support/files.h"
#include "support/spawn_cli.h"
#include "test_data.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::split_lines;
using test::TempFolder;
using test::write_bytes;

using test::spawn_cli;
using test::wait_exit;
const std::string& kCli = test::kCliProgram;

// Main picture names of a picture text "N1:1:0:|;N2:1:1:|;".
std::vector<std::string> picture_names(const std::string& picture) {
  std::vector<std::string> names;
  for (size_t pos = 0, end; (end = picture.find("|;", pos)) != std::string::npos; pos = end + 2)
    names.push_back(picture.substr(pos, picture.find(':', pos) - pos));
  return names;
}

TEST(CrashResume, KilledAtRandomMomentsEveryItemEndsOnceWithItsPictures) {
  ASSERT_TRUE(fs::exists(kCli)) << kCli;
  sim::Options options;
  options.shops = 1;
  options.items = 24;
  options.images_per_item = 2;
  options.faults.latency_ms = 12;
  options.faults.fail_rate = 0.04;  // some items fail for good and stay in the list
  options.keys = 1;
  options.fetch_timeout = 5;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  TempFolder home("crash");
  ASSERT_TRUE(sim.write_home(home.path()));
  std::map<std::string, const sim::CatalogueItem*> by_title;
  std::string list_text;
  for (const auto* item : sim.items()) {
    by_title[clean_title(item->title)] = item;
    list_text += item->title + "||" + item->id + "||" + item->price + "||" + item->item_page + "\r\n";
  }
  ASSERT_EQ(by_title.size(), sim.items().size()) << "titles must tell the items apart";

  // KESTROVA_CRASH_SEED repeats a printed seed (the moments still fall on a machine's own timing).
  const char* fixed = std::getenv("KESTROVA_CRASH_SEED");
  const unsigned seed = fixed ? static_cast<unsigned>(std::stoul(fixed)) : std::random_device{}();
  std::printf("crash test seed %u\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  constexpr int kKills = 20;
  int kills = 0, resumes_with_journal = 0;
  for (int trial = 0; kills < kKills; ++trial) {
    const std::string kind = trial % 2 == 0 ? "5" : "4";
    SCOPED_TRACE("trial " + std::to_string(trial) + " kind " + kind);
    const fs::path dir = home / ("t" + std::to_string(trial));
    fs::create_directories(dir);
    const fs::path list = dir / "list.txt";
    const fs::path save = dir / "pkg.csv";
    const fs::path log = dir / "log.txt";
    write_bytes(list, utf8_to_gbk(list_text));
    // As a user goes on: --resume while a journal is there; a fresh run while no package stands
    // yet; nothing once the package stands without a journal (its run ended).
    auto args = [&]() -> std::optional<std::vector<std::string>> {
      std::vector<std::string> a = {
          "--home", home.path().string(), "--quiet", "generate", "--list", list.string(),
          "--save", save.string(),        "--kind",  kind};
      if (fs::exists(journal_path_for(save))) {
        a.push_back("--resume");
        return a;
      }
      if (fs::exists(save)) return std::nullopt;
      return a;
    };
    // One or two kills, then a run to the end.
    const int kills_here = std::min(kKills - kills, 1 + static_cast<int>(random() % 2));
    for (int k = 0; k < kills_here; ++k) {
      if (fs::exists(journal_path_for(save))) ++resumes_with_journal;
      const auto now = args();
      if (!now) break;
      const pid_t pid = spawn_cli(*now, log);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30 + random() % 300));
      ::kill(pid, SIGKILL);
      wait_exit(pid);
      ++kills;
    }
    const bool journal_left = fs::exists(journal_path_for(save));
    resumes_with_journal += journal_left;
    // A run that ended before its kill left nothing to do.
    const auto last = args();
    const int code = last ? wait_exit(spawn_cli(*last, log)) : cli::kExitDone;
    ASSERT_TRUE(code == cli::kExitDone || code == cli::kExitPartial) << code << "\n"
                                                                     << read_bytes(log) << "\n---\n";
    EXPECT_FALSE(fs::exists(journal_path_for(save)));

    // Each item: one data-file row or one list-file line, never both, never neither.
    std::map<std::string, int> seen;
    const test::DataFileTable table = test::read_data_file(read_bytes(save));
    const fs::path pictures = dir / "pkg";
    for (const auto& row : table.rows) {
      const std::string title = row[kind == "5" ? "title" : "subject"];
      auto it = by_title.find(title);
      ASSERT_NE(it, by_title.end()) << title;
      ++seen[it->second->id];
      const auto names = picture_names(row[kind == "5" ? "picture" : "imageList"]);
      ASSERT_EQ(names.size(), it->second->image_urls.size());
      for (size_t i = 0; i < names.size(); ++i) {
        const fs::path file = pictures / (names[i] + (kind == "5" ? ".tbi" : ".ali"));
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(read_bytes(file), sim.image_answer(it->second->image_urls[i]).bytes) << file;
      }
    }
    for (const std::string& line : split_lines(gbk_to_utf8(read_bytes(list)))) {
      if (line.empty()) continue;
      const size_t a = line.find("||");
      ++seen[line.substr(a + 2, line.find("||", a + 2) - a - 2)];
    }
    for (const auto* item : sim.items()) EXPECT_EQ(seen[item->id], 1) << item->id;
    EXPECT_EQ(seen.size(), sim.items().size());
  }
  // The moments must have hit runs in the middle, not only before or after them.
  EXPECT_GT(resumes_with_journal, 0);
}

}  // namespace
}  // namespace kestrova
