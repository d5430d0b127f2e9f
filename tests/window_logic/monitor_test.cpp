// The 货源监控 tab against the simulator: a package recorded, the market clock moved, 检查更新
// finds the moves and marks the rows, 加入列表 and 导出报告 take the changed ones, a check paused
// and stopped.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/catalogue_store.h"
#include "fake_view.h"
#include "generate/generation_run.h"
#include "itemlist/harvester.h"
#include "run_helpers.h"
#include "support/files.h"
#include "support/simulator_suite.h"
#include "window_logic/window_controller.h"

namespace kestrova::test {
namespace {

class MonitorTest : public SimulatorSuite {
 protected:
  static void SetUpTestSuite() { start_simulator(catalogue(1, 16, 1)); }
  void SetUp() override {
    sim_->set_faults({});
    ASSERT_TRUE(sim_->write_home(home_.path()));
    // Copied items are left out of the Item list when added again, but not by 加入列表.
    write_bytes(home_.path() / "options" / "rules.ini", "[RULES]\nskip_copied=1\n");
    context_.program_folder = home_.path();
    context_.server = load_server_settings(home_.path());
    controller_ = std::make_unique<WindowController>(context_, shell_, view_, view_);
    ASSERT_TRUE(controller_->start_up(quick()));
    collect_and_generate(*controller_, shell_, view_, sim_->shops()[0]);
    // The package's items: every one of the shop's the market has not removed.
    ASSERT_TRUE(shell_.pump_until([&] { return !view_.monitor_rows.empty(); }));
    wait_for_rows();
    catalogued_ = view_.monitor_rows.size();
  }
  void TearDown() override {
    sim_->set_faults({});
    shell_.pump_until([&] { return !controller_->checking(); }, 60000);
    controller_->harvester().wait_for_crawls();
    controller_->driver().wait_for_run_end();
    shell_.pump_for(20);
  }
  // Until a check has ended and the rows are read again.
  void wait_for_rows() {
    ASSERT_TRUE(
        shell_.pump_until([&] { return !controller_->checking() && !controller_->monitor_loading(); }));
  }

  TempFolder home_;
  size_t catalogued_ = 0;
  AppContext context_;
  QueueShell shell_;
  FakeView view_;
  std::unique_ptr<WindowController> controller_;
};

TEST_F(MonitorTest, ACheckMarksWhatTheMarketMovedAndTheChangedGoIntoTheListAndTheReport) {
  for (const MonitorRow& row : view_.monitor_rows) {
    EXPECT_EQ(row.state, MonitorState::New) << row.offer_id;
    EXPECT_EQ(row.status, "未检查");
    EXPECT_TRUE(row.last_checked.empty());
  }
  std::set<std::string> changed, gone, price_moved;
  for (const sim::MarketChange& m : sim_->advance_market(4)) {
    (m.what == "gone" ? gone : changed).insert(m.offer_id);
    if (m.what == "price") price_moved.insert(m.offer_id);
  }
  ASSERT_FALSE(changed.empty());
  ASSERT_FALSE(gone.empty());
  ASSERT_FALSE(price_moved.empty());

  controller_->run(Command::StartCheck);
  EXPECT_TRUE(controller_->checking());
  // 暂停 and 停止 are the check's now; neither a run nor a second check starts.
  EXPECT_EQ(view_.controls, (ControlStates{false, true, true, true, true, false}));
  wait_for_rows();
  EXPECT_EQ(view_.controls, (ControlStates{true, false, false, true, true, true}));

  const size_t total = catalogued_;
  ASSERT_EQ(view_.monitor_rows.size(), total);
  for (const MonitorRow& row : view_.monitor_rows) {
    const MonitorState want = gone.count(row.offer_id)      ? MonitorState::Gone
                              : changed.count(row.offer_id) ? MonitorState::Changed
                                                            : MonitorState::Unchanged;
    EXPECT_EQ(row.state, want) << row.offer_id;
    EXPECT_EQ(monitor_row_marked(row), want != MonitorState::Unchanged) << row.offer_id;
    EXPECT_FALSE(row.last_checked.empty());
    if (price_moved.count(row.offer_id) && !gone.count(row.offer_id)) {
      EXPECT_NE(row.price.find(" → " + row.seen_price), std::string::npos) << row.price;
    }
  }
  EXPECT_NE(view_.log.find("已检查 " + std::to_string(total) + " / " + std::to_string(total)),
            std::string::npos);
  EXPECT_NE(view_.log.find("检查完成：共 " + std::to_string(total) + " 个"), std::string::npos) << view_.log;
  for (const std::string& id : gone) EXPECT_NE(view_.log.find("失效  " + id), std::string::npos) << id;

  // 加入列表: the changed items, once, with their latest title and price, although copied before.
  controller_->clear_list();
  controller_->run(Command::AddChangedToList);
  controller_->run(Command::AddChangedToList);
  std::set<std::string> listed;
  for (const ItemRow& row : context_.items.rows()) {
    EXPECT_TRUE(listed.insert(row.id).second) << row.id;
    for (const MonitorRow& m : view_.monitor_rows)
      if (m.offer_id == row.id) {
        EXPECT_EQ((ItemRow{m.title, m.seen_price, m.address, m.offer_id}), row);
      }
  }
  std::set<std::string> only_changed;
  for (const std::string& id : changed)
    if (!gone.count(id)) only_changed.insert(id);
  EXPECT_EQ(listed, only_changed);

  // 导出报告: a page, or a spreadsheet when the name asks for one; cancelled: nothing.
  const auto page = home_.path() / "报告.html";
  const auto sheet = home_.path() / "报告.csv";
  view_.file_answers = {page.string(), sheet.string(), ""};
  for (int i = 0; i < 3; ++i) controller_->run(Command::ExportCheckReport);
  EXPECT_NE(read_bytes(page).find("<html"), std::string::npos);
  const std::string csv = read_bytes(sheet);
  for (const std::string& id : changed) {
    EXPECT_NE(csv.find(id), std::string::npos) << id;
    EXPECT_NE(read_bytes(page).find(id), std::string::npos) << id;
  }
  EXPECT_EQ(csv.find("<html"), std::string::npos);
}

TEST_F(MonitorTest, APausedCheckStopsAndKeepsWhatItRecorded) {
  sim::Faults slow;
  slow.latency_ms = 200;
  sim_->set_faults(slow);
  controller_->run(Command::StartCheck);
  controller_->run(Command::PauseOrContinue);
  EXPECT_EQ(view_.pause_caption, "继续");
  controller_->run(Command::StopGeneration);
  wait_for_rows();
  EXPECT_NE(view_.log.find("检查已停止"), std::string::npos) << view_.log;
  EXPECT_EQ(view_.pause_caption, "暂停");
  EXPECT_TRUE(controller_->driver().running() == false);
  // What was answered before the stop is recorded; the rest waits for the next check.
  size_t checked = 0;
  for (const MonitorRow& row : view_.monitor_rows) checked += row.last_checked.empty() ? 0 : 1;
  EXPECT_LT(checked, catalogued_);

  sim_->set_faults({});
  controller_->run(Command::StartCheck);
  wait_for_rows();
  for (const MonitorRow& row : view_.monitor_rows) EXPECT_FALSE(row.last_checked.empty()) << row.offer_id;
}

}  // namespace
}  // namespace kestrova::test
