/*
 * Builds the rules page: a group box holding, for each rules field, a caption, an editor and an
 * example line in two columns, with Back and Save buttons below it. The field controls are created
 * on the first show_fields call; that call and every later one then load the values. layout keeps
 * the last area so it can place the fields once they exist. A field with choices uses a drop-down
 * list whose item indexes match the Field's choices vector, which lets show_fields select a value
 * and values read one back; other fields use a plain edit.
 */
#include "win32/rules_page.h"

#include <commctrl.h>

#include <algorithm>

#include "win32/command_controls.h"
#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"
#include "window_logic/page_texts.h"

namespace kestrova::win32 {
namespace {

// Negative sizes from a very small area are clamped to 0.
void place(HWND window, int x, int y, int w, int h) {
  SetWindowPos(window, nullptr, x, y, std::max(0, w), std::max(0, h), SWP_NOZORDER | SWP_NOACTIVATE);
}

void add_item(HWND combo, const std::string& caption) {
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(caption).c_str()));
}

}  // namespace

// Only the page, group and buttons are made here; the field controls wait for show_fields.
RulesPage::RulesPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kRulesPage);
  group = make_group(page, window_logic::text::kRulesGroup);
  back_button = command_button(page, ids::kRulesBack, WS_GROUP);
  save_button = command_button(page, ids::kRulesSave);
}

void RulesPage::apply_fonts() { set_font_on_tree(page, fonts_.normal); }

void RulesPage::layout(const RECT& area) {
  // area_ is kept so show_fields can lay out the fields it creates later.
  area_ = area;
  const int d = fonts_.dpi;
  auto s = [d](int px) { return scale(px, d); };
  const int w = area.right - area.left;
  const int x0 = s(10);
  const int gw = w - 2 * x0;
  const int line = s(24);
  const int example_h = s(32);  // two lines of a long example
  const int caption_w = s(96);
  // The group width minus 14 padding on each side and 18 between columns, halved. For gw 600: (600
  // - 46) / 2 = 277, so editor_w = 277 - 96 - 6 = 175.
  const int column_w = (gw - s(28) - s(18)) / 2;
  const int editor_w = column_w - caption_w - s(6);
  // The first row starts 8 below the page top, where the group box begins, plus 22 inside it.
  int y = s(8) + s(22);
  for (size_t i = 0; i < fields_.size(); ++i) {
    const Field& f = fields_[i];
    // Even indexes go in the left column and odd ones in the right.
    const int x = x0 + s(14) + static_cast<int>(i % 2) * (column_w + s(18));
    place(f.caption, x, y, caption_w, line);
    // A drop-down list's height is that of its open list.
    place(f.editor, x + caption_w + s(6), y, editor_w, f.choices.empty() ? line : s(160));
    place(f.example, x + caption_w + s(6), y + line + s(2), editor_w, example_h);
    // A row ends after each right-hand field, or after a last field left alone, and advances 24 +
    // 2 + 32 + 6 = 64.
    if (i % 2 == 1 || i + 1 == fields_.size()) y += line + s(2) + example_h + s(6);
  }
  y += s(4);
  // The group box spans from y 8 to just below the last row.
  place(group, x0, s(8), gw, y - s(8));
  y += s(8);
  place(save_button, x0 + gw - s(100), y, s(100), s(28));
  // Back sits left of Save with a 6-unit gap, both right-aligned to the group.
  place(back_button, x0 + gw - s(206), y, s(100), s(28));
}

void RulesPage::show_fields(const std::vector<window_logic::RulesField>& fields) {
  // The controls are built only while fields_ is empty; later calls skip straight to loading
  // values.
  if (fields_.empty()) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const window_logic::RulesField& in = fields[i];
      Field f;
      f.caption = make_child(page, L"Static", in.caption + "：", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, -1);
      const int id = ids::kRulesField + static_cast<int>(i);
      if (in.choices.empty()) {
        // Each editor gets the id kRulesField + index of its field.
        f.editor = make_child(page, L"Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, id, WS_EX_CLIENTEDGE);
      } else {
        f.editor = make_child(page, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, id);
        for (const window_logic::RulesChoice& c : in.choices) {
          add_item(f.editor, c.caption);
          f.choices.push_back(c.value);
        }
      }
      f.example = make_child(page, L"Static", in.example, SS_LEFT | SS_NOPREFIX, -1);
      fields_.push_back(std::move(f));
    }
    // Keep the buttons after the fields in the tab order.
    SetWindowPos(back_button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(save_button, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    apply_fonts();
    layout(area_);
  }
  // Loads only as many values as both lists hold, so a different count in a later call is not an
  // error.
  for (size_t i = 0; i < fields.size() && i < fields_.size(); ++i) {
    Field& f = fields_[i];
    const std::string& value = fields[i].value;
    if (f.choices.empty()) {
      set_window_text(f.editor, value);
      continue;
    }
    auto at = std::find(f.choices.begin(), f.choices.end(), value);
    if (at == f.choices.end()) {
      // A value the file holds that no choice stands for is shown as it is, to be put right.
      add_item(f.editor, value);
      f.choices.push_back(value);
      at = f.choices.end() - 1;
    }
    // choices and the combo items are appended in the same order, so a value's index in choices is
    // its item index.
    SendMessageW(f.editor, CB_SETCURSEL, static_cast<WPARAM>(at - f.choices.begin()), 0);
  }
}

// Returns one value per field, in field order; a combo with no selection gives an empty string,
// since CB_GETCURSEL then returns CB_ERR (-1).
std::vector<std::string> RulesPage::values() const {
  std::vector<std::string> out;
  for (const Field& f : fields_) {
    if (f.choices.empty()) {
      out.push_back(window_text(f.editor));
      continue;
    }
    const LRESULT at = SendMessageW(f.editor, CB_GETCURSEL, 0, 0);
    out.push_back(at >= 0 && static_cast<size_t>(at) < f.choices.size() ? f.choices[static_cast<size_t>(at)]
                                                                        : std::string());
  }
  return out;
}

}  // namespace kestrova::win32
