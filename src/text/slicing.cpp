/*
 * Byte-level search and slicing on UTF-8 text around marker strings. Every search skips hits that
 * start on a continuation byte, case folding changes only ASCII A–Z, and start positions are
 * 1-based. Markers given to text_between may contain kQuoteWord, which stands for a double quote.
 * Blanks are the ASCII space and U+3000.
 */
#include "text/slicing.h"

#include <cstring>

#include "text/utf8.h"

namespace kestrova {
namespace {

constexpr std::string_view kQuoteWord = "#引号";
constexpr std::string_view kWideBlank = "\xE3\x80\x80";  // U+3000

inline unsigned char fold(unsigned char c) {
  // Only A–Z fold, so the bytes of multibyte characters compare exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// A UTF-8 continuation byte: a match there would start inside a character.
inline bool inside_char(std::string_view s, size_t pos) {
  return pos < s.size() && utf8_is_continuation(static_cast<unsigned char>(s[pos]));
}

// Callers must keep pos + needle.size() within hay; nothing is checked here.
inline bool equal_ignore_case_at(std::string_view hay, size_t pos, std::string_view needle) {
  for (size_t k = 0; k < needle.size(); ++k) {
    if (fold(static_cast<unsigned char>(hay[pos + k])) != fold(static_cast<unsigned char>(needle[k])))
      return false;
  }
  return true;
}

size_t find_exact(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.empty()) return from < hay.size() ? from : std::string_view::npos;
  // A hit inside a character is skipped and the search resumes one byte later, so a later
  // whole-character hit is still found.
  for (size_t pos = hay.find(needle, from); pos != std::string_view::npos; pos = hay.find(needle, pos + 1)) {
    if (!inside_char(hay, pos)) return pos;
  }
  return std::string_view::npos;
}

size_t find_marker(std::string_view hay, std::string_view needle, size_t from, bool ignore_case) {
  return ignore_case ? find_ignore_case(hay, needle, from) : find_exact(hay, needle, from);
}

// Last occurrence; an empty marker counts as found at the start of a non-empty text.
size_t rfind_marker(std::string_view hay, std::string_view needle, bool ignore_case) {
  if (needle.empty()) return hay.empty() ? std::string_view::npos : 0;
  if (needle.size() > hay.size()) return std::string_view::npos;
  // `pos-- > 0` starts one past the last possible start and decrements before the body: with 5
  // bytes and a 2-byte needle, it tries 3, 2, 1 and 0.
  for (size_t pos = hay.size() - needle.size() + 1; pos-- > 0;) {
    if (inside_char(hay, pos)) continue;
    if (ignore_case ? equal_ignore_case_at(hay, pos, needle) : hay.compare(pos, needle.size(), needle) == 0) {
      return pos;
    }
  }
  return std::string_view::npos;
}

std::string replace_quote_word(std::string_view marker) {
  std::string out;
  out.reserve(marker.size());
  size_t at = 0;
  for (size_t pos = marker.find(kQuoteWord); pos != std::string_view::npos;
       pos = marker.find(kQuoteWord, at)) {
    out.append(marker, at, pos - at);
    out.push_back('"');
    at = pos + kQuoteWord.size();
  }
  out.append(marker, at);
  return out;
}

// start 3 becomes index 2; 0 and negative values mean the first byte.
size_t start_index(int start) { return start < 1 ? 0 : static_cast<size_t>(start - 1); }

// `pos` must be inside `s`. A compare against a shorter tail just fails, so a cut-off wide blank
// at the end is not a blank.
inline bool blank_at(std::string_view s, size_t pos, size_t* len) {
  if (s[pos] == ' ') {
    *len = 1;
    return true;
  }
  if (s.compare(pos, kWideBlank.size(), kWideBlank) == 0) {
    *len = kWideBlank.size();
    return true;
  }
  return false;
}

}  // namespace

size_t find_ignore_case(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.empty()) return from < haystack.size() ? from : std::string_view::npos;
  if (needle.size() > haystack.size() || from > haystack.size() - needle.size())
    return std::string_view::npos;
  const unsigned char first = fold(static_cast<unsigned char>(needle[0]));
  const bool letter = first >= 'a' && first <= 'z';
  const size_t last = haystack.size() - needle.size();
  const char* base = haystack.data();
  size_t pos = from;
  while (pos <= last) {
    // fold changes only A–Z, so a non-letter first byte can match only itself and memchr may look
    // for it exactly; letters need the folded scan.
    if (!letter) {
      // Not a letter: memchr jumps straight to the candidates.
      const void* hit = std::memchr(base + pos, needle[0], last - pos + 1);
      if (!hit) return std::string_view::npos;
      pos = static_cast<size_t>(static_cast<const char*>(hit) - base);
    } else if (fold(static_cast<unsigned char>(base[pos])) != first) {
      ++pos;
      continue;
    }
    if (!inside_char(haystack, pos) && equal_ignore_case_at(haystack, pos, needle)) return pos;
    ++pos;
  }
  return std::string_view::npos;
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right, int start,
                         bool exact_case) {
  const std::string l = replace_quote_word(left);
  const std::string r = replace_quote_word(right);
  const size_t from = start_index(start);
  // An empty left marker is found at `from` itself, so the slice then begins at the start
  // position.
  const size_t lpos = find_marker(text, l, from, !exact_case);
  if (lpos == std::string_view::npos) return {};
  const std::string_view rest = text.substr(lpos + l.size());
  // An empty right marker returns "" even when the left one was found, unlike text_between_exact.
  if (r.empty()) return {};
  // The right marker is the first one behind the left marker, whatever the start position was.
  const size_t rpos = find_marker(rest, r, 0, !exact_case);
  if (rpos == std::string_view::npos) return {};
  return std::string(rest.substr(0, rpos));
}

