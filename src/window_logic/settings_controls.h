#pragma once
// The 配置 page's setting controls, for every toolkit: one row each, in the page's order. A window
// makes a widget per row by its kind, reads and sets them all through ControlValue, and tells the
// controller (settings_edited) when a live one changes. Adding a setting to the page is one row
// here.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "settings/settings_store.h"

namespace kestrova::window_logic {

enum class SettingKind {
  Title,   // a bold line over the controls that follow
  Check,   // a check box
  Choice,  // a caption and a drop-down list of fixed texts (choices_of)
  Number,  // a caption and a number box with arrows (number_range)
  Radio,   // one button of a group: the rows of one `group` with their `value`s
  Text,    // a one-line text box, filling the rest of its line
};

enum class RadioGroup { None, Hyperlinks, OutputKind };

struct SettingControl {
  const char* name;  // the widget's name: tests and screenshots find it by that
  SettingKind kind;
  const char* caption;
  const char* hint = nullptr;  // shown after it in the hint colour
  bool live = false;           // a run reads it the moment it changes
  bool new_line = true;        // false: right of the control before it
  // Widths in design pixels for a window that places its controls itself: the control (0: the
  // rest of its line) and, for Choice and Number, the caption before it.
  int width = 200;
  int caption_width = 0;
  // What it edits: a Check its flag (and `enabled`, whether it takes input), a Choice or Text its
  // text, a Number its number, a Radio the choice of its group: its `value`, the stored number.
  bool SettingsPage::*flag = nullptr;
  bool SettingsPage::*enabled = nullptr;
  std::string SettingsPage::*text = nullptr;
  int SettingsPage::*number = nullptr;
  RadioGroup group = RadioGroup::None;
  int value = 0;
};

std::span<const SettingControl> setting_controls();

// What a window reads from, or sets on, the widget of one row.
struct ControlValue {
  bool checked = false;  // Check, Radio
  std::string text;      // Choice ("" when nothing is chosen), Text
  int number = 0;        // Number
  bool enabled = true;
  bool keep = false;  // set only: a radio group with no choice made leaves its buttons as they are
};

// The page from its widgets' values, one per row of setting_controls(), and back.
SettingsPage settings_page_from(std::span<const ControlValue> values);
std::vector<ControlValue> control_values(const SettingsPage& page);

// The same through a window's widgets: `read` gives the value of row `index`, `set` shows one.
using ReadControl = std::function<ControlValue(size_t index, const SettingControl& control)>;
using SetControl =
    std::function<void(size_t index, const SettingControl& control, const ControlValue& value)>;
SettingsPage read_setting_controls(const ReadControl& read);
void set_setting_controls(const SettingsPage& page, const SetControl& set);

// A Choice row's texts; a Number row's range and its value before the settings are read.
std::vector<std::string> choices_of(const SettingControl& control);
struct NumberRange {
  int low;
  int high;
  int initial;
};
NumberRange number_range(const SettingControl& control);

}  // namespace kestrova::window_logic
