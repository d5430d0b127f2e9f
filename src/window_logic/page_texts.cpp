/*
 * Builds the version captions from the build's KESTROVA_VERSION and joins the notes into one text.
 */
#include "window_logic/page_texts.h"

namespace kestrova::window_logic::text {

std::string version() { return std::string("V") + KESTROVA_VERSION; }

std::string window_caption() { return std::string(kBrand) + " " + version(); }

std::string product_line() { return std::string(kProduct) + " " + version(); }

std::string notes_text(const std::string& line_break) {
  std::string text;
  // The break goes only between lines, none before the first.
  for (const char* line : kNotes) text += (text.empty() ? "" : line_break) + line;
  return text;
}

}  // namespace kestrova::window_logic::text
