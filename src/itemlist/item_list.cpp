/*
 * Holds the Item list rows, a parallel vector of selection flags and a current row index, all
 * guarded by mutex_. Every change runs through change(), which holds change_order_ for the whole
 * change and mutex_ only while applying it. The change collects notices, then calls a snapshot of
 * the listeners after mutex_ is released, so listeners may call the read methods. Appends filter
 * rows by id against the list and against a copied-items catalogue lookup, which is asked before
 * the list is locked.
 */
#include "itemlist/item_list.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kestrova {
namespace {

struct Notice {
  enum Kind { Appended, Removed, Reset, Selection } kind;
  // first and count are used only by Appended and Removed notices.
  int first = 0;
  int count = 0;
};

using Notices = std::vector<Notice>;

// A negative index is rejected before the cast to size_t.
bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

}  // namespace

std::string item_row_key(const ItemRow& row) {
  std::string key = row.name;
  // Cells are joined by NUL separators, so names "ab"+"c" and "a"+"bc" give different keys.
  for (const std::string* cell : {&row.id, &row.price, &row.address}) key.append(1, '\0').append(*cell);
  return key;
}

// Multiset subtraction that keeps order: each taken row removes at most one equal row. Example:
// from A,A,B with taken A gives A,B.
std::vector<ItemRow> rows_without(std::vector<ItemRow> from, const std::vector<ItemRow>& taken) {
  if (taken.empty()) return from;
  std::unordered_map<std::string, int> due;
  for (const ItemRow& row : taken) ++due[item_row_key(row)];
  std::vector<ItemRow> left;
  left.reserve(from.size());
  for (ItemRow& row : from) {
    auto it = due.find(item_row_key(row));
    if (it != due.end() && it->second > 0) {
      --it->second;
    } else {
      left.push_back(std::move(row));
    }
  }
  return left;
}

template <typename Change>
void ItemList::change(Change&& apply) {
  // Held through delivery, so listeners receive changes in the order they were applied.
  std::lock_guard order(change_order_);
  Notices notices;
  std::vector<ItemListListener*> listeners;
  {
    std::lock_guard lock(mutex_);
    apply(notices);
    if (!notices.empty()) listeners = listeners_;
  }
  for (const Notice& n : notices) {
    for (ItemListListener* l : listeners) {
      switch (n.kind) {
        case Notice::Appended:
          l->rows_appended(n.first, n.count);
          break;
        case Notice::Removed:
          l->rows_removed(n.first, n.count);
          break;
        case Notice::Reset:
          l->list_reset();
          break;
        case Notice::Selection:
          l->selection_changed();
          break;
      }
    }
  }
}

std::vector<ItemRow> rows_with_new_ids(std::vector<ItemRow> rows, std::vector<std::string>& known,
                                       int& skipped) {
  // Rows with an empty id are always kept. Example: known {7} with row ids 7,8,8,"" keeps 8 and
  // "", adds 2 to skipped, and appends 8 to known.
  std::unordered_set<std::string> seen(known.begin(), known.end());
  std::vector<ItemRow> kept;
  for (ItemRow& row : rows) {
    if (!row.id.empty() && !seen.insert(row.id).second) {
      ++skipped;
      continue;
    }
    if (!row.id.empty()) known.push_back(row.id);
    kept.push_back(std::move(row));
  }
  return kept;
}

void ItemList::set_skip_duplicates(bool skip) {
  std::lock_guard lock(mutex_);
  skip_duplicates_ = skip;
}

int ItemList::duplicates_skipped() const {
  std::lock_guard lock(mutex_);
  return duplicates_skipped_;
}

void ItemList::append(ItemRow row) {
  std::vector<ItemRow> one;
  one.push_back(std::move(row));
  append_rows(std::move(one));
}

void ItemList::set_copied_lookup(CopiedLookup lookup, bool skip) {
  std::lock_guard lock(mutex_);
  copied_lookup_ = std::move(lookup);
  skip_copied_ = skip;
}

int ItemList::copied_seen() const {
  std::lock_guard lock(mutex_);
  return copied_seen_;
}

int ItemList::copied_skipped() const {
  std::lock_guard lock(mutex_);
  return copied_skipped_;
}

void ItemList::append_rows(std::vector<ItemRow> rows) { append_rows(std::move(rows), true); }

// Passes false, so no catalogue lookup runs and the copied counters stay as they are.
void ItemList::append_rows_again(std::vector<ItemRow> rows) { append_rows(std::move(rows), false); }

