#pragma once
// The news and help pages come as HTML; a plain text pane shows their words, one block a line.
#include <string>
#include <string_view>

namespace kestrova {

// Tags dropped (block ends and <br> become line breaks "\r\n"), the common entities decoded,
// runs of blank lines folded, scripts and styles left out.
std::string html_to_text(std::string_view html);

}  // namespace kestrova
