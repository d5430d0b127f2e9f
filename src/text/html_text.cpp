/*
 * Turns HTML into plain text plus bold and link spans in one pass. Tags can skip a script, style
 * or title body, break lines, number list entries, or open and close spans that are stored as byte
 * offsets into the text being built. Entities and whitespace are folded as they are read. At the
 * end, trailing blanks are trimmed and the spans are clipped to fit the text.
 */
#include "text/html_text.h"

#include <cctype>

namespace kestrova {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Takes the lower-cased name with the slash kept for an end tag, so both <p> and </p> start a new
// line.
bool breaks_line(const std::string& tag) {
  static const char* kBlocks[] = {"br",  "p",  "/p",  "div", "/div", "tr",    "/tr",
                                  "h1",  "h2", "h3",  "h4",  "/h1",  "/h2",   "/h3",
                                  "/h4", "ul", "/ul", "ol",  "/ol",  "table", "/table"};
  for (const char* b : kBlocks) {
    if (tag == b) return true;
  }
  return false;
}

bool is_bold(const std::string& name) {
  return name == "b" || name == "strong" || name == "h1" || name == "h2" || name == "h3" || name == "h4";
}

// The value of `name="…"` (or '…', or bare) in a tag's text as written, the common entities left as
// they are but &amp;.
std::string attribute(std::string_view tag, std::string_view name) {
  const std::string low = lower(tag);
  size_t at = 0;
  while ((at = low.find(name, at)) != std::string::npos) {
    // The name must follow whitespace, so a search for href does not match inside data-href. A
    // match at position 0, where the tag's own name is, is skipped as well.
    const bool starts_word = at > 0 && std::isspace(static_cast<unsigned char>(low[at - 1]));
    size_t i = at + name.size();
    while (i < low.size() && low[i] == ' ') ++i;
    if (!starts_word || i >= low.size() || low[i] != '=') {
      at += name.size();
      continue;
    }
    ++i;
    while (i < low.size() && low[i] == ' ') ++i;
    if (i >= low.size()) return {};
    // The quote and the value are read from the original text at the same offsets as in the
    // lower-cased copy, so the value keeps its case.
    const char quote = tag[i];
    const bool quoted = quote == '"' || quote == '\'';
    const size_t begin = quoted ? i + 1 : i;
    size_t end = quoted ? tag.find(quote, begin) : tag.find_first_of(" \t\r\n>", begin);
    if (end == std::string_view::npos) end = tag.size();
    std::string value(tag.substr(begin, end - begin));
    // Erasing the four letters after each & turns &amp;amp; into &amp;, not into &, because the
    // search resumes one past the & it kept.
    for (size_t amp = 0; (amp = value.find("&amp;", amp)) != std::string::npos; ++amp)
      value.erase(amp + 1, 4);
    return value;
  }
  return {};
}

// A character of the CJK blocks (U+3000 to U+9FFF, the full-width forms), by its UTF-8 lead byte.
bool cjk_lead(unsigned char lead) { return (lead >= 0xE3 && lead <= 0xE9) || lead == 0xEF; }

bool ends_with_cjk(const std::string& text) {
  size_t i = text.size();
  while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  return i > 0 && i < text.size() && cjk_lead(static_cast<unsigned char>(text[i - 1]));
}

// After a list entry's number or bullet: a space no line breaks at.
constexpr const char* kMarkerSpace = "\u00A0";

}  // namespace

