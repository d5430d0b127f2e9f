#include "win32/config_page.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"

namespace kestrova::win32 {
namespace {

HWND label(HWND parent, const char* caption) {
  return make_child(parent, L"Static", caption, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, -1);
}

HWND check_box(HWND parent, const char* caption, int id) {
  return make_child(parent, L"Button", caption, WS_TABSTOP | BS_AUTOCHECKBOX, id);
}

HWND radio(HWND parent, const char* caption, int id, bool first) {
  return make_child(parent, L"Button", caption, BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0), id);
}

void place(HWND window, int x, int y, int w, int h) {
  SetWindowPos(window, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void set_checked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace

ConfigPage::ConfigPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kSettingsPage);
  group = make_group(page, "宝贝采集设置");
  images_title = label(page, "描述图片");
  download_images = check_box(page, "下载描述图片", ids::kDownloadImages);
  taobao_only = check_box(page, "只下载淘宝空间图片", ids::kTaobaoOnly);
  taobao_hint = label(page, "（只有“下载描述图片”选择时才有效）");
  failure_caption = label(page, "描述图片下载失败处理方式：");
  failure_handling =
      make_child(page, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, ids::kFailureHandling);
  for (const char* item : {kFailureKeep, kFailureDelete, kFailureRetry}) {
    SendMessageW(failure_handling, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
  }
  failure_hint = label(page, "（建议选择带删除的选项）");
  parallel_caption = label(page, "图片同时下载数：");
  image_parallel = make_child(page, L"Edit", std::to_string(kDefaultImageParallel),
                              WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, ids::kImageParallel, WS_EX_CLIENTEDGE);
  parallel_spin =
      make_child(page, UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                 ids::kImageParallelSpin);
  SendMessageW(parallel_spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(image_parallel), 0);
  SendMessageW(parallel_spin, UDM_SETRANGE32, 1, kMaxImageParallel);
  SendMessageW(parallel_spin, UDM_SETPOS32, 0, kDefaultImageParallel);
  parallel_hint = label(page, "（每个宝贝的图片同时下载几张；1 为逐张下载）");
  links_title = label(page, "描述中的超链接");
  link_keep = radio(page, "不处理描述中的超链接", ids::kLinkKeep, true);
  link_remove = radio(page, "自动去除描述中超链接", ids::kLinkRemove, false);
  link_replace = radio(page, "将描述中超链接替换为：", ids::kLinkReplace, false);
  replacement_link = make_child(page, L"Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL,
                                ids::kReplacementLink, WS_EX_CLIENTEDGE);
  kind_title = label(page, "数据包类型");
  kind_business = radio(page, "生成阿里巴巴商机助理数据包", ids::kKindBusiness, true);
  kind_taobao = radio(page, "生成淘宝助理5.X数据", ids::kKindTaobao, false);
  // The pairs kept on this computer, used when the configuration address gives none.
  keys_title = label(page, "本机密钥");
  local_keys =
      make_child(page, L"ListBox", "",
                 WS_TABSTOP | WS_GROUP | WS_HSCROLL | LBS_NOTIFY | LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT,
                 ids::kLocalKeys, WS_EX_CLIENTEDGE);
  add_key_button = make_child(page, L"Button", "添加", WS_TABSTOP | BS_PUSHBUTTON, ids::kAddKey);
  remove_key_button = make_child(page, L"Button", "删除", WS_TABSTOP | BS_PUSHBUTTON, ids::kRemoveKey);
  note_group = make_group(page, "注意事项");
  note_text = make_child(page, L"Static",
                         "1. 生成阿里巴巴商机助理数据包时，建议不要下载描述图片。\r\n"
                         "2. 淘宝助理5.X数据包导入后，请补全宝贝属性、销售属性和运费设置后再上传。",
                         SS_LEFT | SS_NOPREFIX, -1);
  rules_button =
      make_child(page, L"Button", "导出规则…", WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, ids::kRulesButton);
  save_button = make_child(page, L"Button", "保存配置", WS_TABSTOP | BS_PUSHBUTTON, ids::kSaveSettings);
  for (HWND hint : {taobao_hint, failure_hint, parallel_hint}) mark_as_hint(hint);
}

void ConfigPage::apply_fonts() {
  set_font_on_tree(page, fonts_.normal);
  for (HWND title : {images_title, links_title, kind_title, keys_title}) {
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.bold), TRUE);
  }
}

