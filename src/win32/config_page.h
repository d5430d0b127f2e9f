#pragma once
// The 配置 page: the settings group "宝贝采集设置" (its setting controls made from the rows of
// window_logic/settings_controls.h), the key pairs kept here, "导出规则…" and "保存配置".
#include <windows.h>

#include <string>
#include <vector>

#include "settings/settings_store.h"
#include "win32/ui_kit.h"

namespace kestrova::win32 {

class ConfigPage {
 public:
  ConfigPage(HWND parent, const Fonts& fonts);

  HWND page = nullptr;
  HWND group = nullptr;
  HWND keys_title = nullptr;
  HWND local_keys = nullptr;  // 本机密钥: app keys only
  HWND add_key_button = nullptr;
  HWND remove_key_button = nullptr;
  HWND note_group = nullptr;
  HWND note_text = nullptr;
  HWND rules_button = nullptr;  // 导出规则…
  HWND save_button = nullptr;   // 按钮4

  void layout(const RECT& area);
  void apply_fonts();
  // The controls as the settings store sees them, and back.
  SettingsPage settings() const;
  void set_settings(const SettingsPage& page);
  void set_local_keys(const std::vector<std::string>& appkeys);
  std::string selected_local_key() const;
  // True for a control whose change a run reads at once.
  static bool is_live_control(int id, int notification);

 private:
  // The widgets of one setting control: the control, and the caption, arrows and hint it has.
  struct Setting {
    HWND caption = nullptr;
    HWND control = nullptr;
    HWND arrows = nullptr;
    HWND hint = nullptr;
  };
  const Fonts& fonts_;
  std::vector<Setting> settings_;  // one per window_logic::setting_controls() row
};

}  // namespace kestrova::win32
