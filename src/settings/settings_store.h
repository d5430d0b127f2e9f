#pragma once
// The 配置 page's choices and options.ini (sections DL_PIC and SAVE). Both front ends share these
// rules: the window binds SettingsPage to its controls, the console uses it as it stands.
#include <atomic>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/defaults.h"
#include "base/run_options.h"
#include "base/setting_table.h"
#include "base/shell.h"

namespace kestrova {

inline constexpr const char* kFailureKeep = "保持不变";
inline constexpr const char* kFailureDelete = "删除图片";
inline constexpr const char* kFailureRetry = "重新下载 仍失败删除";

// The combo box text of a handling and back; "" and nullopt for anything else.
const char* failure_handling_caption(FailedImageHandling handling);
std::optional<FailedImageHandling> failure_handling_from_caption(std::string_view caption);

// The controls of the 配置 page, as they stand.
struct SettingsPage {
  bool download_description_images = false;  // 下载描述图片
  bool taobao_only = false;                  // 只下载淘宝空间图片
  bool taobao_only_enabled = true;           // set once by load
  std::string failure_handling_text;         // the combo box's text; "" when nothing is selected
  // 不处理, 自动去除 or 替换; Unset while none is checked
  HyperlinkHandling hyperlink_choice = HyperlinkHandling::Unset;
  std::string replacement_link;
  bool business_assistant = false;  // 生成阿里巴巴商机助理数据包; else 生成淘宝助理5.X数据
  int image_parallel = kDefaultImageParallel;  // 图片同时下载数, 1..kMaxImageParallel (key "parallel")
};

// Every key of sections DL_PIC and SAVE, each bound to the run option it stores, in the order a
// save writes them.
std::span<const Setting<LiveSettings>> generation_setting_table();
// The line of `key`, or null.
const Setting<LiveSettings>* generation_setting(std::string_view key);

// The two values a run takes from the last load or save, not from the controls.
struct SettingsValues {
  std::atomic<FailedImageHandling> failed_image_handling{FailedImageHandling::Unset};  // until a load or save
  std::atomic<OutputKind> output_kind{OutputKind::TaobaoAssistant};
};

// What a hyperlink choice never made becomes in a run's options. The window hands it on unset (a run
// then replaces every link with the replacement link); the console reads it as removing them.
enum class UnsetHyperlinks { StayUnset, MeanRemove };

// The run options of the page as it stands: the two saved values, the rest from the controls.
LiveSettings live_settings_of(const SettingsPage& page, const SettingsValues& values, UnsetHyperlinks unset);

// Reads options.ini (missing file, folder or key: the defaults) into the page and the values.
void load_settings(const std::filesystem::path& options_file, SettingsPage& page, SettingsValues& values);

struct SaveOutcome {
  bool saved = false;   // every step ran and every write landed
  std::string message;  // the message box text
  std::string title;    // its title ("" for the two stopping messages)
};

// Writes the page key by key; stops at a message as the page rules say. Creates the options
// folder when it is missing and reports a write that failed.
SaveOutcome save_settings(const std::filesystem::path& options_file, const SettingsPage& page,
                          SettingsValues& values);

}  // namespace kestrova
