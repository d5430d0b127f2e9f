/*
 * Checks that ItemListModel mirrors an ItemList while rows are appended from worker threads and
 * removed, selected, deleted and cleared from the UI thread. mirror reads the model back into
 * ItemRow values so it can be compared field by field with list.rows(). QAbstractItemModelTester
 * watches every model signal meanwhile and stops the test on a broken model contract.
 */
#include "gui/item_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <thread>
#include <vector>

#include "gui_test_support.h"

namespace kestrova::gui {
namespace {

std::vector<ItemRow> mirror(const ItemListModel& model) {
  std::vector<ItemRow> rows;
  for (int r = 0; r < model.rowCount(); ++r) {
    // Each cell is read through the model's display data, so the comparison sees what a view would
    // see; columns 0 to 3 fill the four ItemRow fields in order.
    auto cell = [&](int c) { return model.data(model.index(r, c)).toString().toStdString(); };
    rows.push_back({cell(0), cell(1), cell(2), cell(3)});
  }
  return rows;
}

TEST(ItemListModel, FollowsChangesFromWorkerThreadsAndTheUiThread) {
  test::app();
  ItemList list;
  list.append({"已有", "1.00", "http://a/0", "0"});
  ItemListModel model(list);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("名称"));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("宝贝地址"));
  EXPECT_EQ(model.rowCount(), 1);

  // Five crawl-like workers append whole rows at once.
  std::vector<std::thread> workers;
  for (int w = 0; w < 5; ++w) {
    workers.emplace_back([&list, w] {
      for (int i = 0; i < 200; ++i) {
        std::string id = std::to_string(w * 1000 + i);
        list.append({"名称" + id, "9.9", "http://a/" + id, id});
      }
    });
  }
  for (auto& t : workers) t.join();
  // Appends from other threads reach the model only later, so the count is polled: 1 initial row
  // plus 5 workers times 200 rows gives 1001.
  ASSERT_TRUE(test::wait_until([&] { return model.rowCount() == 1001; }));
  EXPECT_EQ(mirror(model), list.rows());

  // UI-thread changes show at once: a removal in the middle, a selection, a clear.
  list.remove_row(3);
  EXPECT_EQ(mirror(model), list.rows());
  QSignalSpy selection(&model, &ItemListModel::list_selection_changed);
  list.select_row(5);
  EXPECT_GE(selection.count(), 1);
  // A delete from another thread also shows only later: 1001 minus the row removed at 3 minus the
  // selected row gives 999.
  std::thread([&list] { list.delete_selected(); }).join();
  ASSERT_TRUE(test::wait_until([&] { return model.rowCount() == 999; }));
  EXPECT_EQ(mirror(model), list.rows());
  list.clear();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
}  // namespace kestrova::gui
