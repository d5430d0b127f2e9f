#pragma once
// The 配置 page: the settings group "宝贝采集设置" and "保存配置".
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
  HWND images_title = nullptr;
  HWND download_images = nullptr;  // 选择框6
  HWND taobao_only = nullptr;      // 选择框7
  HWND taobao_hint = nullptr;
  HWND failure_caption = nullptr;
  HWND failure_handling = nullptr;  // 组合框1
  HWND failure_hint = nullptr;
  HWND parallel_caption = nullptr;
  HWND image_parallel = nullptr;
  HWND parallel_spin = nullptr;
  HWND parallel_hint = nullptr;
  HWND links_title = nullptr;
  HWND link_keep = nullptr;         // 单选框5
  HWND link_remove = nullptr;       // 单选框4
  HWND link_replace = nullptr;      // 单选框3
  HWND replacement_link = nullptr;  // 编辑框4
  HWND kind_title = nullptr;
  HWND kind_business = nullptr;  // 单选框1
  HWND kind_taobao = nullptr;    // 单选框2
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
  const Fonts& fonts_;
};

}  // namespace kestrova::win32