RichText html_to_rich_text(std::string_view html) {
  RichText rich;
  std::string& out = rich.text;
  std::vector<size_t> bold_starts;
  size_t link_start = std::string::npos;
  std::string link_address;
  std::vector<int> list_numbers;  // 0 for a bulleted list, else the next entry's number
  size_t i = 0;
  auto new_line = [&] {
    // At most one empty line between blocks.
    if (out.empty()) return;
    const size_t n = out.size();
    if (n >= 2 && out.compare(n - 2, 2, "\n\n") == 0) return;
    out += '\n';
  };
  auto close_span = [&](TextSpan::Kind kind, size_t start, std::string address) {
    size_t end = out.size();
    while (end > start && (out[end - 1] == '\n' || out[end - 1] == ' ')) --end;
    if (end > start) rich.spans.push_back({kind, start, end - start, std::move(address)});
  };
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      const std::string_view raw = html.substr(i + 1, end - i - 1);
      std::string tag = lower(raw);
      const size_t name_end = tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0);
      const std::string name = tag.substr(0, name_end);
      i = end + 1;
      if (name == "script" || name == "style" || name == "title") {
        // The closing tag is searched for in a lower-cased copy of the rest of the input, so
        // </SCRIPT> ends the body as well.
        const size_t close = lower(html.substr(i)).find("</" + name);
        const size_t close_end = close == std::string::npos ? close : html.find('>', i + close);
        // An end tag cut short drops the rest, like an unclosed one.
        i = close_end == std::string_view::npos ? html.size() : close_end + 1;
        continue;
      }
      if (breaks_line(name)) new_line();
      // Each list pushes its own counter, so a numbered list nested inside a bulleted one starts
      // at 1, and the outer bullets carry on after it.
      if (name == "ul" || name == "ol") list_numbers.push_back(name == "ol" ? 1 : 0);
      if ((name == "/ul" || name == "/ol") && !list_numbers.empty()) list_numbers.pop_back();
      if (name == "li") {
        // One entry a line, no empty line between them.
        if (!out.empty() && out.back() != '\n') out += '\n';
        const int number = list_numbers.empty() ? 0 : list_numbers.back();
        if (number > 0) {
          out += std::to_string(number) + "." + kMarkerSpace;
          ++list_numbers.back();
        } else {
          out += std::string("·") + kMarkerSpace;
        }
      }
      // Bold starts form one stack. An end tag of any bold kind closes the innermost open start,
      // whatever kind opened it, so a </b> can close the span of an <h1>.
      if (is_bold(name)) bold_starts.push_back(out.size());
      if (name.size() > 1 && name[0] == '/' && is_bold(name.substr(1)) && !bold_starts.empty()) {
        close_span(TextSpan::Kind::Bold, bold_starts.back(), {});
        bold_starts.pop_back();
      }
      if (name == "a") {
        // A link without an href opens no span, and a later </a> then closes nothing.
        link_address = attribute(raw, "href");
        link_start = link_address.empty() ? std::string::npos : out.size();
      }
      if (name == "/a" && link_start != std::string::npos) {
        close_span(TextSpan::Kind::Link, link_start, std::move(link_address));
        link_start = std::string::npos;
      }
      continue;
    }
    if (c == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&#39;", "'"}};
      bool done = false;
      for (auto [entity, text] : kEntities) {
        // Only these six entities are decoded, and &nbsp; becomes a plain space. Any other &, for
        // example &copy;, is copied as written.
        if (html.substr(i).starts_with(entity)) {
          out += text;
          i += std::string_view(entity).size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    if (c == '\r' || c == '\n' || c == '\t') {
      // A line break inside Chinese text joins the characters, as a browser does.
      const size_t next = html.find_first_not_of(" \t\r\n", i);
      // A tab never joins. A line break joins only when the text so far ends in a CJK character
      // and the next non-blank input byte is a CJK lead byte.
      const bool joins = c != '\t' && ends_with_cjk(out) && next != std::string_view::npos &&
                         cjk_lead(static_cast<unsigned char>(html[next]));
      if (joins) {
        i = next;
        continue;
      }
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
      continue;
    }
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) {
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Spans still open at the end, or reaching into the trimmed end, stop at the text's end.
  for (size_t start : bold_starts) close_span(TextSpan::Kind::Bold, start, {});
  if (link_start != std::string::npos) close_span(TextSpan::Kind::Link, link_start, std::move(link_address));
  for (TextSpan& span : rich.spans) {
    // A span that starts past the trimmed end gets length zero, and erase_if then removes it.
    if (span.start + span.length > out.size()) span.length = out.size() - std::min(span.start, out.size());
  }
  std::erase_if(rich.spans, [](const TextSpan& s) { return s.length == 0; });
  return rich;
}

std::string html_to_text(std::string_view html) {
  const std::string text = html_to_rich_text(html).text;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace kestrova
