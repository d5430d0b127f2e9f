#pragma once
// The choices a Generation run is made with. options.ini and the console options store them as
// numbers; everywhere else they are compared as these values.
#include <optional>
#include <string_view>

namespace kestrova {

// The import package a run writes.
enum class OutputKind {
  BusinessAssistant,  // stored as 4: UTF-16 tab-separated file, main pictures named .ali
  TaobaoAssistant,    // stored as 5: GBK comma-separated file, main pictures named .tbi
};

// What becomes of a description image whose download brought no bytes.
enum class FailedImageHandling {
  Unset,            // stored as 0: no load or save has set it; the remote address stays
  Keep,             // stored as 1: the remote address stays
  Delete,           // stored as 2: the image is taken out of the description
  RetryThenDelete,  // stored as 3: one more download, then taken out
};

// What becomes of the hyperlinks in the descriptions of a run.
enum class HyperlinkHandling {
  Unset,    // stored as 0: nothing chosen; a run treats it as Replace
  Leave,    // stored as 1
  Remove,   // stored as 2: anchors taken out
  Replace,  // stored as 3: every href points at the replacement link
};

int option_number(OutputKind kind);
int option_number(FailedImageHandling handling);
int option_number(HyperlinkHandling handling);

// The stored number as text ("4", "2", ...): exactly one digit naming a chosen value; anything
// else, "0" included, is nullopt.
std::optional<OutputKind> output_kind_from_text(std::string_view text);
std::optional<FailedImageHandling> failed_image_handling_from_text(std::string_view text);
std::optional<HyperlinkHandling> hyperlink_handling_from_text(std::string_view text);

}  // namespace kestrova
