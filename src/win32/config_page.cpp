/*
 * Builds the settings page from the table in window_logic::setting_controls, one Setting per row
 * of that table. The i-th entry of settings_ always belongs to row i, and its control id is
 * ids::kSettingControl + i. `layout` flows the rows along lines, and `settings` and `set_settings`
 * read and write the controls through window_logic, which hands each row's index and description
 * to the lambdas here. A local key list box, the notes and three buttons follow the rows.
 * `is_live_control` tells from a WM_COMMAND id and notification whether a live row changed.
 */
#include "win32/config_page.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/command_controls.h"
#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"
#include "window_logic/settings_controls.h"

namespace kestrova::win32 {
namespace {

// Id -1: these labels are never looked up by id.
HWND label(HWND parent, const char* caption) {
  return make_child(parent, L"Static", caption, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, -1);
}

void place(HWND window, int x, int y, int w, int h) {
  SetWindowPos(window, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

using K = window_logic::SettingKind;
namespace text = window_logic::text;

// Only BST_CHECKED counts as on; an indeterminate box reads as off.
bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void set_checked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace

ConfigPage::ConfigPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kSettingsPage);
  group = make_group(page, text::kSettingsGroup);
  const auto controls = window_logic::setting_controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const window_logic::SettingControl& c = controls[i];
    // `is_live_control` reverses this by subtracting kSettingControl.
    const int id = ids::kSettingControl + static_cast<int>(i);
    Setting s;
    switch (c.kind) {
      case K::Title:
        // A title is only a label, with no id, so nothing reads it back.
        s.control = label(page, c.caption);
        break;
      case K::Check:
        s.control = make_child(page, L"Button", c.caption, WS_TABSTOP | BS_AUTOCHECKBOX, id);
        break;
      case K::Choice:
        s.caption = label(page, c.caption);
        // CBS_DROPDOWNLIST allows no typing, only the choices added below, kept in their given
        // order.
        s.control = make_child(page, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id);
        for (const std::string& choice : window_logic::choices_of(c))
          SendMessageW(s.control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(choice).c_str()));
        break;
      case K::Number: {
        const window_logic::NumberRange range = window_logic::number_range(c);
        s.caption = label(page, c.caption);
        // ES_NUMBER admits digits only. The box starts with the range's initial value as text.
        s.control = make_child(page, L"Edit", std::to_string(range.initial),
                               WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, id, WS_EX_CLIENTEDGE);
        // UDS_SETBUDDYINT makes the arrows write their position into the edit box as text.
        s.arrows = make_child(page, UPDOWN_CLASSW, "",
                              UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                              ids::kSettingArrows + static_cast<int>(i));
        SendMessageW(s.arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(s.control), 0);
        SendMessageW(s.arrows, UDM_SETRANGE32, range.low, range.high);
        SendMessageW(s.arrows, UDM_SETPOS32, 0, range.initial);
        break;
      }
      case K::Radio: {
        // The first button of a group starts it (and takes the Tab key).
        const bool first = i == 0 || controls[i - 1].group != c.group;
        s.control = make_child(page, L"Button", c.caption,
                               BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0), id);
        break;
      }
      case K::Text:
        // WS_GROUP here closes any radio group before the box, so arrow keys stop at the last
        // radio button.
        s.control =
            make_child(page, L"Edit", "", WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, id, WS_EX_CLIENTEDGE);
        break;
    }
    if (c.hint) {
      s.hint = label(page, c.hint);
      mark_as_hint(s.hint);
    }
    // Every row is pushed, titles included, so the indices of settings_ keep matching the table.
    settings_.push_back(s);
  }
  // The pairs kept on this computer, used when the configuration address gives none.
  keys_title = label(page, text::kLocalKeysTitle);
  // Several columns side by side with a horizontal scroll bar. `layout` sets the column width.
  local_keys =
      make_child(page, L"ListBox", "",
                 WS_TABSTOP | WS_GROUP | WS_HSCROLL | LBS_NOTIFY | LBS_MULTICOLUMN | LBS_NOINTEGRALHEIGHT,
                 ids::kLocalKeys, WS_EX_CLIENTEDGE);
  add_key_button = command_button(page, ids::kAddKey);
  remove_key_button = command_button(page, ids::kRemoveKey);
  note_group = make_group(page, text::kNotesGroup);
  note_text = make_child(page, L"Static", text::notes_text("\r\n"), SS_LEFT | SS_NOPREFIX, -1);
  rules_button = command_button(page, ids::kRulesButton, WS_GROUP);
  save_button = command_button(page, ids::kSaveSettings);
}

