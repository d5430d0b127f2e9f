#pragma once
// The 货源监控 tab's list: an owner-data report view over the rows the controller shows, changed
// and gone rows drawn in their colours.
#include <windows.h>

#include <string>
#include <vector>

#include "window_logic/monitor_rows.h"

namespace kestrova::win32 {

class MonitorListView {
 public:
  explicit MonitorListView(HWND list_view);
  void show(const std::vector<window_logic::MonitorRow>& rows);
  void fit_columns();
  // LVN_GETDISPINFO and NM_CUSTOMDRAW of the view; true when handled.
  bool handle_notify(const NMHDR& header, LRESULT& result);

 private:
  HWND view_;
  std::vector<window_logic::MonitorRow> rows_;
  std::wstring cell_;  // the text handed out by the last LVN_GETDISPINFO
};

}  // namespace kestrova::win32
