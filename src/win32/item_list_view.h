#pragma once
// The list view "超级列表框1" over the core Item list: an owner-data report view that reads a
// mirror of the rows. The list changes on any thread; the mirror follows on the UI thread, and the
// selection is carried both ways.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "itemlist/item_list.h"

namespace kestrova::win32 {

class Win32Shell;

// A column width rule of window_layout.h: the list's width and a text measurer to the widths.
using ColumnRule = std::vector<int> (*)(int width, const std::function<int(const char*)>& text_width);
// Sets `view`'s column widths by `rule`, in its font, leaving room for the vertical scroll bar.
void fit_columns_to(HWND view, const ColumnRule& rule);
// Makes a report view of full-row selection with these columns.
void add_report_columns(HWND view, const std::vector<const char*>& headers);

class ItemListView : public ItemListListener {
 public:
  ItemListView(HWND list_view, ItemList& list, Win32Shell& shell);
  ~ItemListView() override;
  // Stops listening; the view keeps what it shows.
  void detach();

  // The columns fitted to the list's width in its font.
  void fit_columns();
  // The view's WM_NOTIFY (LVN_GETDISPINFO, selection changes); true when handled.
  bool handle_notify(const NMHDR& header, LRESULT& result);
  // Brings the view up to the list now (UI thread).
  void sync();

  void rows_appended(int first, int count) override;
  void rows_removed(int first, int count) override;
  void list_reset() override;
  void selection_changed() override;

 private:
  void schedule(std::atomic<bool>& pending, void (ItemListView::*apply)());
  void selection_to_view();
  void selection_to_list();
  std::vector<int> view_selection() const;

  HWND view_;
  ItemList* list_;
  Win32Shell& shell_;
  bool attached_ = true;
  std::vector<ItemRow> mirror_;
  std::wstring cell_;  // the text handed out by the last LVN_GETDISPINFO
  bool applying_selection_ = false;
  std::atomic<bool> sync_pending_{false};
  std::atomic<bool> selection_pending_{false};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kestrova::win32
