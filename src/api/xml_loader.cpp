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

#include "api/xml_loader_helpers.h"
#include "api/xml_node_store.h"
#include "api/xml_store_internals.h"
#include "text/codepage.h"
#include "text/utf8.h"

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

namespace {

// The CDATA sections of a text from the opener at `first_open` on, each [opener, end of "]]>"), in
// text order. An opener without "]]>" stays ordinary text; no later opener can have one either.
Ranges find_cdata_sections(std::string_view text, size_t first_open) {
  Ranges sections;
  size_t p = first_open;
  while (p != std::string_view::npos) {
    const size_t close = find_bytes(text, kCdataClose, p + 1);
    if (close == std::string_view::npos) break;
    const size_t end = close + kCdataClose.size();
    sections.emplace_back(p, end);
    p = find_cdata_open(text, end);
  }
  return sections;
}

std::string_view section_content(std::string_view text, const std::pair<size_t, size_t>& section) {
  const size_t from = section.first + kCdataOpen.size();
  return text.substr(from, section.second - kCdataClose.size() - from);
}

// What stands in a text for CDATA section k (1-based).
void append_marker_reference(std::string& out, std::string_view marker, size_t k) {
  out += marker;
  out += ',';
  out += std::to_string(k);
  out += '.';
}

}  // namespace

int XmlNodeStore::extract_cdata(std::string& text) {
  const size_t first = find_cdata_open(text, 0);
  // Without an opener there is nothing to mark; skip the marker search.
  const std::string marker = first == std::string_view::npos ? std::string() : make_marker(text);
  std::string out;
  const int k = extract_sections(text, marker, first, out);
  if (k > 0) text = std::move(out);
  return k;
}

int XmlNodeStore::extract_cdata_with(std::string& text, const std::string& marker) {
  std::string out;
  const int k = extract_sections(text, marker, find_cdata_open(text, 0), out);
  if (k > 0) text = std::move(out);
  return k;
}

int XmlNodeStore::extract_sections(std::string_view text, const std::string& marker, size_t first_open,
                                   std::string& out) {
  marker_ = marker;
  // No free marker: the sections stay in the text (the parser then skips them as "!" pieces).
  if (marker.empty() || first_open == std::string_view::npos) return 0;
  const Ranges sections = find_cdata_sections(text, first_open);
  if (sections.empty()) return 0;
  out.clear();
  out.reserve(text.size());
  size_t copied = 0;
  for (const auto& section : sections) {
    assign(cdata_.emplace_back(), section_content(text, section));
    out.append(text.substr(copied, section.first - copied));
    append_marker_reference(out, marker, cdata_.size());
    copied = section.second;
  }
  out.append(text.substr(copied));
  return static_cast<int>(sections.size());
}

