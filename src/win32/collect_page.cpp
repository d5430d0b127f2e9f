/*
 * Builds the 采集 page's child windows, sizes them for the DPI held in `fonts_`, and switches what
 * is shown under the log's tab control. The constructor creates every control in tab order, plus
 * the list popup menu that the destructor frees. `layout` places four bands from top to bottom:
 * the address row, the list with its side panel, the save and run row, and the tab area. It needs
 * `monitor_list`, which the constructor sets. The Log and 货源监控 tabs share one area: `show_tab`
 * hides the other tab's windows and raises the chosen tab's, and `handle_notify` calls it when the
 * selection changes.
 */
#include "win32/collect_page.h"

#include <commctrl.h>

#include "itemlist/address_prompt.h"
#include "win32/command_controls.h"
#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"

namespace kestrova::win32 {
namespace {

namespace text = window_logic::text;

// A one-line static caption: SS_CENTERIMAGE centres the text vertically in its row, and
// SS_NOPREFIX shows an `&` as itself.
HWND label(HWND parent, const char* caption, int id) {
  return make_child(parent, L"Static", caption, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, id);
}

// A negative width or height, as on a window too small for the fixed parts, becomes 0. The z-order
// and focus are left alone.
void place(HWND window, int x, int y, int w, int h) {
  SetWindowPos(window, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// `fonts_` is a reference, so the Fonts passed in must outlive the page.
CollectPage::CollectPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kCollectPage);
  // Created in tab order.
  address_caption = label(page, text::kFirstAddressCaption, ids::kAddressCaption);
  address_box =
      make_child(page, L"Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, ids::kAddressBox, WS_EX_CLIENTEDGE);
  add_button = command_button(page, ids::kAddButton);
  list_view = make_child(page, WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                         ids::kListView, WS_EX_CLIENTEDGE);
  count_caption = label(page, text::kCountCaption, ids::kCountCaption);
  count_label = label(page, "0", ids::kCountLabel);
  delete_button = command_button(page, ids::kDeleteButton);
  clear_button = command_button(page, ids::kClearButton);
  import_button = command_button(page, ids::kImportButton);
  export_button = command_button(page, ids::kExportButton);
  save_caption = label(page, text::kSaveCaption, ids::kSaveCaption);
  save_path_box =
      make_child(page, L"Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, ids::kSavePathBox, WS_EX_CLIENTEDGE);
  change_button = command_button(page, ids::kChangeButton);
  start_button = command_button(page, ids::kStartButton);
  pause_button = command_button(page, ids::kPauseButton);
  stop_button = command_button(page, ids::kStopButton);
  log = make_child(page, L"Edit", "", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                   ids::kLog, WS_EX_CLIENTEDGE);
  SendMessageW(log, EM_SETLIMITTEXT, 0, 0);  // the log only grows: no limit but memory
  // The buttons are created and laid out in the order of this array.
  constexpr int kMonitorButtonIds[] = {ids::kCheckButton, ids::kAddChangedButton, ids::kExportReportButton};
  for (int id : kMonitorButtonIds) monitor_buttons.push_back(command_button(page, id));
  monitor_note = label(page, text::kMonitorNote, ids::kMonitorNote);
  monitor_view =
      make_child(page, WC_LISTVIEWW, "", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                 ids::kMonitorList, WS_EX_CLIENTEDGE);
  // `layout`, `show_monitor_rows` and `handle_notify` all reach the 货源监控 list through this
  // wrapper.
  monitor_list = std::make_unique<MonitorListView>(monitor_view);
  // Made last, so it lies under the log and out of the tab order.
  log_tabs = make_child(page, WC_TABCONTROLW, "", WS_CLIPSIBLINGS, ids::kLogTabs);
  // Each tab is appended at the end, so a tab's index equals its index in kCollectTabs.
  // `tab_content` and `handle_notify` rely on this.
  for (const text::CollectTabText& tab : text::kCollectTabs) {
    // The wide caption must stay alive while TabCtrl_InsertItem runs, because `pszText` points
    // into it.
    std::wstring caption = widen(tab.caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = caption.data();
    TabCtrl_InsertItem(log_tabs, TabCtrl_GetItemCount(log_tabs), &item);
  }
  // Shows the first tab's content and hides the rest, so the page opens on the first entry of
  // kCollectTabs.
  show_tab(0);

  // The page owns this menu. Its commands go to the page's parent (see `show_list_menu`).
  list_menu = CreatePopupMenu();
  append_command_entries(list_menu, window_logic::list_menu());
}

CollectPage::~CollectPage() { DestroyMenu(list_menu); }

// The bold font is set after the whole tree gets the normal one; in the other order it would be
// overwritten.
void CollectPage::apply_fonts() {
  set_font_on_tree(page, fonts_.normal);
  for (HWND bold : {count_label, start_button})
    SendMessageW(bold, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.bold), TRUE);
}

// `s` scales a design size in pixels by the DPI. In the sums below, the numbers assume s(px) == px
// and an area of 700x600.
void CollectPage::layout(const RECT& area) {
  const int d = fonts_.dpi;
  auto s = [d](int px) { return scale(px, d); };
  const int w = area.right - area.left;
  const int h = area.bottom - area.top;
  const int m = s(6);
  const int row = s(26);
  int y = m;
  // Address row.
  const int caption_w = s(72);
  const int add_w = s(96);
  place(address_caption, m, y, caption_w, row);
  // The box fills the space between the caption and the add button, less a 6 gap; for w=700 that
  // is 700-12-72-96-6 = 514. The y+1 offset and height row-2 keep it one pixel inside the row.
  place(address_box, m + caption_w, y + s(1), w - 2 * m - caption_w - add_w - s(6), row - s(2));
  place(add_button, w - m - add_w, y, add_w, row);
  y += row + s(5);

  // The list and the log share what the rows leave: five parts to four.
  const int rest = h - y - (row + s(5)) - s(5) - m;
  // `rest` also takes off the save row (row+5), the gap under the log and the bottom margin. With
  // h=600, y is 37 and rest = 600-37-31-5-6 = 521, so list_h = 2605/9 = 289 and log_h = 232.
  const int list_h = rest * 5 / 9;
  const int log_h = rest - list_h;
  const int panel_w = s(96);
  place(list_view, m, y, w - 2 * m - panel_w - s(4), list_h);
  // The side panel's content starts 4 inside the 96-wide panel, so it is 92 wide.
  const int px = w - m - panel_w + s(4);
  const int pw = panel_w - s(4);
  place(count_caption, px, y, s(56), s(22));
  place(count_label, px + s(56), y, pw - s(56), s(22));
  // The buttons start under the count row (22 high plus a 6 gap) and stack one row plus 6 apart.
  int by = y + s(28);
  for (HWND b : {delete_button, clear_button, import_button, export_button}) {
    place(b, px, by, pw, row);
    by += row + s(6);
  }
  y += list_h + s(5);

  // Save path and run buttons.
  const int save_caption_w = s(72);
  const int change_w = s(56);
  const int start_w = s(96);
  const int small_w = s(64);
  const int right = w - m;
  // The run buttons are placed right to left from the right margin, 6 apart: stop, then pause,
  // then start.
  place(stop_button, right - small_w, y, small_w, row);
  place(pause_button, right - 2 * small_w - s(6), y, small_w, row);
  place(start_button, right - 2 * small_w - start_w - s(12), y, start_w, row);
  // The save path box ends 6 before the change button, which ends 10 left of start. For w=700:
  // start at 458, box_right 448, change at 392, path box from 78 and 308 wide.
  const int box_right = right - 2 * small_w - start_w - s(12) - s(10);
  place(change_button, box_right - change_w, y, change_w, row);
  place(save_caption, m, y, save_caption_w, row);
  place(save_path_box, m + save_caption_w, y + s(1), box_right - change_w - s(6) - m - save_caption_w,
        row - s(2));
  y += row + s(5);

  // The log under its tab.
  place(log_tabs, m, y, w - 2 * m, log_h);
  // The tab control's own size, taken from the origin. TabCtrl_AdjustRect with FALSE shrinks it to
  // the display area under the captions, and adding m and y turns it into page coordinates.
  RECT inside{0, 0, w - 2 * m, log_h};
  TabCtrl_AdjustRect(log_tabs, FALSE, &inside);
  const int cx = m + inside.left, cy = y + inside.top;
  const int cw = inside.right - inside.left, ch = inside.bottom - inside.top;
  place(log, cx, cy, cw, ch);
  // 货源监控: the buttons and the note in a row, the list under them.
  const int button_w = s(80);
  int bx = cx + s(4);
  for (HWND b : monitor_buttons) {
    place(b, bx, cy + s(4), button_w, row);
    bx += button_w + s(6);
  }
  place(monitor_note, bx + s(4), cy + s(4), cx + cw - bx - s(8), row);
  // The monitor list sits 4 below the button row and reaches to 4 above the bottom of the display
  // area.
  const int list_y = cy + s(4) + row + s(4);
  place(monitor_view, cx + s(4), list_y, cw - s(8), cy + ch - list_y - s(4));
  // Runs after monitor_view has its new size.
  monitor_list->fit_columns();
}

// An index outside kCollectTabs gives no windows, so `show_tab` with such an index (for example -1
// from TabCtrl_GetCurSel) hides every tab's content.
std::vector<HWND> CollectPage::tab_content(int index) const {
  if (index < 0 || index >= static_cast<int>(std::size(text::kCollectTabs))) return {};
  switch (text::kCollectTabs[index].tab) {
    case text::CollectTab::Log:
      return {log};
    case text::CollectTab::Monitor: {
      std::vector<HWND> content = monitor_buttons;
      content.push_back(monitor_note);
      content.push_back(monitor_view);
      return content;
    }
  }
  // Reached only by a CollectTab value that the switch does not list.
  return {};
}

// Every tab but `index` is hidden before the chosen tab's windows are shown.
void CollectPage::show_tab(int index) {
  for (int i = 0; i < static_cast<int>(std::size(text::kCollectTabs)); ++i)
    if (i != index)
      for (HWND w : tab_content(i)) ShowWindow(w, SW_HIDE);
  for (HWND w : tab_content(index)) {
    ShowWindow(w, SW_SHOW);
    // Above the tab control, which lies under its content.
    SetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void CollectPage::show_monitor_rows(const std::vector<window_logic::MonitorRow>& rows) {
  monitor_list->show(rows);
}

bool CollectPage::handle_notify(const NMHDR& header, LRESULT& result, bool& monitor_chosen) {
  if (header.hwndFrom == log_tabs && header.code == TCN_SELCHANGE) {
    const int index = TabCtrl_GetCurSel(log_tabs);
    show_tab(index);
    // Set only here, on a selection change. On every other path the caller's value is left
    // untouched.
    monitor_chosen = index >= 0 && index < static_cast<int>(std::size(text::kCollectTabs)) &&
                     text::kCollectTabs[index].tab == text::CollectTab::Monitor;
    result = 0;
    return true;
  }
  // Any other notification goes to the monitor list, whose answer is returned.
  return monitor_list->handle_notify(header, result);
}

void CollectPage::set_address_prompt(AddressMode mode) {
  // With wParam TRUE the prompt stays visible while the box has focus. The temporary wide string
  // lives until the end of this statement, so the pointer stays valid for the synchronous call.
  SendMessageW(address_box, EM_SETCUEBANNER, TRUE,
               reinterpret_cast<LPARAM>(widen(address_prompt(mode)).c_str()));
  // The edit control draws its prompt only when it repaints: an empty box would keep the old one.
  InvalidateRect(address_box, nullptr, TRUE);
}

// No line break is added, so callers put their own in `text`.
void CollectPage::append_log(const std::string& text) {
  const std::wstring w = widen(text);
  const int end = GetWindowTextLengthW(log);
  // An empty selection at the end of the text makes EM_REPLACESEL append there. FALSE keeps the
  // insert out of the undo buffer.
  SendMessageW(log, EM_SETSEL, end, end);
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(w.c_str()));
  // The last line at the bottom of the pane (a caret scrolled into view may leave it on top alone).
  SendMessageW(log, WM_VSCROLL, SB_BOTTOM, 0);
}

void CollectPage::show_list_menu(POINT screen) {
  // Without TPM_RETURNCMD the chosen entry arrives as WM_COMMAND at the page's parent, not at the
  // page.
  TrackPopupMenu(list_menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                 GetParent(page), nullptr);
}

}  // namespace kestrova::win32
