/*
 * Parses the single stored digit of a run choice back into its enum; each range covers only the
 * chosen values, so "0", unset values and longer text give nullopt.
 */
#include "base/run_options.h"

namespace kestrova {

namespace {

// Exactly one digit between `first` and `last`.
template <typename Choice>
std::optional<Choice> choice_from_text(std::string_view text, int first, int last) {
  // Example: "5" with range 4..5 gives OutputKind 5, while "05" fails the size test.
  if (text.size() != 1 || text[0] < '0' + first || text[0] > '0' + last) return std::nullopt;
  return static_cast<Choice>(text[0] - '0');
}

}  // namespace

std::optional<OutputKind> output_kind_from_text(std::string_view text) {
  return choice_from_text<OutputKind>(text, 4, 5);
}

std::optional<FailedImageHandling> failed_image_handling_from_text(std::string_view text) {
  return choice_from_text<FailedImageHandling>(text, 1, 3);
}

std::optional<HyperlinkHandling> hyperlink_handling_from_text(std::string_view text) {
  return choice_from_text<HyperlinkHandling>(text, 1, 3);
}

}  // namespace kestrova
