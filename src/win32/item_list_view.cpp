/*
 * Shows the ItemList in an owner-data list view. The view holds only a row count and asks for each
 * cell's text through LVN_GETDISPINFOW, which is answered from mirror_, a copy of the list's rows
 * taken on the UI thread. Listener calls may arrive on any thread. schedule queues at most one
 * pending sync and one pending selection update through the shell, and a shared alive_ flag makes
 * a queued task do nothing once the view is gone. Selection is carried both ways, and
 * applying_selection_ keeps writes in one direction from being copied back the other way.
 */
#include "win32/item_list_view.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "win32/ui_kit.h"
#include "win32/wide.h"
#include "win32/win32_shell.h"
#include "window_logic/list_columns.h"
#include "window_logic/window_layout.h"

namespace kestrova::win32 {

ItemListView::ItemListView(HWND list_view, ItemList& list, Win32Shell& shell)
    : view_(list_view), list_(&list), shell_(shell) {
  std::vector<const char*> headers;
  for (const window_logic::ListColumn& c : window_logic::kListColumns) headers.push_back(c.header);
  add_report_columns(view_, headers);
  // Listening starts before the first sync, so a change made while the rows are first copied still
  // schedules another sync.
  list_->add_listener(this);
  sync();
}

// alive_ is set false before detaching, so closures already queued by schedule skip their call on
// this destroyed object.
ItemListView::~ItemListView() {
  *alive_ = false;
  detach();
}

void ItemListView::detach() {
  if (!attached_) return;
  attached_ = false;
  list_->remove_listener(this);
}

void fit_columns_to(HWND view, const ColumnRule& rule) {
  RECT client;
  GetClientRect(view, &client);
  // Room for the vertical scroll bar even before the rows need it, so none appears across.
  int width = static_cast<int>(client.right);
  // Without WS_VSCROLL the bar is not yet shown, so its width is taken off now. For example, a
  // 600-pixel client area with a 17-pixel bar gives the rule 583.
  if (!(GetWindowLongW(view, GWL_STYLE) & WS_VSCROLL)) width -= GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = GetDC(view);
  // The view's own font is selected into the device context so measured header widths match what
  // is drawn. The old object is restored before the context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(view, WM_GETFONT, 0, 0)));
  const std::vector<int> widths = rule(width, [&](const char* text) {
    const std::wstring w = widen(text);
    SIZE size{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    return static_cast<int>(size.cx);
  });
  SelectObject(dc, old);
  ReleaseDC(view, dc);
  for (size_t i = 0; i < widths.size(); ++i) ListView_SetColumnWidth(view, static_cast<int>(i), widths[i]);
}

void add_report_columns(HWND view, const std::vector<const char*>& headers) {
  ListView_SetExtendedListViewStyle(view, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  for (int c = 0; c < static_cast<int>(headers.size()); ++c) {
    const std::wstring header = widen(headers[static_cast<size_t>(c)]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(header.c_str());
    // Every column starts 100 pixels wide; fit_columns_to sets the real widths afterwards.
    column.cx = 100;
    column.iSubItem = c;
    ListView_InsertColumn(view, c, &column);
  }
}

void ItemListView::fit_columns() { fit_columns_to(view_, window_logic::list_column_widths); }

void ItemListView::sync() {
  // The flag is cleared first, so a change that arrives while the rows are being copied schedules
  // another sync instead of being lost.
  sync_pending_ = false;
  mirror_ = list_->rows();
  // LVSICF_NOSCROLL keeps the scroll position when the count changes. The whole view is
  // invalidated because the text of any row may differ.
  ListView_SetItemCountEx(view_, static_cast<int>(mirror_.size()), LVSICF_NOSCROLL);
  InvalidateRect(view_, nullptr, FALSE);
  selection_to_view();
}

void ItemListView::schedule(std::atomic<bool>& pending, void (ItemListView::*apply)()) {
  // One hand-over at a time: a crawl appending thousands of rows needs one sync, not thousands.
  if (pending.exchange(true)) return;
  // The closure holds its own copy of the shared alive_ pointer, so it can still read the flag
  // after this object has been destroyed.
  shell_.enqueue([this, alive = alive_, apply] {
    if (*alive) (this->*apply)();
  });
}

void ItemListView::rows_appended(int, int) { schedule(sync_pending_, &ItemListView::sync); }
void ItemListView::rows_removed(int, int) { schedule(sync_pending_, &ItemListView::sync); }
void ItemListView::list_reset() { schedule(sync_pending_, &ItemListView::sync); }
void ItemListView::selection_changed() { schedule(selection_pending_, &ItemListView::selection_to_view); }

void ItemListView::selection_to_view() {
  selection_pending_ = false;
  if (applying_selection_) return;
  const int rows = static_cast<int>(mirror_.size());
  std::vector<int> wanted;
  for (int r : list_->selected_rows()) {
    // Rows at or past the mirror's size are dropped, because the view's item count is the mirror's
    // size and may lag behind the list.
    if (r < rows) wanted.push_back(r);
  }
  const int current = list_->current_row();
  // An echo of the user's own change leaves the view alone, so a Shift-click keeps its anchor.
  if (wanted == view_selection() && (current < 0 || current == ListView_GetNextItem(view_, -1, LVNI_FOCUSED)))
    return;
  // The flag makes the LVN_ITEMCHANGED notifications raised by the calls below return early from
  // selection_to_list, so they are not written back into the list.
  applying_selection_ = true;
  // Item index -1 clears selection and focus from every item before the wanted rows are set.
  ListView_SetItemState(view_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  for (int r : wanted) ListView_SetItemState(view_, r, LVIS_SELECTED, LVIS_SELECTED);
  if (current >= 0 && current < rows) ListView_SetItemState(view_, current, LVIS_FOCUSED, LVIS_FOCUSED);
  applying_selection_ = false;
}

std::vector<int> ItemListView::view_selection() const {
  std::vector<int> rows;
  // Starting from -1 and following LVNI_SELECTED visits the selected items in ascending index
  // order, until the call returns -1.
  for (int i = ListView_GetNextItem(view_, -1, LVNI_SELECTED); i >= 0;
       i = ListView_GetNextItem(view_, i, LVNI_SELECTED)) {
    rows.push_back(i);
  }
  return rows;
}

void ItemListView::selection_to_list() {
  if (applying_selection_) return;
  const std::vector<int> rows = view_selection();
  // This is -1 when no item has the focus.
  const int current = ListView_GetNextItem(view_, -1, LVNI_FOCUSED);
  // Both read before either is written: the list echoes each change back to the view.
  applying_selection_ = true;
  list_->set_selected_rows(rows);
  list_->set_current_row(current);
  applying_selection_ = false;
}

bool ItemListView::handle_notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != view_) return false;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // The header is the start of the NMLVDISPINFOW the view sent, so the cast reads its item.
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
      LVITEMW& item = info.item;
      if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && item.iItem < static_cast<int>(mirror_.size())) {
        // cell_ is a member so the text stays alive past this call. field_of_column picks the
        // ItemRow member for the column, and lstrcpynW cuts the text to cchTextMax. Out-of-range
        // rows leave the buffer untouched.
        cell_ = widen(mirror_[static_cast<size_t>(item.iItem)].*window_logic::field_of_column(item.iSubItem));
        lstrcpynW(item.pszText, cell_.c_str(), item.cchTextMax);
      }
      result = 0;
      return true;
    }
    case LVN_ITEMCHANGED:
    // An owner-data view reports a whole range changing at once, such as a Shift-click, through
    // LVN_ODSTATECHANGED rather than per-item notifications. Both cases therefore reread the
    // view's selection.
    case LVN_ODSTATECHANGED:
      selection_to_list();
      result = 0;
      return true;
  }
  return false;
}

}  // namespace kestrova::win32
