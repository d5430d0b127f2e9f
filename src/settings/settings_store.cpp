#include "settings/settings_store.h"

#include <string>
#include <system_error>

#include "base/ini_file.h"

namespace kestrova {

namespace {

using L = LiveSettings;

constexpr Setting<L> kTable[] = {
    {.section = "DL_PIC",
     .key = "download",
     .type = SettingType::YesNo,
     .default_text = kSettingNo,
     .caption = "下载描述图片",
     .console_flag = "--desc-images",
     .console_help = "Download the description images too and point the text at them",
     .access = member_access<&L::download_description_images>()},
    {.section = "DL_PIC",
     .key = "taobao_only",
     .type = SettingType::YesNo,
     .default_text = kSettingNo,
     .caption = "只下载淘宝空间图片",
     .console_flag = "--taobao-only",
     .console_help = "With --desc-images: download only images kept on Taobao's image space",
     .access = member_access<&L::taobao_only>()},
    {.section = "DL_PIC",
     .key = "parallel",
     .type = SettingType::Number,
     .default_text = number_text<kDefaultImageParallel>(),
     .min = 1,
     .max = kMaxImageParallel,
     .caption = "图片同时下载数",
     .console_flag = "--image-parallel",
     .console_help = "How many of an item's pictures are downloaded at the same time (default: the saved\n"
                     "setting, 4 unless changed); 1 fetches them one after another",
     .access = member_access<&L::image_parallel>()},
    {.section = "DL_PIC",
     .key = "fall",
     .type = SettingType::Choice,
     .default_text = "3",
     .min = 1,
     .max = 3,
     .unset = 0,
     .caption = "描述图片下载失败处理方式",
     .console_flag = "--on-fail",
     .console_help = "A description image whose download brings nothing (default: the saved setting):\n"
                     "  1  keep its remote address in the description\n"
                     "  2  take it out of the description\n"
                     "  3  try once more, then take it out",
     .bad_keeps_current = true,
     .access = member_access<&L::failed_image_handling>()},
    {.section = "DL_PIC",
     .key = "qcl",
     .type = SettingType::Choice,
     .default_text = "2",
     .min = 1,
     .max = 3,
     .unset = 0,
     .caption = "描述中的超链接",
     .console_flag = "--links",
     .console_help = "Hyperlinks in the descriptions (default: the saved setting, else 2):\n"
                     "  1  leave them as they are\n"
                     "  2  take the anchors out\n"
                     "  3  point every link at --link URL",
     .bad_keeps_current = true,
     .access = member_access<&L::hyperlink_handling>()},
    {.section = "DL_PIC",
     .key = "qcllr",
     .type = SettingType::Text,
     .caption = "将描述中超链接替换为",
     .console_flag = "--link",
     .console_help = "The replacement address for --links 3",
     .access = member_access<&L::replacement_link>()},
    {.section = "SAVE",
     .key = "type",
     .type = SettingType::Choice,
     .default_text = "5",
     .min = 4,
     .max = 5,
     .caption = "数据包",
     .console_flag = "--kind",
     .console_help = "The package to write (default: the saved setting):\n"
                     "  5  Taobao Assistant 5.x: GBK comma-separated file, main pictures named .tbi\n"
                     "  4  Business Assistant: UTF-16 tab-separated file, main pictures named .ali",
     .access = member_access<&L::output_kind>()},
};

std::string read_key(const std::filesystem::path& file, const Setting<L>& s) {
  return ini_read(file, std::string(s.section), std::string(s.key));
}

bool write_key(const std::filesystem::path& file, const Setting<L>& s, const L& record) {
  return ini_write(file, std::string(s.section), std::string(s.key), s.access.get(record));
}

}  // namespace

std::span<const Setting<LiveSettings>> generation_setting_table() { return kTable; }

const Setting<LiveSettings>* generation_setting(std::string_view key) {
  for (const Setting<L>& s : kTable)
    if (s.key == key) return &s;
  return nullptr;
}

const char* failure_handling_caption(FailedImageHandling handling) {
  switch (handling) {
    case FailedImageHandling::Keep:
      return kFailureKeep;
    case FailedImageHandling::Delete:
      return kFailureDelete;
    case FailedImageHandling::RetryThenDelete:
      return kFailureRetry;
    case FailedImageHandling::Unset:
      break;
  }
  return "";
}

std::optional<FailedImageHandling> failure_handling_from_caption(std::string_view caption) {
  for (auto handling :
       {FailedImageHandling::Keep, FailedImageHandling::Delete, FailedImageHandling::RetryThenDelete}) {
    if (caption == failure_handling_caption(handling)) return handling;
  }
  return std::nullopt;
}

LiveSettings live_settings_of(const SettingsPage& page, const SettingsValues& values, UnsetHyperlinks unset) {
  L s;
  s.download_description_images = page.download_description_images;
  s.taobao_only = page.taobao_only;
  s.failed_image_handling = values.failed_image_handling.load();
  s.hyperlink_handling =
      page.hyperlink_choice == HyperlinkHandling::Unset && unset == UnsetHyperlinks::MeanRemove
          ? HyperlinkHandling::Remove
          : page.hyperlink_choice;
  s.replacement_link = page.replacement_link;
  s.output_kind = values.output_kind.load();
  s.image_parallel = page.image_parallel;
  return s;
}

void load_settings(const std::filesystem::path& options_file, SettingsPage& page, SettingsValues& values) {
  // A bad fall or qcl leaves the combo box, the handling and the radio buttons as they are.
  L s;
  s.failed_image_handling = values.failed_image_handling.load();
  s.hyperlink_handling = page.hyperlink_choice;
  for (const Setting<L>& setting : kTable) apply_setting(setting, s, read_key(options_file, setting));

  page.download_description_images = s.download_description_images;
  page.taobao_only = s.taobao_only;
  // The only place the second box follows the first.
  page.taobao_only_enabled = s.download_description_images;
  if (s.failed_image_handling != FailedImageHandling::Unset)
    page.failure_handling_text = failure_handling_caption(s.failed_image_handling);
  values.failed_image_handling = s.failed_image_handling;
  page.hyperlink_choice = s.hyperlink_handling;
  page.replacement_link = s.replacement_link;
  page.image_parallel = s.image_parallel;
  page.business_assistant = s.output_kind == OutputKind::BusinessAssistant;
  values.output_kind = s.output_kind;
}

SaveOutcome save_settings(const std::filesystem::path& options_file, const SettingsPage& page,
                          SettingsValues& values) {
  SaveOutcome out;
  // A fresh install has no options folder; without it nothing could be stored.
  std::error_code ec;
  if (options_file.has_parent_path()) std::filesystem::create_directories(options_file.parent_path(), ec);

  L s;
  s.download_description_images = page.download_description_images;
  s.taobao_only = page.taobao_only;
  s.image_parallel = page.image_parallel;
  s.failed_image_handling =
      failure_handling_from_caption(page.failure_handling_text).value_or(FailedImageHandling::Unset);
  // Nothing checked is stored as replace, like the third button.
  s.hyperlink_handling =
      page.hyperlink_choice == HyperlinkHandling::Leave || page.hyperlink_choice == HyperlinkHandling::Remove
          ? page.hyperlink_choice
          : HyperlinkHandling::Replace;
  s.replacement_link = page.replacement_link;
  s.output_kind = page.business_assistant ? OutputKind::BusinessAssistant : OutputKind::TaobaoAssistant;

  for (const Setting<L>& setting : kTable) {
    // The page's own rules: two keys may end the save with a message, two are written only when
    // they hold a choice.
    if (setting.key == "fall") {
      if (page.failure_handling_text.empty()) {
        out.message = "请设置图片下载失败处理方式";
        return out;
      }
      if (s.failed_image_handling == FailedImageHandling::Unset) continue;
    }
    if (setting.key == "qcllr") {
      if (s.hyperlink_handling != HyperlinkHandling::Replace) continue;
      if (s.replacement_link.empty()) {
        out.message = "请填写待替换链接！";
        return out;
      }
    }
    // A number out of range is stored as its default.
    if (!setting_value(setting.type, setting.min, setting.max, setting.access.get(s)))
      setting.access.set(s, setting.default_text);
    if (!write_key(options_file, setting, s)) {
      out.message = "配置保存失败，无法写入文件：" + options_file.string();
      out.title = "提示";
      return out;
    }
    if (setting.key == "fall") values.failed_image_handling = s.failed_image_handling;
    if (setting.key == "type") values.output_kind = s.output_kind;
  }

  out.saved = true;
  out.message = "已经保存！";
  out.title = "提示";
  return out;
}

}  // namespace kestrova