std::string XmlNodeStore::resolve_marker(std::string_view text) const {
  return std::string(resolve_marker_view(text));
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

// How read_tag takes the text after ">".
struct XmlNodeStore::TagOptions {
  bool read_text = false;         // false: the element gets no text
  bool blank_text_empty = false;  // a text of blanks only reads as ""
  bool resolve_markers = false;   // a marker reference in the text stands for its section's content
  int text_section = -1;          // >= 0: the text is this CDATA section, known from the piece
};

// A tag read by read_tag: views into the piece, into `scratch` or into a CDATA content.
struct XmlNodeStore::TagParts {
  std::string_view name;
  std::string_view text;
  std::string scratch;  // the tag with its "=" tightened, when that changed it
};

int XmlNodeStore::read_tag(std::string_view piece, size_t gt, const TagOptions& options, TagParts& out,
                           std::vector<XmlAttribute>& attributes) const {
  out.name = std::string_view();
  out.text = std::string_view();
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
    out.scratch = tighten_equals(content);
    content = out.scratch;
  }
  // A trailing "/" is a part of its own, and such a part is always dropped below.
  if (!content.empty() && content.back() == '/') content.remove_suffix(1);
  if (bare) {
    out.name = content;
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
      out.name = part;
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
  if (options.read_text) {
    // A blank text holds no section and no marker, so one check after resolving covers both.
    const std::string_view after(piece.data() + gt + 1, piece.size() - gt - 1);
    if (options.text_section >= 0) {
      out.text = str(cdata_[options.text_section]);
    } else {
      out.text = options.resolve_markers ? resolve_marker_view(after) : after;
    }
    if (options.blank_text_empty && is_blank(out.text)) out.text = std::string_view();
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
  TagOptions options;
  options.read_text = read_text;
  options.resolve_markers = true;
  TagParts tag;
  const int status =
      read_tag(piece.substr(0, length), static_cast<size_t>(gt), options, tag, record.attributes);
  record.name.assign(tag.name);
  record.text.assign(tag.text);
  return status;
}

int XmlNodeStore::parse_fail() {
  clear();
  return 0;
}

// One pass over the loaded text (text_) that fills the node table. The text is cut into pieces at
// "<"; a piece is one tag followed by its text. Elements are numbered as they end, so a child is
// stored before its parent and the root, ending last, gets the highest number.
//
// CDATA sections stay in place: the cutter steps over them, and a text that is a section refers to
// its content (section k is cdata_[k]).
struct XmlNodeStore::Reader {
  struct Flags {
    bool quote_aware = true;  // a "<" between double quotes does not cut
    // Texts may hold marker references: the text went through extract_cdata.
    bool resolve_markers = false;
  };

  Reader(XmlNodeStore& store, const Ranges& sections, Flags flags);
  int run();

 private:
  // An element whose end tag has not been seen yet.
  struct OpenElement {
    OpenElement() noexcept {}  // no zeroing before construction, as for Record

    Span name;
    Span text;
    std::vector<XmlAttribute> attributes;
    size_t first_child = 0;  // where its children start in open_children_
  };

  static std::vector<int>& fresh_child_numbers(XmlNodeStore& store);
  bool next_piece();
  bool skip_piece();
  bool find_tag_end();
  void place_sections();
  void spell_with_markers();
  bool slash_before_gt() const { return gt_ > 0 && piece_[gt_ - 1] == '/'; }
  int read_end_tag();
  int read_empty_element();
  int read_start_tag();
  bool is_bare_start_tag() const;
  void read_bare_start_tag(OpenElement& e);
  bool is_own_end_tag(std::string_view name) const;
  void close_element();
  void finish();
  Span to_span(std::string_view v);

  XmlNodeStore& store_;
  std::vector<Record>& records_;
  const std::string_view text_;
  const Ranges& sections_;
  const Flags flags_;
  PieceCutter cutter_;
  std::vector<int>& child_numbers_;  // every loaded child list, one after the other
  // The bottom entry stands for the placeholder element that is never stored.
  std::vector<OpenElement> stack_;
  // Children of all open elements, innermost last; an element's list is the tail from its start.
  std::vector<int> open_children_;
  std::vector<XmlAttribute> attributes_;  // of an empty-element tag, reused
  TagParts tag_;
  std::string spelled_;  // a piece with its sections written as marker references
  int last_ = 0;         // the number given most recently
  size_t next_section_ = 0;

  // The piece being read.
  std::string_view piece_;
  bool pending_ = false;  // cut already by a look-ahead and still to be read
  size_t start_ = 0;      // position of piece_ in the text
  size_t first_ = 0;      // the sections inside the piece: [first_, end_)
  size_t end_ = 0;
  size_t gt_ = 0;  // the last ">" outside the sections
  bool section_in_tag_ = false;
  int text_section_ = -1;  // the section the text is, when the piece shows that
  bool by_marker_ = false;
};

XmlNodeStore::Reader::Reader(XmlNodeStore& store, const Ranges& sections, Flags flags)
    : store_(store),
      records_(store.records_),
      text_(*store.text_),
      sections_(sections),
      flags_(flags),
      cutter_(text_, '<', flags.quote_aware, &sections),
      child_numbers_(fresh_child_numbers(store)),
      stack_(1) {
  // Numbers are positions in the table, so the table starts empty; the CDATA table stays.
  records_.clear();
  store.free_.clear();
  store.free_head_ = 0;
  store.root_ = 0;
}

// The loaded child lists share one array; a copy of the store may still hold the last one.
std::vector<int>& XmlNodeStore::Reader::fresh_child_numbers(XmlNodeStore& store) {
  if (!store.child_numbers_ || store.child_numbers_.use_count() > 1)
    store.child_numbers_ = std::make_shared<std::vector<int>>();
  store.child_numbers_->clear();
  return *store.child_numbers_;
}

int XmlNodeStore::Reader::run() {
  while (next_piece()) {
    if (skip_piece()) continue;
    if (!find_tag_end()) return store_.parse_fail();
    place_sections();
    int status;
    if (piece_[0] == '/') {
      status = read_end_tag();
    } else if (slash_before_gt()) {
      status = read_empty_element();
    } else {
      status = read_start_tag();
    }
    if (!status) return store_.parse_fail();
    if (last_ + static_cast<int>(stack_.size()) > kMaxXmlElements + 1) {
      store_.parse_fail();
      std::vector<Record>().swap(records_);  // the table a refused document grew goes too
      store_.refused_for_size_ = true;
      return 0;
    }
  }
  finish();
  return 1;
}

inline bool XmlNodeStore::Reader::next_piece() {
  if (pending_) {
    pending_ = false;
  } else if (!cutter_.next(piece_)) {
    return false;
  }
  start_ = static_cast<size_t>(piece_.data() - text_.data());
  const size_t stop = start_ + piece_.size();
  first_ = next_section_;
  end_ = first_;
  while (end_ < sections_.size() && sections_[end_].first < stop) ++end_;
  next_section_ = end_;
  return true;
}

// Blanks, the declaration and processing instructions ("?"), comments and document types ("!").
inline bool XmlNodeStore::Reader::skip_piece() {
  return is_blank(piece_) || piece_[0] == '?' || piece_[0] == '!';
}

// The last ">" outside the sections; a section before it lies inside the tag.
inline bool XmlNodeStore::Reader::find_tag_end() {
  section_in_tag_ = false;
  if (first_ == end_) {
    gt_ = piece_.rfind('>');
    return gt_ != std::string_view::npos;
  }
  size_t segment_end = start_ + piece_.size();
  for (size_t j = end_;; --j) {
    const size_t segment_begin = j > first_ ? sections_[j - 1].second : start_;
    const size_t at = std::string_view(text_.data() + segment_begin, segment_end - segment_begin).rfind('>');
    if (at != std::string_view::npos) {
      gt_ = segment_begin + at - start_;
      section_in_tag_ = j > first_;
      return true;
    }
    if (j == first_) return false;
    segment_end = sections_[j - 1].first;
  }
}

// Decides how the piece's sections are read: a text that starts with a section is that section;
// anything rarer (a section inside a tag or an end tag) reads as it does with the sections replaced
// by marker references.
inline void XmlNodeStore::Reader::place_sections() {
  text_section_ = -1;
  by_marker_ = flags_.resolve_markers;
  if (first_ == end_) return;
  if (!section_in_tag_ && piece_[0] != '/') {
    text_section_ = static_cast<int>(first_);
  } else {
    spell_with_markers();
  }
}

void XmlNodeStore::Reader::spell_with_markers() {
  spelled_.clear();
  size_t at = start_;
  for (size_t j = first_; j < end_; ++j) {
    spelled_.append(text_.substr(at, sections_[j].first - at));
    append_marker_reference(spelled_, store_.marker_, j + 1);
    at = sections_[j].second;
  }
  spelled_.append(text_.substr(at, start_ + piece_.size() - at));
  piece_ = spelled_;
  gt_ = piece_.rfind('>');
  by_marker_ = true;
}

inline int XmlNodeStore::Reader::read_end_tag() {
  if (slash_before_gt()) return 0;
  // Only the placeholder is open: nothing for this end tag to close.
  if (stack_.size() < 2) return 0;
  if (!end_tag_matches(piece_, store_.str(stack_.back().name))) return 0;
  close_element();
  return 1;
}

inline int XmlNodeStore::Reader::read_empty_element() {
  TagOptions options;
  options.blank_text_empty = true;
  options.resolve_markers = by_marker_;
  if (!store_.read_tag(piece_, gt_, options, tag_, attributes_)) return 0;
  const int number = ++last_;
  records_.emplace_back(to_span(tag_.name), Span(), std::move(attributes_), number);
  attributes_.clear();
  if (stack_.size() > 1) open_children_.push_back(number);
  return 1;
}

inline int XmlNodeStore::Reader::read_start_tag() {
  OpenElement& e = stack_.emplace_back();
  e.first_child = open_children_.size();
  if (is_bare_start_tag()) {
    read_bare_start_tag(e);
    return 1;
  }
  TagOptions options;
  options.read_text = true;
  options.blank_text_empty = true;
  options.resolve_markers = by_marker_;
  options.text_section = text_section_;
  if (!store_.read_tag(piece_, gt_, options, tag_, e.attributes)) return 0;
  e.name = to_span(tag_.name);
  e.text = to_span(tag_.text);
  return 1;
}

// A bare name straight from the text (the common start tag) needs no part cutting.
inline bool XmlNodeStore::Reader::is_bare_start_tag() const {
  if (by_marker_ || text_section_ >= 0) return false;
  for (size_t i = 0; i < gt_; ++i) {
    if (piece_[i] == ' ' || piece_[i] == '=') return false;
  }
  return true;
}

inline void XmlNodeStore::Reader::read_bare_start_tag(OpenElement& e) {
  const std::string_view after(piece_.data() + gt_ + 1, piece_.size() - gt_ - 1);
  e.name = gt_ == 0 ? Span() : Span{start_, gt_, -1};
  e.text = is_blank(after) ? Span() : Span{start_ + gt_ + 1, after.size(), -1};
  // A leaf: the next piece is mostly its own end tag and blanks, which close it at once.
  const std::string_view name(piece_.data(), gt_);
  if (!cutter_.next(piece_)) return;
  pending_ = true;
  if (is_own_end_tag(name)) {
    close_element();
    pending_ = false;
  }
}

// Whether piece_ (cut but not yet read) is "/" + name + ">" and blanks, holds no section, and name
// has nothing that the end-tag reading would strip.
inline bool XmlNodeStore::Reader::is_own_end_tag(std::string_view name) const {
  const size_t n = name.size();
  const size_t piece_stop = static_cast<size_t>(piece_.data() - text_.data()) + piece_.size();
  return n > 0 && piece_.size() > n + 1 && piece_[0] == '/' && piece_[n + 1] == '>' &&
         std::memcmp(piece_.data() + 1, name.data(), n) == 0 &&
         (next_section_ == sections_.size() || sections_[next_section_].first >= piece_stop) &&
         is_blank(piece_.substr(n + 2)) && std::none_of(name.begin(), name.end(), [](char c) {
           return is_blank_byte(c) || c == '/' || c == '>';
         });
}

// Stores the element on top of the stack, which its end tag closes.
inline void XmlNodeStore::Reader::close_element() {
  OpenElement& e = stack_.back();
  const int number = ++last_;
  Record& r = records_.emplace_back(e.name, e.text, std::move(e.attributes), number);
  const size_t first_child = e.first_child;
  const int count = static_cast<int>(open_children_.size() - first_child);
  r.kids.view(child_numbers_.size(), count);
  child_numbers_.insert(child_numbers_.end(),
                        open_children_.begin() + static_cast<std::ptrdiff_t>(first_child),
                        open_children_.end());
  for (int i = 0; i < count; ++i) {
    Record& child = records_[open_children_[first_child + i] - 1];
    child.parent = number;
    child.slot = i;
  }
  open_children_.resize(first_child);
  stack_.pop_back();
  if (stack_.size() > 1) open_children_.push_back(number);
}

// Elements left open are dropped; their stored children keep parent 0 and belong to no list.
void XmlNodeStore::Reader::finish() {
  for (Record& r : records_) r.kids.bind(child_numbers_.data());
  store_.root_ = last_;
}

// Views into the text become ranges directly; anything else is copied.
inline XmlNodeStore::Span XmlNodeStore::Reader::to_span(std::string_view v) {
  const size_t at = static_cast<size_t>(v.data() - text_.data());
  return v.data() >= text_.data() && at + v.size() <= text_.size() && !v.empty() ? Span{at, v.size(), -1}
                                                                                 : store_.span_of(v);
}

int XmlNodeStore::parse(std::string_view text, bool quote_aware) {
  own_cdata();  // the CDATA table stays
  if (text_ && text_.use_count() == 1) {
    text_->assign(text.data(), text.size());
  } else {
    text_ = std::make_shared<std::string>(text);
  }
  text_data_ = text_->data();
  const Ranges no_sections;
  return Reader(*this, no_sections, {quote_aware, !marker_.empty() && !cdata_.empty()}).run();
}

int XmlNodeStore::load(std::string_view bytes, bool convert_any_encoding, bool quote_aware) {
  std::shared_ptr<std::string> buffer = std::move(text_);  // reused when no copy shares it
  std::shared_ptr<std::vector<int>> child_numbers = std::move(child_numbers_);
  clear();
  child_numbers_ = std::move(child_numbers);
  // The declared encoding decides; valid UTF-8 that is to be read as UTF-8 and holds only
  // characters GBK has is used as it stands (the conversion would not change a byte).
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const std::string_view up_to_nul = bytes.substr(0, bytes.find('\0'));
  if (kestrova::apply_declared_encoding(up_to_nul, convert_any_encoding) == DeclaredEncoding::Utf8 &&
      is_valid_utf8(up_to_nul) && gbk_holds_every_character(up_to_nul)) {
    // A byte-order mark says how the bytes are encoded; it is not part of the document.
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
  const std::string_view text = *text_;
  Ranges sections;
  const size_t first_open = find_cdata_open(text, 0);
  if (first_open != std::string_view::npos) {
    marker_ = make_marker(text);
    // No free marker: the sections stay ordinary text (the reader then skips them as "!" pieces).
    if (!marker_.empty()) sections = find_cdata_sections(text, first_open);
    for (const auto& section : sections) {
      const std::string_view content = section_content(text, section);
      cdata_.push_back(Span{static_cast<size_t>(content.data() - text.data()), content.size(), -1});
    }
  }
  return Reader(*this, sections, {quote_aware, false}).run();
}

}  // namespace kestrova
