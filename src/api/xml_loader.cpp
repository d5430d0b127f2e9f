// The lenient loader of the node table: the declared encoding, CDATA sections, cutting the text
// into pieces at "<" and reading each tag.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/xml_node_store.h"
#include "api/xml_store_internals.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

using namespace xml_detail;

// strip_blanks(s) == "/" without building it.
bool is_blank_or_slash(std::string_view s) {
  int slashes = 0;
  for (char c : s) {
    if (c == '/') {
      ++slashes;
    } else if (!is_blank_byte(c)) {
      return false;
    }
  }
  return slashes <= 1;
}

// Whether tighten_equals would change s: some "=" has a blank byte beside it.
bool needs_tightening(std::string_view s) {
  for (size_t at = find_byte(s, '=', 0); at != std::string_view::npos; at = find_byte(s, '=', at + 1)) {
    if ((at > 0 && is_blank_byte(s[at - 1])) || (at + 1 < s.size() && is_blank_byte(s[at + 1]))) return true;
  }
  return false;
}

using Ranges = std::vector<std::pair<size_t, size_t>>;  // [begin, end) in text order

// Cuts a text at a delimiter byte, optionally ignoring delimiters between double quotes. Every
// double quote flips the state. Bytes inside the given ranges (CDATA sections) are neither cut
// nor counted. Remembers the next hits so that long runs of quotes or text stay linear.
class PieceCutter {
 public:
  PieceCutter(std::string_view text, char delimiter, bool quote_aware, const Ranges* skipped = nullptr)
      : text_(text), delimiter_(delimiter), quote_aware_(quote_aware), skipped_(skipped) {}

  bool next(std::string_view& piece) {
    if (done_) return false;
    const size_t start = pos_;
    size_t i = pos_;
    while (true) {
      const size_t cut = find(delimiter_, i, next_delim_, delim_range_);
      if (!quote_aware_) {
        return emit(piece, start, cut);
      }
      const size_t quote = find('"', i, next_quote_, quote_range_);
      if (cut < quote) return emit(piece, start, cut);
      if (quote == std::string_view::npos) return emit(piece, start, quote);
      // Inside quotes until the closing one; no cut in between.
      const size_t close = find('"', quote + 1, next_quote_, quote_range_);
      if (close == std::string_view::npos) return emit(piece, start, close);
      i = close + 1;
    }
  }

 private:
  size_t find(char c, size_t from, size_t& cached, size_t& range) {
    if (cached != kUnknown && (cached == std::string_view::npos || cached >= from)) return cached;
    return cached = find_outside(c, from, range);
  }

  // `range` is the first skipped range that may lie at or after `from`; it only moves on.
  size_t find_outside(char c, size_t from, size_t& range) const {
    if (!skipped_ || skipped_->empty()) return find_byte(text_, c, from);
    const Ranges& r = *skipped_;
    while (true) {
      while (range < r.size() && r[range].second <= from) ++range;
      const size_t limit = range < r.size() ? r[range].first : text_.size();
      if (from < limit) {
        const size_t hit = find_byte(std::string_view(text_.data(), limit), c, from);
        if (hit != std::string_view::npos) return hit;
      }
      if (range == r.size()) return std::string_view::npos;
      from = r[range].second;
    }
  }

  bool emit(std::string_view& piece, size_t start, size_t cut) {
    if (cut == std::string_view::npos) {
      piece = std::string_view(text_.data() + start, text_.size() - start);
      done_ = true;
    } else {
      piece = std::string_view(text_.data() + start, cut - start);
      pos_ = cut + 1;
    }
    return true;
  }

  static constexpr size_t kUnknown = std::string_view::npos - 1;
  std::string_view text_;
  char delimiter_;
  bool quote_aware_;
  const Ranges* skipped_;
  size_t delim_range_ = 0;
  size_t quote_range_ = 0;
  size_t pos_ = 0;
  bool done_ = false;
  size_t next_delim_ = kUnknown;
  size_t next_quote_ = kUnknown;
};

// The end-tag name of a piece (blanks, "/" and ">" removed) compared without building it.
bool end_tag_matches(std::string_view piece, std::string_view name) {
  size_t k = 0;
  for (char c : piece) {
    if (is_blank_byte(c) || c == '/' || c == '>') continue;
    if (k >= name.size() || name[k] != c) return false;
    ++k;
  }
  return k == name.size();
}

