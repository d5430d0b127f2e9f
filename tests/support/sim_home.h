#pragma once
// The marketplace simulator, started once per test suite, and a program folder of each test's own
// whose settings point at it; kestrova-cli runs in-process against them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_app.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/simulator_suite.h"

namespace kestrova::test {

class SimHomeTest : public SimulatorSuite {
 protected:
  static void SetUpTestSuite() {
    sim::Options o = catalogue(4, 12, 2);
    o.fetch_timeout = 5;  // a dead endpoint never stalls the suite
    start_simulator(o);
  }

  void SetUp() override {
    folder_ = std::make_unique<TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    home_ = folder_->path();
    ASSERT_TRUE(sim_->write_home(home_));
  }
  void TearDown() override { folder_.reset(); }

  // kestrova-cli with `args` and this test's program folder; what it printed is in out_ and err_.
  int run(std::vector<std::string> args, cli::Language language = cli::Language::English) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"--home", home_.string()});
    cli::Environment env;
    env.language = language;
    return cli::run(args, out_, err_, env);
  }

  std::string last_out_line() const {
    auto lines = split_lines(out_.str());
    return lines.empty() ? "" : lines.back();
  }

  // A list file line for the simulator's item `id` (UTF-8; the file is GBK).
  static std::string list_line(const std::string& id, const std::string& address = "http://x/") {
    const sim::CatalogueItem* it = sim_->item(id);
    return (it ? it->title : "无此宝贝") + "||" + id + "||1.00||" + address + id + "\r\n";
  }

  std::unique_ptr<TempFolder> folder_;
  std::filesystem::path home_;
  std::ostringstream out_, err_;
};

}  // namespace kestrova::test
