/*
 * Tests the item list on its own: reads and out-of-range reads, duplicate and copied-row filtering
 * with their counters, selection and current-row tracking through removals, the commands that
 * refresh the count label, and concurrent appends. MirrorListener is the shared check. It rebuilds
 * a copy of the list from the append and removal notices alone, so a test can compare that copy
 * with rows() and count notices that name impossible positions.
 */
#include "itemlist/item_list.h"

#include <gtest/gtest.h>

#include <thread>

#include "item_row_print.h"
#include "itemlist/list_commands.h"
#include "support/recording_shell.h"

namespace kestrova {
namespace {

// Builds a row with a fixed price and an address derived from the id, so rows differ only in name
// and id.
ItemRow row(const std::string& name, const std::string& id = "1") {
  return ItemRow{name, "9.50", "http://x/" + id, id};
}

// Replays the notifications onto its own copy of the list; any notice that arrives out of order or
// names the wrong rows makes the copy differ from the list.
class MirrorListener : public ItemListListener {
 public:
  explicit MirrorListener(ItemList& list) : list_(list) {}
  void rows_appended(int first, int count) override {
    // An append must begin exactly at the copy's current end. The new rows are read back from the
    // list, so a notice sent before its rows are stored would copy default rows.
    if (first != static_cast<int>(mirror.size())) ++faults;
    for (int i = first; i < first + count; ++i) mirror.push_back(list_.row(i));
  }
  void rows_removed(int first, int count) override {
    // A removal reaching outside the copy is counted as a fault and not applied.
    if (first < 0 || first + count > static_cast<int>(mirror.size())) {
      ++faults;
      return;
    }
    mirror.erase(mirror.begin() + first, mirror.begin() + first + count);
  }
  // A reset replaces the whole copy with the list's current rows.
  void list_reset() override { mirror = list_.rows(); }
  void selection_changed() override { ++selection_notices; }

  std::vector<ItemRow> mirror;
  int faults = 0;
  int selection_notices = 0;

 private:
  ItemList& list_;
};

TEST(ItemList, RowsAndOutOfRangeReads) {
  ItemList list;
  list.append(ItemRow{"名称", "1.00", "http://a", "11"});
  list.append_rows({row("b", "22"), row("c", "33")});
  EXPECT_EQ(list.row_count(), 3);
  const ItemRow first = list.row(0);
  EXPECT_EQ(first.name, "名称");
  EXPECT_EQ(first.price, "1.00");
  EXPECT_EQ(first.address, "http://a");
  EXPECT_EQ(first.id, "11");
  EXPECT_EQ(list.row(2).id, "33");
  // Reads below 0 or past the end give a default row instead of failing, and removing a row that
  // is not there changes nothing.
  for (int r : {-1, 3, 7}) EXPECT_EQ(list.row(r), ItemRow{}) << r;
  list.remove_row(5);  // ignored
  EXPECT_EQ(list.row_count(), 3);
}

TEST(ItemList, SkippingDuplicatesLeavesOutKnownIdsAndCountsThem) {
  ItemList list;
  MirrorListener mirror(list);
  list.add_listener(&mirror);
  // With skipping off, both rows with id 1 go in.
  list.append_rows({row("a", "1"), row("a again", "1")});  // off: every row is an item
  list.set_skip_duplicates(true);
  // The known 1 and the second 2 are skipped, while both empty ids go in, so an empty id never
  // counts as a duplicate. The repeated c and the final b bring the skips to 4.
  list.append_rows({row("b", "2"), row("a", "1"), row("b", "2"), row("no id", ""), row("no id", "")});
  list.append(row("c", "3"));
  list.append(row("c", "3"));
  list.append_rows({row("b", "2")});  // all known: no notice
  EXPECT_EQ(list.duplicates_skipped(), 4);
  std::vector<std::string> ids;
  for (const ItemRow& r : list.rows()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "1", "2", "", "", "3"}));
  EXPECT_EQ(mirror.mirror, list.rows());
  EXPECT_EQ(mirror.faults, 0);
  list.remove_listener(&mirror);
}

TEST(ItemList, CopiedRowsAreCountedOrLeftOutAfterTheDuplicates) {
  std::vector<std::vector<std::string>> asked;
  // Records each batch of ids the list asks about and reports 1 and 9 as already copied.
  const auto copied = [&asked](const std::vector<std::string>& ids) {
    asked.push_back(ids);
    std::vector<std::string> known;
    for (const std::string& id : ids)
      if (id == "1" || id == "9") known.push_back(id);
    return known;
  };
  ItemList list;
  // With false, copied rows are only counted, so all three rows go in and copied_seen becomes 1.
  list.set_copied_lookup(copied, false);
  list.append_rows({row("a", "1"), row("b", "2"), row("no id", "")});
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"1", "2"}}));  // rows without an ID are not asked
  EXPECT_EQ(list.copied_seen(), 1);
  EXPECT_EQ(list.row_count(), 3);

  // Skipping both: a duplicate counts as a duplicate only, the copied rows are left out.
  list.set_skip_duplicates(true);
  list.set_copied_lookup(copied, true);
  // The duplicate 1 counts only as a duplicate, the copied 9 is left out, and 3 goes in.
  // copied_seen stays 1, since neither row that was left out adds to it.
  list.append_rows({row("a", "1"), row("z", "9"), row("c", "3")});
  EXPECT_EQ(list.duplicates_skipped(), 1);
  EXPECT_EQ(list.copied_skipped(), 1);
  EXPECT_EQ(list.copied_seen(), 1);
  std::vector<std::string> ids;
  for (const ItemRow& r : list.rows()) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "", "3"}));
}