// Removes every run of `blank` directly before (after == false) or after an "=".
std::string squeeze_around_equals(std::string_view s, char blank, bool after) {
  std::string out;
  out.reserve(s.size());
  if (!after) {
    size_t run = 0;
    for (char c : s) {
      if (c == blank) {
        ++run;
        continue;
      }
      if (c != '=') out.append(run, blank);
      run = 0;
      out.push_back(c);
    }
    out.append(run, blank);
  } else {
    bool skipping = false;
    for (char c : s) {
      if (skipping && c == blank) continue;
      skipping = c == '=';
      out.push_back(c);
    }
  }
  return out;
}

std::mt19937& marker_random() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free functions

bool utf8_well_formed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  while (p < end) {
    // Markup is mostly ASCII: sixteen bytes at a time.
    while (end - p >= 16) {
      uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & 0x8080808080808080ULL) != 0) break;
      p += 16;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      // ASCII between characters of other scripts (markup inside the description).
      ++p;
      while (p < end && *p < 0x80) {
        if (end - p >= 8) {
          uint64_t word;
          std::memcpy(&word, p, 8);
          const uint64_t high = word & 0x8080808080808080ULL;
          if (high == 0) {
            p += 8;
            continue;
          }
          p += std::countr_zero(high) / 8;  // the first byte of another script
          break;
        }
        ++p;
      }
      continue;
    }
    if (c < 0xC2) return false;  // continuation byte or overlong two-byte form
    if (c < 0xE0) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      p += 2;
      continue;
    }
    if (c < 0xF0) {
      // Runs of CJK characters (E1..EC, EE, EF leads need no range check on the second byte), two
      // at a time while they last.
      while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & 0x0000C0C0F0C0C0F0ULL) != 0x00008080E08080E0ULL) break;
        const uint64_t lead0 = w & 0xFF;
        const uint64_t lead1 = (w >> 24) & 0xFF;
        if (lead0 == 0xE0 || lead0 == 0xED || lead1 == 0xE0 || lead1 == 0xED) break;
        p += 6;
      }
      while (end - p >= 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        const uint32_t lead = w & 0xFF;
        if ((w & 0x00C0C0F0U) != 0x008080E0U || lead == 0xE0 || lead == 0xED) break;
        p += 3;
      }
      if (p == end || *p < 0xE0 || *p >= 0xF0) continue;
      const unsigned char c3 = *p;
      const unsigned char lo = c3 == 0xE0 ? 0xA0 : 0x80;  // no overlongs
      const unsigned char hi = c3 == 0xED ? 0x9F : 0xBF;  // no surrogates
      if (end - p < 3 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80) return false;
      p += 3;
      continue;
    }
    if (c > 0xF4) return false;
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    if (end - p < 4 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
    p += 4;
  }
  return true;
}

std::string strip_blanks(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (!is_blank_byte(c)) out.push_back(c);
  }
  return out;
}

std::string tighten_equals(std::string_view bytes) {
  std::string s(bytes);
  if (s.find('=') == std::string::npos) return s;
  for (char blank : {' ', '\t', '\r', '\n'}) s = squeeze_around_equals(s, blank, false);
  for (char blank : {' ', '\t', '\r', '\n'}) s = squeeze_around_equals(s, blank, true);
  return s;
}

