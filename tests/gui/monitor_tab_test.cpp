// The 货源监控 tab of the Qt window: its buttons give the commands, a check after the market moved
// colours the changed rows, 加入列表 fills the Item list.
#include <QBrush>

#include "gui/monitor_model.h"
#include "window_test_fixture.h"

namespace kestrova::gui::window_test {
namespace {

// A simulator of its own: the market clock moved here is not seen by the other window tests.
class MonitorTabTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    test::app();
    start_simulator(catalogue(1, 10, 1));
  }
  MonitorModel* monitor() { return page().monitor_model; }
  QPushButton* button(window_logic::Command command) {
    for (QPushButton* b : page().monitor->findChildren<QPushButton*>())
      if (b->text() == u(window_logic::command_caption(command))) return b;
    return nullptr;
  }
  bool settled() { return !ctl().checking() && !ctl().monitor_loading(); }
};

TEST_F(MonitorTabTest, ACheckColoursTheChangedRowsAndAddsThemToTheList) {
  QTabWidget* tabs = page().log_tabs;
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), u("操作记录"));
  EXPECT_EQ(tabs->tabText(1), u("货源监控"));
  for (auto c : {window_logic::Command::StartCheck, window_logic::Command::AddChangedToList,
                 window_logic::Command::ExportCheckReport})
    ASSERT_NE(button(c), nullptr) << window_logic::command_caption(c);

  // A package of the shop goes into the catalogue; the tab shows its items, none coloured yet.
  const sim::CatalogueShop& shop = sim_->shops()[0];
  click_entry(4);
  page().address_box->setText(QString::fromStdString(shop.address));
  click(page().add_button);
  wait_for_add();
  ctl().harvester().wait_for_crawls();
  const int items = static_cast<int>(shop.item_ids.size());
  ASSERT_TRUE(test::wait_until([&] { return rows() == items; }));
  click(page().start_button);
  ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }, 60000));
  tabs->setCurrentIndex(1);
  ASSERT_TRUE(test::wait_until([&] { return settled() && monitor()->rowCount() == items; }));
  EXPECT_EQ(monitor()->columnCount(), static_cast<int>(window_logic::kMonitorColumns.size()));
  for (int r = 0; r < items; ++r)
    EXPECT_FALSE(monitor()->data(monitor()->index(r, 0), Qt::BackgroundRole).isValid());

  sim_->advance_market(4);
  sim::Faults slow;
  slow.latency_ms = 200;
  sim_->set_faults(slow);
  click(button(window_logic::Command::StartCheck));
  EXPECT_FALSE(button(window_logic::Command::StartCheck)->isEnabled());
  EXPECT_EQ(states(), "011 111111 1");  // 暂停 and 停止 are the check's
  sim_->set_faults({});
  ASSERT_TRUE(test::wait_until([&] { return settled(); }, 60000));
  EXPECT_TRUE(button(window_logic::Command::StartCheck)->isEnabled());
  EXPECT_TRUE(log().contains(u("检查完成：共 ") + QString::number(items) + u(" 个")));

  int changed = 0, marked = 0;
  for (const window_logic::MonitorRow& row : monitor()->rows()) {
    const int r = static_cast<int>(&row - monitor()->rows().data());
    const bool coloured = monitor()->data(monitor()->index(r, 0), Qt::BackgroundRole).isValid();
    EXPECT_EQ(coloured, window_logic::monitor_row_marked(row)) << row.offer_id;
    marked += coloured;
    changed += row.state == window_logic::MonitorState::Changed;
  }
  ASSERT_GT(marked, 0);

  click(page().clear_button);
  click(button(window_logic::Command::AddChangedToList));
  EXPECT_TRUE(test::wait_until([&] { return rows() == changed; }));
}

}  // namespace
}  // namespace kestrova::gui::window_test