void ItemList::append_rows(std::vector<ItemRow> rows, bool ask_catalogue) {
  if (rows.empty()) return;
  CopiedLookup lookup;
  if (ask_catalogue) {
    std::lock_guard lock(mutex_);
    lookup = copied_lookup_;
  }
  // The catalogue may take a moment: asked before the list is held.
  std::set<std::string> copied;
  if (lookup) {
    std::vector<std::string> ids;
    for (const ItemRow& row : rows)
      if (!row.id.empty()) ids.push_back(row.id);
    // The lookup is called only with the non-empty ids of the batch.
    if (!ids.empty())
      for (std::string& id : lookup(ids)) copied.insert(std::move(id));
  }
  change([&](Notices& notices) {
    // The duplicate check runs under the lock against the ids already listed, so concurrent crawl
    // workers cannot both add the same id.
    if (skip_duplicates_) {
      std::vector<std::string> known;
      known.reserve(rows_.size());
      for (const ItemRow& row : rows_) known.push_back(row.id);
      rows = rows_with_new_ids(std::move(rows), known, duplicates_skipped_);
      if (rows.empty()) return;
    }
    if (!copied.empty()) {
      std::vector<ItemRow> kept;
      for (ItemRow& row : rows) {
        if (!row.id.empty() && copied.count(row.id)) {
          (skip_copied_ ? copied_skipped_ : copied_seen_) += 1;
          if (skip_copied_) continue;
        }
        kept.push_back(std::move(row));
      }
      rows = std::move(kept);
      if (rows.empty()) return;
    }
    int first = static_cast<int>(rows_.size());
    int count = static_cast<int>(rows.size());
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // selected_ stays the same length as rows_, and new rows start unselected.
    selected_.resize(rows_.size(), 0);
    notices.push_back({Notice::Appended, first, count});
  });
}

int ItemList::row_count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_.size());
}

ItemRow ItemList::row(int index) const {
  std::lock_guard lock(mutex_);
  // An out-of-range index gives a default-constructed row.
  if (!in_range(index, rows_.size())) return {};
  return rows_[static_cast<size_t>(index)];
}

std::vector<ItemRow> ItemList::rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void ItemList::remove_row(int index) {
  change([&](Notices& notices) {
    if (!in_range(index, rows_.size())) return;
    size_t i = static_cast<size_t>(index);
    // A Selection notice follows when the removed row was selected or was the current row; a later
    // current row shifts down by one.
    bool selection_moved = selected_[i] != 0;
    rows_.erase(rows_.begin() + index);
    selected_.erase(selected_.begin() + index);
    if (current_ == index) {
      current_ = -1;
      selection_moved = true;
    } else if (current_ > index) {
      --current_;
    }
    notices.push_back({Notice::Removed, index, 1});
    if (selection_moved) notices.push_back({Notice::Selection});
  });
}

// Sends a Reset notice even when the list was already empty.
void ItemList::clear() { replace_all({}); }

void ItemList::replace_all(std::vector<ItemRow> rows) {
  change([&](Notices& notices) {
    rows_ = std::move(rows);
    // Selection and current row are cleared without a separate Selection notice, because Reset
    // covers them.
    selected_.assign(rows_.size(), 0);
    current_ = -1;
    notices.push_back({Notice::Reset});
  });
}

void ItemList::select_row(int index) {
  change([&](Notices& notices) {
    // Selecting a row that is already selected sends no notice.
    if (!in_range(index, rows_.size()) || selected_[static_cast<size_t>(index)]) return;
    selected_[static_cast<size_t>(index)] = 1;
    notices.push_back({Notice::Selection});
  });
}

void ItemList::set_selected_rows(std::vector<int> rows) {
  change([&](Notices& notices) {
    // Out-of-range indexes are ignored, and repeated ones collapse into a single flag.
    std::vector<char> next(rows_.size(), 0);
    for (int r : rows) {
      if (in_range(r, next.size())) next[static_cast<size_t>(r)] = 1;
    }
    if (next == selected_) return;
    selected_ = std::move(next);
    notices.push_back({Notice::Selection});
  });
}

std::vector<int> ItemList::selected_rows() const {
  std::lock_guard lock(mutex_);
  std::vector<int> out;
  for (size_t i = 0; i < selected_.size(); ++i) {
    if (selected_[i]) out.push_back(static_cast<int>(i));
  }
  return out;
}

void ItemList::set_current_row(int index) {
  change([&](Notices& notices) {
    // An out-of-range index means no current row, stored as -1.
    int next = in_range(index, rows_.size()) ? index : -1;
    if (next == current_) return;
    current_ = next;
    notices.push_back({Notice::Selection});
  });
}

int ItemList::current_row() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void ItemList::delete_selected() {
  change([&](Notices& notices) {
    // Remove from the bottom up, one notice per run of adjacent rows; each notice's indexes are
    // valid both before and after the removals that follow it.
    size_t end = selected_.size();
    bool any = false;
    while (end > 0) {
      if (!selected_[end - 1]) {
        --end;
        continue;
      }
      size_t first = end - 1;
      while (first > 0 && selected_[first - 1]) --first;
      int f = static_cast<int>(first);
      int n = static_cast<int>(end - first);
      rows_.erase(rows_.begin() + f, rows_.begin() + f + n);
      selected_.erase(selected_.begin() + f, selected_.begin() + f + n);
      // Example: rows 1, 2 and 5 of 6 selected, current 4. Removed(5,1) leaves current at 4, then
      // Removed(1,2) moves it to 2.
      if (current_ >= f + n) {
        current_ -= n;
      } else if (current_ >= f) {
        current_ = -1;
      }
      notices.push_back({Notice::Removed, f, n});
      any = true;
      end = first;
    }
    // One Selection notice after all the removals.
    if (any) notices.push_back({Notice::Selection});
  });
}

void ItemList::add_listener(ItemListListener* listener) {
  std::lock_guard order(change_order_);
  std::lock_guard lock(mutex_);
  // A null listener or one already registered is ignored.
  if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
  }
}

void ItemList::remove_listener(ItemListListener* listener) {
  // Waits for any delivery in progress, so after it returns the listener gets no further calls
  // from change().
  std::lock_guard order(change_order_);
  std::lock_guard lock(mutex_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace kestrova