std::vector<XmlAttribute> parse_attribute_text(std::string_view bytes) {
  std::vector<std::string> pieces;
  XmlNodeStore::split_outside_quotes(tighten_equals(bytes), ' ', pieces);
  if (!pieces.empty()) pieces.back() = strip_blanks(pieces.back());
  std::vector<XmlAttribute> out;
  for (const std::string& piece : pieces) {
    const size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    out.push_back({piece.substr(0, eq), piece.substr(eq + 1)});
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Loading

int XmlNodeStore::apply_declared_encoding(std::string& bytes, bool convert_any) {
  int converted = 0;
  kestrova::apply_declared_encoding(bytes, convert_any, &converted);
  bytes = xml_bytes_to_utf8(bytes, convert_any);
  return converted;
}

std::string XmlNodeStore::make_marker(std::string_view bytes, int length) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::mt19937& random = marker_random();
  std::string candidate;
  for (int attempt = 0; attempt < 100; ++attempt) {
    candidate.assign(1, '@');
    for (int i = 0; i < length; ++i) candidate.push_back(static_cast<char>('A' + letter(random)));
    if (find_bytes(bytes, candidate, 0) == std::string_view::npos) return candidate;
  }
  return "";
}

int XmlNodeStore::extract_cdata(std::string& text) {
  std::string out;
  const int k = extract_cdata_into(text, out);
  if (k > 0) text = std::move(out);
  return k;
}

int XmlNodeStore::extract_cdata_into(std::string_view text, std::string& out) {
  const size_t first = find_cdata_open(text, 0);
  // Without an opener there is nothing to mark; skip the marker search.
  return extract_sections(text, first == std::string_view::npos ? std::string() : make_marker(text), first,
                          out);
}

int XmlNodeStore::extract_cdata_with(std::string& text, const std::string& marker) {
  std::string out;
  const int k = extract_sections(text, marker, find_cdata_open(text, 0), out);
  if (k > 0) text = std::move(out);
  return k;
}

int XmlNodeStore::extract_sections(std::string_view text, const std::string& marker, size_t p,
                                   std::string& out) {
  marker_ = marker;
  // No free marker: the sections stay in the text (the parser then skips them as "!" pieces).
  if (marker.empty() || p == std::string_view::npos) return 0;
  out.clear();
  size_t copied = 0;
  int k = 0;
  while (p != std::string_view::npos) {
    const size_t close = find_bytes(text, kCdataClose, p + 1);
    // An opener without "]]>" stays as ordinary text; no later opener can have one either.
    if (close == std::string_view::npos) break;
    if (k == 0) out.reserve(text.size());
    const size_t content = p + kCdataOpen.size();
    Span& section = cdata_.emplace_back();
    assign(section, text.substr(content, close - content));
    ++k;
    out.append(text.substr(copied, p - copied));
    out += marker;
    out += ',';
    out += std::to_string(k);
    out += '.';
    copied = close + kCdataClose.size();
    p = find_cdata_open(text, copied);
  }
  if (k == 0) return 0;
  out.append(text.substr(copied));
  return k;
}

std::string XmlNodeStore::resolve_marker(std::string_view text) const {
  return std::string(resolve_marker_view(text));
}

void XmlNodeStore::resolve_marker_into(std::string_view text, std::string& out) const {
  out.assign(resolve_marker_view(text));
}

std::string_view XmlNodeStore::resolve_marker_view(std::string_view text) const {
  // Texts shorter than the marker (most values) cannot hold it.
  if (!marker_.empty() && !cdata_.empty() && text.size() >= marker_.size()) {
    const size_t at = find_bytes(text, marker_, 0);
    const size_t from = at == std::string_view::npos ? at : at + marker_.size() + 1;
    if (from <= text.size()) {
      const size_t dot = text.find('.', from);
      const long long k = read_number(text.substr(from, dot == std::string_view::npos ? dot : dot - from));
      if (k >= 1 && k <= static_cast<long long>(cdata_.size())) return str(cdata_[k - 1]);
    }
  }
  return text;
}

void XmlNodeStore::split_outside_quotes(std::string_view bytes, char delimiter,
                                        std::vector<std::string>& out) {
  out.clear();
  PieceCutter cutter(bytes, delimiter, true);
  std::string_view piece;
  while (cutter.next(piece)) out.emplace_back(piece);
}

std::string XmlNodeStore::end_tag_name(std::string_view piece) {
  std::string out;
  for (char c : piece) {
    if (!is_blank_byte(c) && c != '/' && c != '>') out.push_back(c);
  }
  return out;
}

// Results are views into the piece, into `scratch`, or into a CDATA content; `text_cdata` names the
// section known to stand first in the text part, else the marker is looked for when marker_mode.
int XmlNodeStore::parse_tag_view(std::string_view piece, size_t gt, std::string& scratch,
                                 std::string_view& name, std::string_view& text,
                                 std::vector<XmlAttribute>& attributes, bool read_text, bool empty_blank_text,
                                 int text_cdata, bool marker_mode) const {
  name = std::string_view();
  text = std::string_view();
  attributes.clear();
  std::string_view content(piece.data(), gt);
  // Most tags are a bare name: without a space or "=" there is one part and no attribute.
  bool bare = true;
  for (char c : content) {
    if (c == ' ' || c == '=') {
      bare = false;
      break;
    }
  }
  if (!bare && needs_tightening(content)) {
    scratch = tighten_equals(content);
    content = scratch;
  }
  // A trailing "/" is a part of its own, and such a part is always dropped below.
  if (!content.empty() && content.back() == '/') content.remove_suffix(1);
  if (bare) {
    name = content;
    content = std::string_view();  // nothing left to cut
  }
  bool first_part = !bare;
  bool first_kept_seen = false;
  bool inside = false;
  size_t start = 0;
  for (size_t i = 0; !bare && i <= content.size(); ++i) {
    if (i < content.size()) {
      const char c = content[i];
      if (c == '"') inside = !inside;
      if (c != ' ' || inside) continue;
    }
    const std::string_view part(content.data() + start, i - start);
    start = i + 1;
    if (first_part) {
      name = part;
      first_part = false;
    }
    if (is_blank_or_slash(part)) continue;
    if (!first_kept_seen) {
      first_kept_seen = true;
      continue;
    }
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) return 0;
    XmlAttribute& a = attributes.emplace_back();
    a.name.assign(part.substr(0, eq));
    for (char c : part.substr(eq + 1)) {
      if (c != '"') a.value.push_back(c);
    }
  }
  if (read_text) {
    // A blank text holds no section and no marker, so one check after resolving covers both.
    const std::string_view after(piece.data() + gt + 1, piece.size() - gt - 1);
    if (text_cdata >= 0) {
      text = str(cdata_[text_cdata]);
    } else {
      text = marker_mode ? resolve_marker_view(after) : after;
    }
    if (empty_blank_text && is_blank(text)) text = std::string_view();
  }
  return 1;
}

