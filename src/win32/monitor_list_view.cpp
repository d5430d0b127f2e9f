/*
 * MonitorListView serves a copy of the controller's monitor rows to a list view that holds no data
 * of its own. show replaces the copy and sets the item count, after which the view asks for each
 * cell through LVN_GETDISPINFOW. NM_CUSTOMDRAW colours the Changed and Gone rows. The parent must
 * pass its WM_NOTIFY messages to handle_notify for cells and colours to appear.
 */
#include "win32/monitor_list_view.h"

#include <commctrl.h>

#include "win32/item_list_view.h"
#include "win32/wide.h"
#include "window_logic/window_layout.h"

namespace kestrova::win32 {

using window_logic::kMonitorColumns;
using window_logic::MonitorState;

MonitorListView::MonitorListView(HWND list_view) : view_(list_view) {
  std::vector<const char*> headers;
  // The view gets one report column per kMonitorColumns entry, in the same order.
  for (const window_logic::MonitorColumn& c : kMonitorColumns) headers.push_back(c.header);
  add_report_columns(view_, headers);
}

void MonitorListView::show(const std::vector<window_logic::MonitorRow>& rows) {
  rows_ = rows;
  ListView_SetItemCountEx(view_, static_cast<int>(rows_.size()), 0);
  // The whole view is repainted, since rows can change in place while their count stays the same.
  InvalidateRect(view_, nullptr, TRUE);
}

void MonitorListView::fit_columns() { fit_columns_to(view_, window_logic::monitor_column_widths); }

bool MonitorListView::handle_notify(const NMHDR& header, LRESULT& result) {
  if (header.hwndFrom != view_) return false;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
      LVITEMW& item = info.item;
      // Requests for a row or column outside the copy leave the text untouched but still count as
      // handled.
      if ((item.mask & LVIF_TEXT) && item.iItem >= 0 && item.iItem < static_cast<int>(rows_.size()) &&
          item.iSubItem >= 0 && item.iSubItem < static_cast<int>(kMonitorColumns.size())) {
        // The column's member pointer picks that column's string out of the row; the widened text
        // is copied into the view's buffer, truncated to cchTextMax.
        cell_ = widen(rows_[static_cast<size_t>(item.iItem)].*
                      kMonitorColumns[static_cast<size_t>(item.iSubItem)].field);
        lstrcpynW(item.pszText, cell_.c_str(), item.cchTextMax);
      }
      result = 0;
      return true;
    }
    case NM_CUSTOMDRAW: {
      auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(const_cast<NMHDR&>(header));
      if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
        // Asking for item notices makes the view send CDDS_ITEMPREPAINT for every row.
        result = CDRF_NOTIFYITEMDRAW;
        return true;
      }
      if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const size_t row = static_cast<size_t>(draw.nmcd.dwItemSpec);
        // Changed: a warm yellow to act on; gone: a grey that says it is over.
        if (row < rows_.size() && rows_[row].state == MonitorState::Changed) {
          draw.clrTextBk = RGB(255, 236, 179);
          draw.clrText = RGB(160, 64, 0);
        } else if (row < rows_.size() && rows_[row].state == MonitorState::Gone) {
          draw.clrTextBk = RGB(224, 224, 224);
          draw.clrText = RGB(110, 110, 110);
        }
        // CDRF_NEWFONT makes the view use the colours set above; other rows keep their defaults.
        result = CDRF_NEWFONT;
        return true;
      }
      result = CDRF_DODEFAULT;
      return true;
    }
  }
  return false;
}

}  // namespace kestrova::win32