// Titles and the keys title get the bold font after the whole tree gets the normal one, or the
// normal font would replace it.
void ConfigPage::apply_fonts() {
  set_font_on_tree(page, fonts_.normal);
  const auto controls = window_logic::setting_controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].kind == K::Title)
      SendMessageW(settings_[i].control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.bold), TRUE);
  }
  SendMessageW(keys_title, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.bold), TRUE);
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
  const int right = x0 + gw - s(14);
  // The first line starts under the group box's caption, 8 + 22 below the top.
  int y = s(8) + s(22);
  // The setting controls line by line: a caption before a drop-down or number box, the hint after.
  const auto controls = window_logic::setting_controls();
  int x = left;
  for (size_t i = 0; i < controls.size(); ++i) {
    const window_logic::SettingControl& c = controls[i];
    const Setting& widgets = settings_[i];
    // `x` runs along the line and goes back to `left` only at a row marked new_line. For example,
    // a caption 60 wide puts its control at left + 66.
    if (c.new_line && i > 0) {
      y += line + gap;
      x = left;
    }
    if (widgets.caption) {
      place(widgets.caption, x, y, s(c.caption_width), line);
      x += s(c.caption_width) + s(6);
    }
    // A row with width 0 fills the line up to the right inset.
    const int width = c.width ? s(c.width) : right - x;
    if (c.kind == K::Number || c.kind == K::Text) {
      place(widgets.control, x, y + s(1), width, line - s(2));
    } else {
      // A drop-down list's height is that of its open list.
      place(widgets.control, x, y, width, c.kind == K::Choice ? s(200) : line);
    }
    x += width + s(6);
    if (widgets.arrows) {
      // The box has just moved, so the arrows are set on it again to follow it.
      SendMessageW(widgets.arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(widgets.control), 0);
      x += s(2);  // the arrows want a little more room
    }
    if (widgets.hint) place(widgets.hint, x, y, right - x, line);
  }
  y += line + gap;
  place(keys_title, left, y, s(70), line);
  // The group width less 28 of insets, 76 for the title, and two buttons of 60 with gaps of 6.
  // With gw=680 the list is 444 wide.
  const int keys_w = gw - s(28) - s(76) - 2 * s(66);  // each button 60 wide after a gap of 6
  // One line plus a horizontal scroll bar, so the list shows a single row of columns above its
  // bar.
  place(local_keys, left + s(76), y, keys_w, line + GetSystemMetrics(SM_CYHSCROLL));
  SendMessageW(local_keys, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(s(160)), 0);
  place(add_key_button, left + s(76) + keys_w + s(6), y, s(60), line);
  place(remove_key_button, left + s(76) + keys_w + s(72), y, s(60), line);
  y += line + GetSystemMetrics(SM_CYHSCROLL) + gap;
  // The buttons sit beside the notes, level with their bottom, so the page keeps its height.
  const int buttons_w = s(206);
  const int note_w = gw - s(28) - buttons_w - s(8);
  place(note_group, left, y, note_w, s(70));
  place(note_text, left + s(10), y + s(22), note_w - s(20), s(42));
  // Save sits at the right inset and rules 106 left of it (100 wide plus a gap of 6). Both end
  // level with the notes' bottom at y+70.
  place(save_button, x0 + gw - s(14) - s(100), y + s(70) - s(28), s(100), s(28));
  place(rules_button, x0 + gw - s(14) - buttons_w, y + s(70) - s(28), s(100), s(28));
  y += s(70) + s(10);
  // Placed last, because the group's height is known only after every row above is laid out.
  place(group, x0, s(8), gw, y - s(8));
}