int XmlNodeStore::parse_tag(std::string_view piece, int length, int gt, XmlNode& record,
                            bool read_text) const {
  record.children.clear();
  if (length < 0 || gt < 0 || static_cast<size_t>(length) > piece.size() || gt >= length) {
    record.name.clear();
    record.text.clear();
    record.attributes.clear();
    return 0;
  }
  std::string scratch;
  std::string_view name;
  std::string_view text;
  const int status = parse_tag_view(piece.substr(0, length), static_cast<size_t>(gt), scratch, name, text,
                                    record.attributes, read_text, false, -1, true);
  record.name.assign(name);
  record.text.assign(text);
  return status;
}

int XmlNodeStore::parse_fail() {
  clear();
  return 0;
}

namespace {

// An element whose end tag has not been seen yet.
template <class Span>
struct OpenElement {
  OpenElement() noexcept {}  // no zeroing before construction, as for Record

  Span name;
  Span text;
  std::vector<XmlAttribute> attributes;
  size_t first_child = 0;  // where its children start on the shared child stack
};

}  // namespace

int XmlNodeStore::parse(std::string_view text, bool quote_aware) {
  own_cdata();  // the CDATA table stays
  if (text_ && text_.use_count() == 1) {
    text_->assign(text.data(), text.size());
  } else {
    text_ = std::make_shared<std::string>(text);
  }
  text_data_ = text_->data();
  return parse_loaded(quote_aware, Ranges(), !marker_.empty() && !cdata_.empty());
}

