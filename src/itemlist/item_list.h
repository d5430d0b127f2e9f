#pragma once
// The Item list: the only store of collected items. Every operation takes one lock; appends are
// whole rows. A front end follows changes through ItemListListener (called with the lock released,
// on the thread that made the change). Changes and their notifications are delivered in one order:
// a listener may read the list or change it from the same thread, but must not wait for another
// thread that changes the list (post, never block).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

struct ItemRow {
  std::string name;     // 名称
  std::string price;    // 价格
  std::string address;  // 宝贝地址
  std::string id;       // ID
  bool operator==(const ItemRow&) const = default;
};

// One key a row, so equal rows can be counted off whatever their cells hold.
std::string item_row_key(const ItemRow& row);

// `from` without one equal row for each of `taken` (equal rows are one item each; a row `from`
// does not hold is ignored); the order of the rest is kept.
std::vector<ItemRow> rows_without(std::vector<ItemRow> from, const std::vector<ItemRow>& taken);

// `rows` without those whose ID is in `known` or comes earlier in `rows` (rows without an ID
// stay); each ID kept joins `known`, and `skipped` counts what was left out.
std::vector<ItemRow> rows_with_new_ids(std::vector<ItemRow> rows, std::vector<std::string>& known,
                                       int& skipped);

class ItemListListener {
 public:
  virtual ~ItemListListener() = default;
  virtual void rows_appended(int first, int count) = 0;
  virtual void rows_removed(int first, int count) = 0;  // rows first..first+count-1 are gone
  virtual void list_reset() = 0;                        // cleared or replaced wholesale
  virtual void selection_changed() = 0;
};

class ItemList {
 public:
  void append(ItemRow row);
  void append_rows(std::vector<ItemRow> rows);
  // Rows meant to be copied again (a check found them changed): the catalogue is not asked, so
  // skip_copied keeps none of them out; duplicates are still left out.
  void append_rows_again(std::vector<ItemRow> rows);
  // With it on, an append leaves out each row whose ID the list already holds; counted below.
  void set_skip_duplicates(bool skip);
  int duplicates_skipped() const;
  // Tells which of the given IDs were copied before (the catalogue); asked outside the list's
  // lock, from the thread that appends. With `skip` on, such rows are left out.
  using CopiedLookup = std::function<std::vector<std::string>(const std::vector<std::string>& ids)>;
  void set_copied_lookup(CopiedLookup lookup, bool skip);
  int copied_seen() const;     // appended rows that were copied before
  int copied_skipped() const;  // rows left out for that
  int row_count() const;
  ItemRow row(int index) const;       // an empty row outside the list
  std::vector<ItemRow> rows() const;  // a snapshot
  void remove_row(int index);
  void clear();
  void replace_all(std::vector<ItemRow> rows);

  // Selection (multiple) and the current row (one or none, -1).
  void select_row(int index);  // adds to the selection
  void set_selected_rows(std::vector<int> rows);
  std::vector<int> selected_rows() const;  // ascending
  void set_current_row(int index);
  int current_row() const;
  // Removes the selected rows themselves and clears the selection.
  void delete_selected();

  void add_listener(ItemListListener* listener);
  void remove_listener(ItemListListener* listener);

 private:
  template <typename Change>
  void change(Change&& apply);
  void append_rows(std::vector<ItemRow> rows, bool ask_catalogue);

  // Taken first by every change and held while listeners hear of it, so notifications arrive in
  // the order of the changes; recursive so a listener may change the list itself.
  std::recursive_mutex change_order_;
  mutable std::mutex mutex_;
  std::vector<ItemRow> rows_;
  std::vector<char> selected_;  // parallel to rows_
  int current_ = -1;
  bool skip_duplicates_ = false;
  int duplicates_skipped_ = 0;
  CopiedLookup copied_lookup_;
  bool skip_copied_ = false;
  int copied_seen_ = 0;
  int copied_skipped_ = 0;
  std::vector<ItemListListener*> listeners_;
};

}  // namespace kestrova
