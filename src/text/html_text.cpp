#include "text/html_text.h"

#include <cctype>

namespace kestrova {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool breaks_line(const std::string& tag) {
  static const char* kBlocks[] = {"br",  "p",  "/p",  "div", "/div", "li",    "/li",   "tr",
                                  "/tr", "h1", "/h1", "h2",  "/h2",  "h3",    "/h3",   "h4",
                                  "/h4", "ul", "/ul", "ol",  "/ol",  "table", "/table"};
  for (const char* b : kBlocks) {
    if (tag == b) return true;
  }
  return false;
}

}  // namespace

std::string html_to_text(std::string_view html) {
  std::string out;
  size_t i = 0;
  auto new_line = [&] {
    // At most one empty line between blocks.
    if (out.empty()) return;
    const size_t n = out.size();
    if (n >= 4 && out.compare(n - 4, 4, "\r\n\r\n") == 0) return;
    out += "\r\n";
  };
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      const size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      std::string tag = lower(html.substr(i + 1, end - i - 1));
      const size_t name_end = tag.find_first_of(" \t\r\n/", tag[0] == '/' ? 1 : 0);
      const std::string name = tag.substr(0, name_end);
      i = end + 1;
      if (name == "script" || name == "style" || name == "title") {
        const size_t close = lower(html.substr(i)).find("</" + name);
        const size_t close_end = close == std::string::npos ? close : html.find('>', i + close);
        // An end tag cut short drops the rest, like an unclosed one.
        i = close_end == std::string_view::npos ? html.size() : close_end + 1;
        continue;
      }
      if (breaks_line(name)) new_line();
      if (name == "li") out += "· ";
      continue;
    }
    if (c == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&#39;", "'"}};
      bool done = false;
      for (auto [name, text] : kEntities) {
        if (html.substr(i).starts_with(name)) {
          out += text;
          i += std::string_view(name).size();
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    if (c == '\r' || c == '\n' || c == '\t') {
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
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace kestrova
