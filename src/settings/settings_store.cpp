#include "settings/settings_store.h"

#include <system_error>

#include "base/ini_file.h"

namespace kestrova {

namespace {

constexpr const char* kSection = "DL_PIC";
constexpr const char* kSaveSection = "SAVE";

}  // namespace

void load_settings(const std::filesystem::path& options_file, SettingsPage& page, SettingsValues& values) {
  page.download_description_images = ini_read(options_file, kSection, "download") == "真";
  page.taobao_only = ini_read(options_file, kSection, "taobao_only") == "真";
  page.taobao_only_enabled = page.download_description_images;

  std::string fall = ini_read(options_file, kSection, "fall");
  if (fall.empty() || fall == "3") {
    page.failure_handling_text = kFailureRetry;
    values.failed_image_handling = 3;
  } else if (fall == "1") {
    page.failure_handling_text = kFailureKeep;
    values.failed_image_handling = 1;
  } else if (fall == "2") {
    page.failure_handling_text = kFailureDelete;
    values.failed_image_handling = 2;
  }

  std::string qcl = ini_read(options_file, kSection, "qcl");
  if (qcl.empty() || qcl == "2") {
    page.hyperlink_choice = 2;
  } else if (qcl == "1") {
    page.hyperlink_choice = 1;
  } else if (qcl == "3") {
    page.hyperlink_choice = 3;
  }

  page.replacement_link = ini_read(options_file, kSection, "qcllr");

  bool business = ini_read(options_file, kSaveSection, "type") == "4";
  page.business_assistant = business;
  values.output_kind = business ? 4 : 5;
}

SaveOutcome save_settings(const std::filesystem::path& options_file, const SettingsPage& page,
                          SettingsValues& values) {
  SaveOutcome out;
  auto failed = [&out, &options_file]() {
    out.saved = false;
    out.message = "配置保存失败，无法写入文件：" + options_file.string();
    out.title = "提示";
    return out;
  };
  // A fresh install has no options folder; without it nothing could be stored.
  std::error_code ec;
  if (options_file.has_parent_path()) std::filesystem::create_directories(options_file.parent_path(), ec);

  if (!ini_write(options_file, kSection, "download", page.download_description_images ? "真" : "假"))
    return failed();
  if (!ini_write(options_file, kSection, "taobao_only", page.taobao_only ? "真" : "假")) return failed();

  if (page.failure_handling_text.empty()) {
    out.message = "请设置图片下载失败处理方式";
    return out;
  }
  const char* fall = nullptr;
  int handling = 0;
  if (page.failure_handling_text == kFailureKeep) {
    fall = "1", handling = 1;
  } else if (page.failure_handling_text == kFailureDelete) {
    fall = "2", handling = 2;
  } else if (page.failure_handling_text == kFailureRetry) {
    fall = "3", handling = 3;
  }
  if (fall) {
    if (!ini_write(options_file, kSection, "fall", fall)) return failed();
    values.failed_image_handling = handling;
  }

  if (page.hyperlink_choice == 1) {
    if (!ini_write(options_file, kSection, "qcl", "1")) return failed();
  } else if (page.hyperlink_choice == 2) {
    if (!ini_write(options_file, kSection, "qcl", "2")) return failed();
  } else {
    if (!ini_write(options_file, kSection, "qcl", "3")) return failed();
    if (page.replacement_link.empty()) {
      out.message = "请填写待替换链接！";
      return out;
    }
    if (!ini_write(options_file, kSection, "qcllr", page.replacement_link)) return failed();
  }

  int kind = page.business_assistant ? 4 : 5;
  if (!ini_write(options_file, kSaveSection, "type", kind == 4 ? "4" : "5")) return failed();
  values.output_kind = kind;

  out.saved = true;
  out.message = "已经保存！";
  out.title = "提示";
  return out;
}

}  // namespace kestrova