TEST(ItemList, DeleteSelectedRemovesTheSelectedRowsEvenWhenNamesRepeat) {
  ItemList list;
  MirrorListener mirror(list);
  list.add_listener(&mirror);
  // Rows 1 and 3 share a name (letter case aside): deleting row 3 must not take row 1.
  list.append_rows(
      {row("a", "0"), row("Same", "1"), row("b", "2"), row("same", "3"), row("c", "4"), row("d", "5")});
  // The selection is given out of order and comes back sorted.
  list.set_selected_rows({3, 4, 0});
  list.set_current_row(5);
  EXPECT_EQ(list.selected_rows(), (std::vector<int>{0, 3, 4}));
  list.delete_selected();
  std::vector<std::string> ids;
  for (const ItemRow& r : list.rows()) ids.push_back(r.id);
  // Rows 0, 3 and 4 are removed by position. Row 1, whose name differs from row 3 only in letter
  // case, stays.
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "5"}));
  EXPECT_TRUE(list.selected_rows().empty());
  // The current row was 5; the three removed rows above it move it down to 2.
  EXPECT_EQ(list.current_row(), 2);  // followed its row
  EXPECT_EQ(mirror.mirror, list.rows());
  EXPECT_EQ(mirror.faults, 0);
  list.remove_listener(&mirror);
}

TEST(ItemList, RemoveRowKeepsSelectionAndCurrentRowOnTheirRows) {
  ItemList list;
  list.append_rows({row("a", "0"), row("b", "1"), row("c", "2"), row("d", "3")});
  // Selecting row 9, past the end, is ignored.
  list.select_row(1);
  list.select_row(3);
  list.select_row(9);  // ignored
  list.set_current_row(2);
  // Removing row 0 shifts the selection from 1 and 3 to 0 and 2, and the current row from 2 to 1.
  list.remove_row(0);
  EXPECT_EQ(list.selected_rows(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.current_row(), 1);
  list.remove_row(1);  // the current row itself
  EXPECT_EQ(list.current_row(), -1);
  // replace_all also clears the selection.
  list.replace_all({row("x")});
  EXPECT_TRUE(list.selected_rows().empty());
}

TEST(ItemList, CommandsRefreshTheCountLabel) {
  ItemList list;
  test::RecordingShell shell;
  list.append_rows({row("a"), row("b"), row("c")});
  // Each command sets the label even when nothing changes: 3 after the empty delete, 2 after
  // deleting one row, and 0 after clearing.
  delete_selected_rows(list, shell);  // nothing selected: nothing goes, the label is set again
  list.select_row(1);
  delete_selected_rows(list, shell);
  clear_list(list, shell);
  EXPECT_EQ(shell.labels(), (std::vector<int>{3, 2, 0}));
  EXPECT_EQ(list.row_count(), 0);
}

TEST(ItemList, ConcurrentAppendsArriveWholeAndNotifiedInOrder) {
  ItemList list;
  MirrorListener mirror(list);
  list.add_listener(&mirror);
  constexpr int kThreads = 4, kPerThread = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string id = std::to_string(t) + "-" + std::to_string(i);
        // Every third step appends two identical rows in one call, so single and batch appends
        // race with each other and with the reader.
        if (i % 3 == 0) {
          list.append_rows(
              {ItemRow{"n" + id, "p" + id, "a" + id, id}, ItemRow{"n" + id, "p" + id, "a" + id, id}});
        } else {
          list.append(ItemRow{"n" + id, "p" + id, "a" + id, id});
        }
      }
    });
  }
  // A reader meanwhile: every row it sees is whole.
  for (int k = 0; k < 200; ++k) {
    for (const ItemRow& r : list.rows()) {
      ASSERT_EQ(r.name, "n" + r.id);
      ASSERT_EQ(r.address, "a" + r.id);
    }
  }
  for (auto& t : threads) t.join();
  // Each thread adds 300 steps of one row plus one extra row for each of its 100 batch steps: 4 *
  // (300 + 100) = 1600.
  EXPECT_EQ(list.row_count(), kThreads * (kPerThread + kPerThread / 3));
  // No fault and an equal copy show that the notices arrived in the same order the rows were
  // stored.
  EXPECT_EQ(mirror.faults, 0);
  EXPECT_EQ(mirror.mirror, list.rows());
  list.remove_listener(&mirror);
}

}  // namespace
}  // namespace kestrova
