/*
 * Provides literal text replacement helpers and the two description passes used for the data file.
 * Both replace_all variants copy the text once into a new string and leave it untouched when
 * nothing matches. clean_description runs a fixed, ordered table of replacements over one item's
 * description. process_hyperlinks works on already cleaned record text with Perl-style regexes and
 * reports whether it changed anything.
 */
#include "generate/description_cleanup.h"

#include "text/regex_matcher.h"
#include "text/slicing.h"

namespace kestrova {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // When there is no match, the function returns before allocating, leaving text exactly as it
  // was.
  size_t pos = text.find(from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t last = 0;
  while (pos != std::string::npos) {
    out.append(text, last, pos - last).append(to);
    // Searching resumes after the replaced text, so inserted text is never matched again:
    // replacing "a" by "aa" in "aa" gives "aaaa".
    last = pos + from.size();
    pos = text.find(from, last);
  }
  out.append(text, last, std::string::npos);
  text = std::move(out);
}

void replace_all_ignore_case(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  size_t pos = find_ignore_case(text, from);
  if (pos == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t last = 0;
  while (pos != std::string::npos) {
    out.append(text, last, pos - last).append(to);
    last = pos + from.size();
    // The search only resumes while unread text remains.
    pos = last < text.size() ? find_ignore_case(text, from, last) : std::string::npos;
  }
  out.append(text, last, std::string::npos);
  text = std::move(out);
}

std::string clean_description(std::string_view details) {
  // The steps run in table order. Every ASCII comma becomes a full-width one, "\r\n" is removed
  // before a lone "\n", and the quote-doubling step comes after the "&quot;" step, so it also
  // doubles the quotes that step produced.
  static const std::pair<std::string_view, std::string_view> kSteps[] = {
      {"&quot;", "\"\""},   {",", "，"},          {"&lt;", "<"},        {"&gt;", ">"},
      {"&amp;nbsp;", " "},  {"&amp;ldquo;", "“"}, {"&amp;rdquo;", "”"}, {"&amp;hellip;", "…"},
      {"&amp;mdash;", "—"}, {"\r\n", ""},         {"\n", ""},           {"\"", "\"\""},
      {"_.webp", ""},
  };
  std::string text(details);
  for (const auto& [from, to] : kSteps) replace_all(text, from, to);
  return text;
}

HyperlinkOutcome process_hyperlinks(std::string& records, HyperlinkHandling handling,
                                    std::string_view replacement_link) {
  // With Leave, or with no "href" anywhere in the text, the text is not changed at all.
  if (handling == HyperlinkHandling::Leave || records.find("href") == std::string::npos)
    return HyperlinkOutcome::Untouched;
  if (handling == HyperlinkHandling::Remove) {
    // Removal strips the opening and closing anchor tags and keeps the link text between them.
    const PerlRegex kAnchor(R"re(<a(.+?)>|</a>)re");
    records = kAnchor.replace_all(records, "", true);
  } else {
    // The pattern expects href values in doubled quotes, the form clean_description leaves them
    // in.
    const PerlRegex kHref(R"re(href=""([\s\S]*?)"")re");
    std::string value = "href=\"\"";
    value.append(replacement_link).append("\"\"");
    records = kHref.replace_all(records, value, true);
  }
  return HyperlinkOutcome::Processed;
}

}  // namespace kestrova