// Parses text_; `sections` are the CDATA sections of a load, entry k being cdata_[k].
int XmlNodeStore::parse_loaded(bool quote_aware, const std::vector<std::pair<size_t, size_t>>& sections,
                               bool marker_mode) {
  // Numbers are positions in the table, so the table starts empty; the CDATA table stays.
  records_.clear();
  free_.clear();
  free_head_ = 0;
  root_ = 0;
  const std::string_view text = *text_;
  // The bottom entry stands for the placeholder element that is never stored.
  std::vector<OpenElement<Span>> stack(1);
  // Children of all open elements, innermost last; an element's list is the tail from its start.
  std::vector<int> open_children;
  if (!child_numbers_ || child_numbers_.use_count() > 1)
    child_numbers_ = std::make_shared<std::vector<int>>();
  std::vector<int>& pool = *child_numbers_;
  pool.clear();
  std::vector<XmlAttribute> attributes;
  std::string scratch;
  std::string extracted;
  // Views into the text become ranges directly; anything else is copied.
  const auto to_span = [&](std::string_view v) {
    const size_t at = static_cast<size_t>(v.data() - text.data());
    return v.data() >= text.data() && at + v.size() <= text.size() && !v.empty() ? Span{at, v.size(), -1}
                                                                                 : span_of(v);
  };
  int last = 0;
  size_t next_section = 0;
  // Stores the element on top of the stack, which its end tag closes.
  const auto close_top = [&] {
    OpenElement<Span>& e = stack.back();
    const int number = ++last;
    Record& r = records_.emplace_back(e.name, e.text, std::move(e.attributes), number);
    const size_t first_child = e.first_child;
    const int count = static_cast<int>(open_children.size() - first_child);
    r.kids.view(pool.size(), count);
    pool.insert(pool.end(), open_children.begin() + static_cast<std::ptrdiff_t>(first_child),
                open_children.end());
    for (int i = 0; i < count; ++i) {
      Record& child = records_[open_children[first_child + i] - 1];
      child.parent = number;
      child.slot = i;
    }
    open_children.resize(first_child);
    stack.pop_back();
    if (stack.size() > 1) open_children.push_back(number);
  };
  PieceCutter cutter(text, '<', quote_aware, &sections);
  std::string_view piece;
  bool pending = false;  // piece was cut already and waits to be read
  while (pending || cutter.next(piece)) {
    pending = false;
    const size_t start = static_cast<size_t>(piece.data() - text.data());
    const size_t stop = start + piece.size();
    const size_t first = next_section;  // the sections inside the piece: [first, end)
    size_t end = first;
    while (end < sections.size() && sections[end].first < stop) ++end;
    next_section = end;
    if (is_blank(piece) || piece[0] == '?' || piece[0] == '!') continue;
    // The last ">" outside the sections; a section before it lies inside the tag.
    size_t gt = std::string_view::npos;
    bool section_in_tag = false;
    if (first == end) {
      gt = piece.rfind('>');
    } else {
      size_t segment_end = stop;
      for (size_t j = end;; --j) {
        const size_t segment_begin = j > first ? sections[j - 1].second : start;
        const size_t at =
            std::string_view(text.data() + segment_begin, segment_end - segment_begin).rfind('>');
        if (at != std::string_view::npos) {
          gt = segment_begin + at - start;
          section_in_tag = j > first;
          break;
        }
        if (j == first) break;
        segment_end = sections[j - 1].first;
      }
    }
    if (gt == std::string_view::npos) return parse_fail();
    int text_cdata = -1;
    bool by_marker = marker_mode;
    if (first != end) {
      if (!section_in_tag && piece[0] != '/') {
        text_cdata = static_cast<int>(first);
      } else {
        // Rare: a section inside a tag or an end tag. Read the piece as it reads with the sections
        // replaced by the marker.
        extracted.clear();
        size_t at = start;
        for (size_t j = first; j < end; ++j) {
          extracted.append(text.substr(at, sections[j].first - at));
          extracted += marker_;
          extracted += ',';
          extracted += std::to_string(j + 1);
          extracted += '.';
          at = sections[j].second;
        }
        extracted.append(text.substr(at, stop - at));
        piece = extracted;
        gt = piece.rfind('>');
        by_marker = true;
      }
    }
    const bool slash_before_gt = gt > 0 && piece[gt - 1] == '/';
    if (piece[0] == '/') {
      if (slash_before_gt) return parse_fail();
      // Only the placeholder is open: nothing for this end tag to close.
      if (stack.size() < 2) return parse_fail();
      if (!end_tag_matches(piece, str(stack.back().name))) return parse_fail();
      close_top();
    } else {
      std::string_view name;
      std::string_view element_text;
      if (slash_before_gt) {
        if (!parse_tag_view(piece, gt, scratch, name, element_text, attributes, false, true, -1, by_marker))
          return parse_fail();
        const int number = ++last;
        records_.emplace_back(to_span(name), Span(), std::move(attributes), number);
        attributes.clear();
        if (stack.size() > 1) open_children.push_back(number);
      } else {
        OpenElement<Span>& e = stack.emplace_back();
        e.first_child = open_children.size();
        // A bare name straight from the text (the common start tag) needs no part cutting.
        bool bare = !by_marker && text_cdata < 0;
        for (size_t i = 0; bare && i < gt; ++i) bare = piece[i] != ' ' && piece[i] != '=';
        if (bare) {
          const size_t at = start + 1 + gt;  // the text after ">"
          e.name = gt == 0 ? Span() : Span{start, gt, -1};
          e.text = is_blank(std::string_view(piece.data() + gt + 1, piece.size() - gt - 1))
                       ? Span()
                       : Span{at, piece.size() - gt - 1, -1};
          // A leaf: the next piece is mostly its own end tag and blanks, which close it at once
          // when the name has nothing that the end-tag reading would strip.
          const std::string_view element_name(piece.data(), gt);
          if (!cutter.next(piece)) break;
          pending = true;
          const size_t n = element_name.size();
          const size_t piece_stop = static_cast<size_t>(piece.data() - text.data()) + piece.size();
          if (n > 0 && piece.size() > n + 1 && piece[0] == '/' && piece[n + 1] == '>' &&
              std::memcmp(piece.data() + 1, element_name.data(), n) == 0 &&
              (next_section == sections.size() || sections[next_section].first >= piece_stop) &&
              is_blank(std::string_view(piece.data() + n + 2, piece.size() - n - 2)) &&
              std::none_of(element_name.begin(), element_name.end(),
                           [](char c) { return is_blank_byte(c) || c == '/' || c == '>'; })) {
            close_top();
            pending = false;
          }
          continue;
        }
        if (!parse_tag_view(piece, gt, scratch, name, element_text, e.attributes, true, true, text_cdata,
                            by_marker))
          return parse_fail();
        e.name = to_span(name);
        e.text = to_span(element_text);
      }
    }
  }
  // Elements left open are dropped; their stored children keep parent 0 and belong to no list.
  for (Record& r : records_) r.kids.bind(pool.data());
  root_ = last;
  return 1;
}