void ConfigPage::layout(const RECT& area) {
  const int d = fonts_.dpi;
  auto s = [d](int px) { return scale(px, d); };
  const int w = area.right - area.left;
  const int x0 = s(10);
  const int gw = w - 2 * x0;
  const int line = s(24);
  const int gap = s(4);
  const int left = x0 + s(14);
  int y = s(8) + s(22);
  auto row = [&](std::initializer_list<std::pair<HWND, int>> items) {
    int x = left;
    for (auto [window, width] : items) {
      place(window, x, y, width, line);
      x += width + s(6);
    }
    y += line + gap;
  };
  row({{images_title, s(200)}});
  row({{download_images, s(200)}});
  row({{taobao_only, s(170)}, {taobao_hint, s(300)}});
  place(failure_caption, left, y, s(190), line);
  place(failure_handling, left + s(196), y, s(180), s(200));
  place(failure_hint, left + s(382), y, s(220), line);
  y += line + gap;
  place(parallel_caption, left, y, s(130), line);
  place(image_parallel, left + s(136), y + s(1), s(60), line - s(2));
  SendMessageW(parallel_spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(image_parallel), 0);
  place(parallel_hint, left + s(204), y, s(360), line);
  y += line + gap;
  row({{links_title, s(200)}});
  row({{link_keep, s(190)}, {link_remove, s(190)}});
  place(link_replace, left, y, s(190), line);
  place(replacement_link, left + s(196), y + s(1), gw - s(14) - s(196) - s(14), line - s(2));
  y += line + gap;
  row({{kind_title, s(200)}});
  row({{kind_business, s(220)}, {kind_taobao, s(200)}});
  place(keys_title, left, y, s(70), line);
  const int keys_w = gw - s(28) - s(76) - 2 * s(66);
  place(local_keys, left + s(76), y, keys_w, line + GetSystemMetrics(SM_CYHSCROLL));
  SendMessageW(local_keys, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(s(160)), 0);
  place(add_key_button, left + s(76) + keys_w + s(6), y, s(60), line);
  place(remove_key_button, left + s(76) + keys_w + s(66), y, s(60), line);
  y += line + GetSystemMetrics(SM_CYHSCROLL) + gap;
  // The buttons sit beside the notes, level with their bottom, so the page keeps its height.
  const int buttons_w = s(206);
  const int note_w = gw - s(28) - buttons_w - s(8);
  place(note_group, left, y, note_w, s(70));
  place(note_text, left + s(10), y + s(22), note_w - s(20), s(42));
  place(save_button, x0 + gw - s(14) - s(100), y + s(70) - s(28), s(100), s(28));
  place(rules_button, x0 + gw - s(14) - buttons_w, y + s(70) - s(28), s(100), s(28));
  y += s(70) + s(10);
  place(group, x0, s(8), gw, y - s(8));
}

SettingsPage ConfigPage::settings() const {
  SettingsPage p;
  p.download_description_images = checked(download_images);
  p.taobao_only = checked(taobao_only);
  p.taobao_only_enabled = IsWindowEnabled(taobao_only) != FALSE;
  const int chosen = static_cast<int>(SendMessageW(failure_handling, CB_GETCURSEL, 0, 0));
  p.failure_handling_text = chosen == CB_ERR ? std::string() : window_text(failure_handling);
  p.hyperlink_choice = checked(link_keep)      ? HyperlinkHandling::Leave
                       : checked(link_remove)  ? HyperlinkHandling::Remove
                       : checked(link_replace) ? HyperlinkHandling::Replace
                                               : HyperlinkHandling::Unset;
  p.replacement_link = window_text(replacement_link);
  p.business_assistant = checked(kind_business);
  BOOL failed = FALSE;
  const int parallel =
      static_cast<int>(SendMessageW(parallel_spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
  p.image_parallel = std::clamp(failed ? kDefaultImageParallel : parallel, 1, kMaxImageParallel);
  return p;
}

void ConfigPage::set_settings(const SettingsPage& p) {
  set_checked(download_images, p.download_description_images);
  set_checked(taobao_only, p.taobao_only);
  EnableWindow(taobao_only, p.taobao_only_enabled);
  const int index =
      static_cast<int>(SendMessageW(failure_handling, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(widen(p.failure_handling_text).c_str())));
  SendMessageW(failure_handling, CB_SETCURSEL, p.failure_handling_text.empty() ? -1 : index, 0);
  if (p.hyperlink_choice != HyperlinkHandling::Unset) {
    set_checked(link_keep, p.hyperlink_choice == HyperlinkHandling::Leave);
    set_checked(link_remove, p.hyperlink_choice == HyperlinkHandling::Remove);
    set_checked(link_replace, p.hyperlink_choice == HyperlinkHandling::Replace);
  }
  set_window_text(replacement_link, p.replacement_link);
  set_checked(kind_business, p.business_assistant);
  set_checked(kind_taobao, !p.business_assistant);
  SendMessageW(parallel_spin, UDM_SETPOS32, 0, p.image_parallel);
}

void ConfigPage::set_local_keys(const std::vector<std::string>& appkeys) {
  SendMessageW(local_keys, LB_RESETCONTENT, 0, 0);
  for (const std::string& key : appkeys) {
    SendMessageW(local_keys, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(key).c_str()));
  }
}

std::string ConfigPage::selected_local_key() const {
  const LRESULT at = SendMessageW(local_keys, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return {};
  const LRESULT n = SendMessageW(local_keys, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (n == LB_ERR) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(local_keys, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return narrow(text);
}

bool ConfigPage::is_live_control(int id, int notification) {
  switch (id) {
    case ids::kDownloadImages:
    case ids::kTaobaoOnly:
    case ids::kLinkKeep:
    case ids::kLinkRemove:
    case ids::kLinkReplace:
      return notification == BN_CLICKED;
    case ids::kReplacementLink:
    case ids::kImageParallel:
      return notification == EN_CHANGE;
  }
  return false;
}

}  // namespace kestrova::win32
