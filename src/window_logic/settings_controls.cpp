/*
 * Holds the table of the 配置 page's controls and converts between a SettingsPage and one
 * ControlValue per row. It does this directly and through a window's read and set callbacks. Each
 * row names, through member pointers, the page field it edits. Reading and setting walk the same
 * table in the same order, so a row's table index is its index in every value list. Radio rows of
 * one group together set a single page field.
 */
#include "window_logic/settings_controls.h"

#include <algorithm>

namespace kestrova::window_logic {
namespace {

using K = SettingKind;

// A row's position is its index in every ControlValue list, so reordering rows changes which
// widget value maps to which setting.
const SettingControl kControls[] = {
    {.name = "描述图片", .kind = K::Title, .caption = "描述图片"},
    {.name = "选择框6",
     .kind = K::Check,
     .caption = "下载描述图片",
     .live = true,
     .flag = &SettingsPage::download_description_images},
    {.name = "选择框7",
     .kind = K::Check,
     .caption = "只下载淘宝空间图片",
     .hint = "（只有“下载描述图片”选择时才有效）",
     .live = true,
     .width = 170,
     .flag = &SettingsPage::taobao_only,
     .enabled = &SettingsPage::taobao_only_enabled},
    {.name = "组合框1",
     .kind = K::Choice,
     .caption = "描述图片下载失败处理方式：",
     .hint = "（建议选择带删除的选项）",
     .width = 180,
     .caption_width = 190,
     .text = &SettingsPage::failure_handling_text},
    {.name = "图片同时下载数",
     .kind = K::Number,
     .caption = "图片同时下载数：",
     .hint = "（每个宝贝的图片同时下载几张；1 为逐张下载）",
     .live = true,
     .width = 60,
     .caption_width = 130,
     .number = &SettingsPage::image_parallel},
    {.name = "描述中的超链接", .kind = K::Title, .caption = "描述中的超链接"},
    {.name = "单选框5",
     .kind = K::Radio,
     .caption = "不处理描述中的超链接",
     .live = true,
     .width = 190,
     .group = RadioGroup::Hyperlinks,
     .value = option_number(HyperlinkHandling::Leave)},
    {.name = "单选框4",
     .kind = K::Radio,
     .caption = "自动去除描述中超链接",
     .live = true,
     .new_line = false,
     .width = 190,
     .group = RadioGroup::Hyperlinks,
     .value = option_number(HyperlinkHandling::Remove)},
    {.name = "单选框3",
     .kind = K::Radio,
     .caption = "将描述中超链接替换为：",
     .live = true,
     .width = 190,
     .group = RadioGroup::Hyperlinks,
     .value = option_number(HyperlinkHandling::Replace)},
    {.name = "编辑框4",
     .kind = K::Text,
     .caption = "",
     .live = true,
     .new_line = false,
     .width = 0,
     .text = &SettingsPage::replacement_link},
    {.name = "数据包类型", .kind = K::Title, .caption = "数据包类型"},
    {.name = "单选框1",
     .kind = K::Radio,
     .caption = "生成阿里巴巴商机助理数据包",
     .width = 220,
     .group = RadioGroup::OutputKind,
     .value = option_number(OutputKind::BusinessAssistant)},
    {.name = "单选框2",
     .kind = K::Radio,
     .caption = "生成淘宝助理5.X数据",
     .new_line = false,
     .group = RadioGroup::OutputKind,
     .value = option_number(OutputKind::TaobaoAssistant)},
};

// The OutputKind group is stored as a bool, so it reads back only as one of its two values. Any
// group other than Hyperlinks is answered as OutputKind.
int radio_choice(const SettingsPage& page, RadioGroup group) {
  if (group == RadioGroup::Hyperlinks) return option_number(page.hyperlink_choice);
  return option_number(page.business_assistant ? OutputKind::BusinessAssistant : OutputKind::TaobaoAssistant);
}

void set_radio_choice(SettingsPage& page, RadioGroup group, int value) {
  if (group == RadioGroup::Hyperlinks) {
    // The number is cast straight back into HyperlinkHandling, so it must be one that
    // option_number produced for that enum.
    page.hyperlink_choice = static_cast<HyperlinkHandling>(value);
  } else if (group == RadioGroup::OutputKind) {
    page.business_assistant = value == option_number(OutputKind::BusinessAssistant);
  }
}

}  // namespace

std::span<const SettingControl> setting_controls() { return kControls; }

SettingsPage settings_page_from(std::span<const ControlValue> values) {
  SettingsPage page;
  // Starting with no choice means a group with no checked button leaves Unset or
  // business_assistant false.
  page.hyperlink_choice = HyperlinkHandling::Unset;  // no button checked
  page.business_assistant = false;
  const auto controls = setting_controls();
  // A shorter value list leaves the later rows at these starting values, and extra values are
  // ignored.
  for (size_t i = 0; i < controls.size() && i < values.size(); ++i) {
    const SettingControl& c = controls[i];
    const ControlValue& v = values[i];
    if (c.flag) page.*c.flag = v.checked;
    if (c.enabled) page.*c.enabled = v.enabled;
    if (c.text) page.*c.text = v.text;
    if (c.number) page.*c.number = v.number;
    // If several buttons of one group are checked, the later row's value wins.
    if (c.kind == SettingKind::Radio && v.checked) set_radio_choice(page, c.group, c.value);
  }
  return page;
}

std::vector<ControlValue> control_values(const SettingsPage& page) {
  std::vector<ControlValue> values;
  for (const SettingControl& c : setting_controls()) {
    ControlValue v;
    if (c.flag) v.checked = page.*c.flag;
    if (c.enabled) v.enabled = page.*c.enabled;
    if (c.text) v.text = page.*c.text;
    if (c.number) {
      const NumberRange range = number_range(c);
      // The shown number is clamped to the row's range; for example, a stored 0 is shown as 1.
      v.number = std::clamp(page.*c.number, range.low, range.high);
    }
    if (c.kind == SettingKind::Radio) {
      const int chosen = radio_choice(page, c.group);
      v.checked = chosen == c.value;
      // keep asks the window to leave the hyperlink buttons alone while the page holds no choice,
      // instead of unchecking them all.
      v.keep = c.group == RadioGroup::Hyperlinks && page.hyperlink_choice == HyperlinkHandling::Unset;
    }
    values.push_back(std::move(v));
  }
  return values;
}

SettingsPage read_setting_controls(const ReadControl& read) {
  std::vector<ControlValue> values;
  const auto controls = setting_controls();
  // read is called once for each row, from index 0 upward.
  for (size_t i = 0; i < controls.size(); ++i) values.push_back(read(i, controls[i]));
  return settings_page_from(values);
}

void set_setting_controls(const SettingsPage& page, const SetControl& set) {
  const std::vector<ControlValue> values = control_values(page);
  const auto controls = setting_controls();
  // values has exactly one entry per row, because control_values walks the same table.
  for (size_t i = 0; i < controls.size(); ++i) set(i, controls[i], values[i]);
}

std::vector<std::string> choices_of(const SettingControl& control) {
  if (control.kind != SettingKind::Choice) return {};
  // Every Choice row gets the same three failure-handling texts.
  return {kFailureKeep, kFailureDelete, kFailureRetry};
}

// Every Number row shares this range, and its initial value is the default used before settings
// are read.
NumberRange number_range(const SettingControl&) { return {1, kMaxImageParallel, kDefaultImageParallel}; }

}  // namespace kestrova::window_logic
