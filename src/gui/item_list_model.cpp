/*
 * Keeps a copy of the ItemList's rows and turns listener callbacks, which may arrive on any
 * thread, into sync() runs on the model's own thread. sync() compares the fresh rows with that
 * copy and announces the narrowest change it recognises: rows added at the end, one contiguous
 * block removed, or else a full reset. Selection callbacks become the list_selection_changed
 * signal, which every sync also emits. Atomic pending flags fold a burst of calls from other
 * threads into a single queued call.
 */
#include "gui/item_list_model.h"

#include <QThread>
#include <algorithm>

#include "window_logic/list_columns.h"

namespace kestrova::gui {

// The mirror is filled before the model registers as a listener, so the first callback already has
// rows to compare against.
ItemListModel::ItemListModel(ItemList& list, QObject* parent) : QAbstractTableModel(parent), list_(&list) {
  mirror_ = list_->rows();
  list_->add_listener(this);
}

ItemListModel::~ItemListModel() { detach(); }

void ItemListModel::detach() {
  // Safe to call twice: the destructor calls it again after an explicit detach, and the listener
  // is removed only once.
  if (!attached_) return;
  attached_ = false;
  list_->remove_listener(this);
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(mirror_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(window_logic::kListColumns.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  // Reads only the mirror, never the live list, so a row index is always within the count the view
  // was told.
  if (!index.isValid() || index.row() >= static_cast<int>(mirror_.size())) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const auto field = window_logic::field_of_column(index.column());
  if (!field) return {};
  // field is a pointer to a member of ItemRow, chosen by column; a column without one gives an
  // empty cell.
  return QString::fromUtf8(mirror_[index.row()].*field);
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The vertical header shows 1-based row numbers.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= static_cast<int>(window_logic::kListColumns.size())) return {};
  return QString::fromUtf8(window_logic::kListColumns[static_cast<size_t>(section)].header);
}

void ItemListModel::sync() {
  std::vector<ItemRow> now = list_->rows();
  syncing_ = true;
  const size_t old_size = mirror_.size();
  size_t prefix = 0;
  while (prefix < old_size && prefix < now.size() && mirror_[prefix] == now[prefix]) ++prefix;
  if (prefix == old_size && prefix == now.size()) {
    // nothing changed
  } else if (prefix == old_size) {
    beginInsertRows({}, static_cast<int>(old_size), static_cast<int>(now.size()) - 1);
    mirror_ = std::move(now);
    endInsertRows();
  } else if (now.size() < old_size && std::equal(now.begin() + prefix, now.end(),
                                                 mirror_.begin() + prefix + (old_size - now.size()))) {
    const size_t removed = old_size - now.size();
    beginRemoveRows({}, static_cast<int>(prefix), static_cast<int>(prefix + removed) - 1);
    mirror_ = std::move(now);
    endRemoveRows();
  } else {
    // Anything else, such as an edited row or an insertion in the middle, falls back to a reset.
    beginResetModel();
    mirror_ = std::move(now);
    endResetModel();
  }
  syncing_ = false;
  // Emitted after every sync, even when nothing changed, so the view re-applies the list's
  // selection to the rows as they are now numbered.
  emit list_selection_changed();
}

bool ItemListModel::on_ui_thread() const { return QThread::currentThread() == thread(); }

void ItemListModel::schedule_sync() {
  if (on_ui_thread()) {
    sync();
    return;
  }
  // exchange returns the previous value, so only the first call of a burst queues work. The flag
  // is cleared before sync runs, so a change arriving during sync queues another.
  if (sync_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        sync_pending_ = false;
        sync();
      },
      Qt::QueuedConnection);
}

void ItemListModel::schedule_selection() {
  if (on_ui_thread()) {
    emit list_selection_changed();
    return;
  }
  if (selection_pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        selection_pending_ = false;
        emit list_selection_changed();
      },
      Qt::QueuedConnection);
}

// The ranges are not used; sync recomputes from the whole list.
void ItemListModel::rows_appended(int, int) { schedule_sync(); }
void ItemListModel::rows_removed(int, int) { schedule_sync(); }
void ItemListModel::list_reset() { schedule_sync(); }
void ItemListModel::selection_changed() { schedule_selection(); }

}  // namespace kestrova::gui
