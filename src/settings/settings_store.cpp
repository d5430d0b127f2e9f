#include "settings/settings_store.h"

#include <string>
#include <system_error>

#include "base/ini_file.h"
#include "text/number.h"

namespace kestrova {

namespace {

constexpr const char* kSection = "DL_PIC";
constexpr const char* kSaveSection = "SAVE";

template <typename Choice>
std::string number_text(Choice choice) {
  return std::to_string(option_number(choice));
}

}  // namespace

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

std::optional<int> image_parallel_from_text(std::string_view text) {
  const std::optional<int> n = read_integer<int>(text);
  if (!n || *n < 1 || *n > kMaxImageParallel) return std::nullopt;
  return n;
}

void load_settings(const std::filesystem::path& options_file, SettingsPage& page, SettingsValues& values) {
  page.download_description_images = ini_read(options_file, kSection, "download") == "真";
  page.taobao_only = ini_read(options_file, kSection, "taobao_only") == "真";
  page.taobao_only_enabled = page.download_description_images;

  const std::string fall = ini_read(options_file, kSection, "fall");
  const std::optional<FailedImageHandling> handling =
      fall.empty() ? FailedImageHandling::RetryThenDelete : failed_image_handling_from_text(fall);
  if (handling) {
    page.failure_handling_text = failure_handling_caption(*handling);
    values.failed_image_handling = *handling;
  }

  const std::string qcl = ini_read(options_file, kSection, "qcl");
  const std::optional<HyperlinkHandling> links =
      qcl.empty() ? HyperlinkHandling::Remove : hyperlink_handling_from_text(qcl);
  if (links) page.hyperlink_choice = *links;

  page.replacement_link = ini_read(options_file, kSection, "qcllr");
  page.image_parallel =
      image_parallel_from_text(ini_read(options_file, kSection, "parallel")).value_or(kDefaultImageParallel);

  // Anything but a stored 4 reads as the Taobao Assistant package.
  const OutputKind kind = output_kind_from_text(ini_read(options_file, kSaveSection, "type"))
                              .value_or(OutputKind::TaobaoAssistant);
  page.business_assistant = kind == OutputKind::BusinessAssistant;
  values.output_kind = kind;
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
  const int parallel =
      image_parallel_from_text(std::to_string(page.image_parallel)).value_or(kDefaultImageParallel);
  if (!ini_write(options_file, kSection, "parallel", std::to_string(parallel))) return failed();

  if (page.failure_handling_text.empty()) {
    out.message = "请设置图片下载失败处理方式";
    return out;
  }
  if (const auto handling = failure_handling_from_caption(page.failure_handling_text)) {
    if (!ini_write(options_file, kSection, "fall", number_text(*handling))) return failed();
    values.failed_image_handling = *handling;
  }

  // Nothing checked is stored as replace, like the third button.
  const HyperlinkHandling links =
      page.hyperlink_choice == HyperlinkHandling::Leave || page.hyperlink_choice == HyperlinkHandling::Remove
          ? page.hyperlink_choice
          : HyperlinkHandling::Replace;
  if (!ini_write(options_file, kSection, "qcl", number_text(links))) return failed();
  if (links == HyperlinkHandling::Replace) {
    if (page.replacement_link.empty()) {
      out.message = "请填写待替换链接！";
      return out;
    }
    if (!ini_write(options_file, kSection, "qcllr", page.replacement_link)) return failed();
  }

  const OutputKind kind =
      page.business_assistant ? OutputKind::BusinessAssistant : OutputKind::TaobaoAssistant;
  if (!ini_write(options_file, kSaveSection, "type", number_text(kind))) return failed();
  values.output_kind = kind;

  out.saved = true;
  out.message = "已经保存！";
  out.title = "提示";
  return out;
}

}  // namespace kestrova
