#pragma once
// The 采集 page: the address row, the Item list with its buttons and menu, the save path and run
// buttons, and the Operation log under its tab "操作记录".
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "itemlist/address_mode.h"
#include "win32/monitor_list_view.h"
#include "win32/ui_kit.h"
#include "window_logic/monitor_rows.h"

namespace kestrova::win32 {

class CollectPage {
 public:
  CollectPage(HWND parent, const Fonts& fonts);
  ~CollectPage();

  HWND page = nullptr;
  HWND address_caption = nullptr;  // 透明标签1
  HWND address_box = nullptr;      // 编辑框1
  HWND add_button = nullptr;       // 添加到列表
  HWND list_view = nullptr;        // 超级列表框1
  HWND count_caption = nullptr;    // 透明标签2 宝贝数：
  HWND count_label = nullptr;      // 透明标签4
  HWND delete_button = nullptr;    // 按钮6
  HWND clear_button = nullptr;     // 按钮7
  HWND import_button = nullptr;    // 添加到列表1
  HWND export_button = nullptr;    // 按钮8
  HWND save_caption = nullptr;
  HWND save_path_box = nullptr;  // 编辑框3
  HWND change_button = nullptr;  // 添加到列表2
  HWND start_button = nullptr;   // 开始 生成数据包
  HWND pause_button = nullptr;   // 暂停按钮
  HWND stop_button = nullptr;    // 停止按钮
  HWND log_tabs = nullptr;
  HWND log = nullptr;  // 编辑框2
  // The 货源监控 tab: its buttons (in the order of kMonitorCommands), note and list.
  std::vector<HWND> monitor_buttons;
  HWND monitor_note = nullptr;
  HWND monitor_view = nullptr;
  std::unique_ptr<MonitorListView> monitor_list;
  HMENU list_menu = nullptr;  // 列表菜单

  void layout(const RECT& area);
  void apply_fonts();
  // The mode's prompt, drawn by the box while it is empty (never its text).
  void set_address_prompt(AddressMode mode);
  void append_log(const std::string& text);
  // Pops up the list menu at `screen` (keyboard: under the current row).
  void show_list_menu(POINT screen);
  void show_monitor_rows(const std::vector<window_logic::MonitorRow>& rows);
  // The tabs' and the 货源监控 list's WM_NOTIFY; true when handled. `monitor_chosen` is set when
  // the user brought the 货源监控 tab to the front.
  bool handle_notify(const NMHDR& header, LRESULT& result, bool& monitor_chosen);
  // Shows the content of tab `index` of kCollectTabs and hides the others'.
  void show_tab(int index);

 private:
  // The windows that make tab `index`'s content.
  std::vector<HWND> tab_content(int index) const;
  const Fonts& fonts_;
};

}  // namespace kestrova::win32
