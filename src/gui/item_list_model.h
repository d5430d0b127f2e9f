#pragma once
// The list view's model over the core Item list. The list changes on any thread; the model keeps
// a mirror that it brings up to date on the UI thread, so the view never sees a count that its
// signals have not announced.
#include <QAbstractTableModel>
#include <atomic>
#include <vector>

#include "itemlist/item_list.h"

namespace kestrova::gui {

class ItemListModel : public QAbstractTableModel, public ItemListListener {
  Q_OBJECT
 public:
  explicit ItemListModel(ItemList& list, QObject* parent = nullptr);
  ~ItemListModel() override;
  // Stops listening; the mirror stays as it is.
  void detach();

  ItemList& list() const { return *list_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Brings the mirror up to the list now (UI thread).
  void sync();
  // True while sync() is announcing changes (the view's own selection signals are then echoes).
  bool syncing() const { return syncing_; }

  void rows_appended(int first, int count) override;
  void rows_removed(int first, int count) override;
  void list_reset() override;
  void selection_changed() override;

 signals:
  // The list's selection or current row may differ from the view's (UI thread).
  void list_selection_changed();

 private:
  void schedule_sync();
  void schedule_selection();
  bool on_ui_thread() const;

  ItemList* list_;
  bool attached_ = true;
  std::vector<ItemRow> mirror_;
  bool syncing_ = false;
  std::atomic<bool> sync_pending_{false};
  std::atomic<bool> selection_pending_{false};
};

}  // namespace kestrova::gui
