#pragma once
// The news and help pages come as HTML; the Win32 window shows their words in a text pane, one
// block a line, with the bold runs and the links marked.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A run of the text drawn apart: bold (<b>, <strong>, headings) or a link to `address`.
struct TextSpan {
  enum class Kind { Bold, Link };
  Kind kind = Kind::Bold;
  size_t start = 0;  // byte offsets into RichText::text
  size_t length = 0;
  std::string address;
};

struct RichText {
  std::string text;  // lines end with "\n"
  std::vector<TextSpan> spans;
};

// Tags dropped (block ends and <br> become line breaks), the common entities decoded, runs of blank
// lines folded, scripts and styles left out; list entries start with "· " or their number.
RichText html_to_rich_text(std::string_view html);

// The same words as plain text with "\r\n" line ends, for a plain edit control.
std::string html_to_text(std::string_view html);

}  // namespace kestrova