std::string text_between_exact(std::string_view text, std::string_view left, std::string_view right) {
  // Here an empty marker means an end of the text, there is no quote word or case folding, and the
  // search always begins at the first byte.
  if (left.empty() && right.empty()) return std::string(text);
  if (right.empty()) {
    const size_t lpos = find_exact(text, left, 0);
    if (lpos == std::string_view::npos) return {};
    return std::string(text.substr(lpos + left.size()));
  }
  std::string_view rest = text;
  if (!left.empty()) {
    const size_t lpos = find_exact(text, left, 0);
    if (lpos == std::string_view::npos) return {};
    rest = text.substr(lpos + left.size());
  }
  const size_t rpos = find_exact(rest, right, 0);
  if (rpos == std::string_view::npos) return {};
  return std::string(rest.substr(0, rpos));
}

std::string text_before(std::string_view text, std::string_view marker, int start, bool ignore_case) {
  // With an empty marker the search returns the start index, so text_before("abcd", "", 3, …)
  // gives "ab".
  const size_t pos = find_marker(text, marker, start_index(start), ignore_case);
  if (pos == std::string_view::npos) return {};
  return std::string(text.substr(0, pos));
}

std::string text_after_last(std::string_view text, std::string_view marker, bool ignore_case) {
  const size_t pos = rfind_marker(text, marker, ignore_case);
  if (pos == std::string_view::npos) return {};
  // An empty marker is found at 0 and gives back the whole text; an empty text gives "".
  return std::string(text.substr(pos + marker.size()));
}

std::string trim_blanks(std::string_view text) {
  size_t len = 0;
  size_t begin = 0;
  while (begin < text.size() && blank_at(text, begin, &len)) begin += len;
  size_t end = text.size();
  // The back is trimmed byte by byte, and a wide blank is dropped only when at least three bytes
  // remain after `begin`, so trimming never crosses the front.
  while (end > begin) {
    if (text[end - 1] == ' ') {
      --end;
    } else if (end - begin >= kWideBlank.size() &&
               text.compare(end - kWideBlank.size(), kWideBlank.size(), kWideBlank) == 0) {
      end -= kWideBlank.size();
    } else {
      break;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

// Blanks are dropped everywhere, not only at the ends, while tabs and line breaks stay.
std::string remove_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t len = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (blank_at(text, pos, &len)) {
      pos += len;
    } else {
      out.push_back(text[pos++]);
    }
  }
  return out;
}

}  // namespace kestrova
