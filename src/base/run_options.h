#pragma once
// The choices a Generation run is made with. options.ini, the run journal and the console options
// store them as numbers, which the enums carry as their values: never renumber them.
#include <optional>
#include <string_view>

namespace kestrova {

// The import package a run writes.
enum class OutputKind {
  BusinessAssistant = 4,  // UTF-16 tab-separated file, main pictures named .ali
  TaobaoAssistant = 5,    // GBK comma-separated file, main pictures named .tbi
};

// What becomes of a description image whose download brought no bytes.
enum class FailedImageHandling {
  Unset = 0,            // no load or save has set it; the remote address stays
  Keep = 1,             // the remote address stays
  Delete = 2,           // the image is taken out of the description
  RetryThenDelete = 3,  // one more download, then taken out
};

// What becomes of the hyperlinks in the descriptions of a run.
enum class HyperlinkHandling {
  Unset = 0,  // nothing chosen; a run treats it as Replace
  Leave = 1,
  Remove = 2,   // anchors taken out
  Replace = 3,  // every href points at the replacement link
};

constexpr int option_number(OutputKind kind) { return static_cast<int>(kind); }
constexpr int option_number(FailedImageHandling handling) { return static_cast<int>(handling); }
constexpr int option_number(HyperlinkHandling handling) { return static_cast<int>(handling); }

// The stored number as text ("4", "2", ...): exactly one digit naming a chosen value; anything
// else, "0" included, is nullopt.
std::optional<OutputKind> output_kind_from_text(std::string_view text);
std::optional<FailedImageHandling> failed_image_handling_from_text(std::string_view text);
std::optional<HyperlinkHandling> hyperlink_handling_from_text(std::string_view text);

}  // namespace kestrova