int XmlNodeStore::load(std::string_view bytes, bool convert_any_encoding, bool quote_aware) {
  std::shared_ptr<std::string> buffer = std::move(text_);  // reused when no copy shares it
  std::shared_ptr<std::vector<int>> child_numbers = std::move(child_numbers_);
  clear();
  child_numbers_ = std::move(child_numbers);
  // The declared encoding decides; valid UTF-8 that is to be read as UTF-8 is used as it stands
  // (the sanitising copy would not change a byte).
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const std::string_view up_to_nul = bytes.substr(0, bytes.find('\0'));
  if (kestrova::apply_declared_encoding(up_to_nul, convert_any_encoding) == DeclaredEncoding::Utf8 &&
      utf8_well_formed(up_to_nul)) {
    // A byte-order mark never reaches the parser as text (the original turned it into a skipped "?").
    const std::string_view text = up_to_nul.starts_with(kBom) ? up_to_nul.substr(3) : up_to_nul;
    if (buffer && buffer.use_count() == 1) {
      buffer->assign(text.data(), text.size());
    } else {
      buffer = std::make_shared<std::string>(text);
    }
  } else {
    std::string converted = xml_bytes_to_utf8(bytes, convert_any_encoding);
    if (converted.starts_with(kBom)) converted.erase(0, 3);
    buffer = std::make_shared<std::string>(std::move(converted));
  }
  text_ = std::move(buffer);
  text_data_ = text_->data();
  // CDATA sections stay in place: the parser steps over them and texts refer to their contents.
  const std::string_view text = *text_;
  Ranges sections;
  size_t p = find_cdata_open(text, 0);
  if (p != std::string_view::npos) {
    marker_ = make_marker(text);
    // No free marker: the sections stay ordinary text (the parser then skips them as "!" pieces).
    while (!marker_.empty() && p != std::string_view::npos) {
      const size_t close = find_bytes(text, kCdataClose, p + 1);
      // An opener without "]]>" stays as ordinary text; no later opener can have one either.
      if (close == std::string_view::npos) break;
      const size_t content = p + kCdataOpen.size();
      cdata_.push_back(Span{content, close - content, -1});
      sections.emplace_back(p, close + kCdataClose.size());
      p = find_cdata_open(text, close + kCdataClose.size());
    }
  }
  return parse_loaded(quote_aware, sections, false);
}

}  // namespace kestrova
