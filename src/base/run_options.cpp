#include "base/run_options.h"

namespace kestrova {

int option_number(OutputKind kind) { return kind == OutputKind::BusinessAssistant ? 4 : 5; }

int option_number(FailedImageHandling handling) {
  switch (handling) {
    case FailedImageHandling::Keep:
      return 1;
    case FailedImageHandling::Delete:
      return 2;
    case FailedImageHandling::RetryThenDelete:
      return 3;
    case FailedImageHandling::Unset:
      break;
  }
  return 0;
}

int option_number(HyperlinkHandling handling) {
  switch (handling) {
    case HyperlinkHandling::Leave:
      return 1;
    case HyperlinkHandling::Remove:
      return 2;
    case HyperlinkHandling::Replace:
      return 3;
    case HyperlinkHandling::Unset:
      break;
  }
  return 0;
}

std::optional<OutputKind> output_kind_from_text(std::string_view text) {
  if (text == "4") return OutputKind::BusinessAssistant;
  if (text == "5") return OutputKind::TaobaoAssistant;
  return std::nullopt;
}

std::optional<FailedImageHandling> failed_image_handling_from_text(std::string_view text) {
  if (text == "1") return FailedImageHandling::Keep;
  if (text == "2") return FailedImageHandling::Delete;
  if (text == "3") return FailedImageHandling::RetryThenDelete;
  return std::nullopt;
}

std::optional<HyperlinkHandling> hyperlink_handling_from_text(std::string_view text) {
  if (text == "1") return HyperlinkHandling::Leave;
  if (text == "2") return HyperlinkHandling::Remove;
  if (text == "3") return HyperlinkHandling::Replace;
  return std::nullopt;
}

}  // namespace kestrova