SettingsPage ConfigPage::settings() const {
  return window_logic::read_setting_controls([this](size_t i, const window_logic::SettingControl& c) {
    const Setting& widgets = settings_[i];
    window_logic::ControlValue v;
    // Read for every kind, titles included.
    v.enabled = IsWindowEnabled(widgets.control) != FALSE;
    switch (c.kind) {
      case K::Title:
        break;
      case K::Check:
      case K::Radio:
        v.checked = checked(widgets.control);
        break;
      case K::Choice:
        // With nothing selected the text stays empty.
        if (SendMessageW(widgets.control, CB_GETCURSEL, 0, 0) != CB_ERR)
          v.text = window_text(widgets.control);
        break;
      case K::Number: {
        const window_logic::NumberRange range = window_logic::number_range(c);
        BOOL failed = FALSE;
        const int n = static_cast<int>(
            SendMessageW(widgets.arrows, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
        // When the position cannot be read, the initial value is used, and the result is clamped.
        // With range 1..100 and initial 10, a failed read gives 10 and 150 gives 100.
        v.number = std::clamp(failed ? range.initial : n, range.low, range.high);
        break;
      }
      case K::Text:
        v.text = window_text(widgets.control);
        break;
    }
    return v;
  });
}

void ConfigPage::set_settings(const SettingsPage& p) {
  window_logic::set_setting_controls(
      p, [this](size_t i, const window_logic::SettingControl& c, const window_logic::ControlValue& v) {
        const Setting& widgets = settings_[i];
        // Every row's enabled state is set before its value.
        EnableWindow(widgets.control, v.enabled);
        switch (c.kind) {
          case K::Title:
            break;
          case K::Check:
            set_checked(widgets.control, v.checked);
            break;
          case K::Radio:
            // A radio row with `keep` set keeps whatever check it has.
            if (!v.keep) set_checked(widgets.control, v.checked);
            break;
          case K::Choice: {
            const int index =
                static_cast<int>(SendMessageW(widgets.control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(widen(v.text).c_str())));
            // Both an empty text and a text found in none of the choices (CB_ERR, which is -1)
            // leave the list with no selection.
            SendMessageW(widgets.control, CB_SETCURSEL, v.text.empty() ? -1 : index, 0);
            break;
          }
          case K::Number:
            // The arrows update the box's text through UDS_SETBUDDYINT.
            SendMessageW(widgets.arrows, UDM_SETPOS32, 0, v.number);
            break;
          case K::Text:
            set_window_text(widgets.control, v.text);
            break;
        }
      });
}

void ConfigPage::set_local_keys(const std::vector<std::string>& appkeys) {
  // The list is replaced as a whole. Without LBS_SORT the keys stay in the given order.
  SendMessageW(local_keys, LB_RESETCONTENT, 0, 0);
  for (const std::string& key : appkeys) {
    SendMessageW(local_keys, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(key).c_str()));
  }
}

// Returns an empty string when nothing is selected or the length cannot be read.
std::string ConfigPage::selected_local_key() const {
  const LRESULT at = SendMessageW(local_keys, LB_GETCURSEL, 0, 0);
  if (at == LB_ERR) return {};
  const LRESULT n = SendMessageW(local_keys, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0);
  if (n == LB_ERR) return {};
  // One extra element for the terminating null that LB_GETTEXT writes, dropped by the resize
  // below.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(local_keys, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return narrow(text);
}

bool ConfigPage::is_live_control(int id, int notification) {
  const auto controls = window_logic::setting_controls();
  // Rows outside the table and rows not marked live never count.
  const int row = id - ids::kSettingControl;
  if (row < 0 || row >= static_cast<int>(controls.size()) || !controls[static_cast<size_t>(row)].live)
    return false;
  switch (controls[static_cast<size_t>(row)].kind) {
    case K::Check:
    case K::Radio:
      // Check and radio rows change on a click, number and text rows on EN_CHANGE. A number row
      // changed by its arrows also sends EN_CHANGE, because the arrows rewrite the box's text.
      return notification == BN_CLICKED;
    case K::Number:
    case K::Text:
      return notification == EN_CHANGE;
    default:
      return false;
  }
}

}  // namespace kestrova::win32
