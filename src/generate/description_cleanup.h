#pragma once
// The item description's way into the data file: entity clean-up per item, hyperlinks per run.
#include <string>
#include <string_view>

#include "base/run_options.h"

namespace kestrova {

// Replaces every occurrence of `from` by `to`, exact case, left to right.
void replace_all(std::string& text, std::string_view from, std::string_view to);
// The same with ASCII letter case ignored in `from`; `to` is taken literally.
void replace_all_ignore_case(std::string& text, std::string_view from, std::string_view to);

// Decodes the entities the package cares about, drops line feeds and WebP suffixes and doubles
// every double quote, so the text can stand inside a quoted data-file field.
std::string clean_description(std::string_view details);

enum class HyperlinkOutcome { Untouched, Processed };

// Hyperlink handling over the whole records text: leave, remove anchors, or point every href at
// `replacement_link` (taken literally; Unset does the same). Processed means the two log lines are due.
HyperlinkOutcome process_hyperlinks(std::string& records, HyperlinkHandling handling,
                                    std::string_view replacement_link);

}  // namespace kestrova
