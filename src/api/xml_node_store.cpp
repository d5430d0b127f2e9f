#include "api/xml_node_store.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>

#include "text/codepage.h"

namespace kestrova {
namespace {

constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
// Below this many children a plain scan beats the name index.
constexpr int kIndexMinChildren = 16;
// Holes are squeezed out once there are this many and more holes than children.
constexpr int kCompactMinHoles = 32;

// Space, tab, CR, LF.
bool is_blank_byte(char c) {
  constexpr uint64_t kBlanks = (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\n');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kBlanks >> u) & 1) != 0;
}

bool is_blank(std::string_view s) {
  for (char c : s) {
    if (!is_blank_byte(c)) return false;
  }
  return true;
}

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

// Decimal text to a number the lenient way: leading blanks, a sign, digits; anything else reads as 0.
// Saturates instead of overflowing.
long long read_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (value < (1LL << 40)) value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

// Position of byte c in s at or after `from`: short stretches inline (markup is dense), long ones
// by memchr.
size_t find_byte(std::string_view s, char c, size_t from) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  const size_t n = s.size();
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  size_t i = from;
  // Eight bytes at a time; the lowest flagged byte is exact.
  for (const size_t inline_end = std::min(n, from + 64); i + 8 <= inline_end; i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    const uint64_t x = word ^ pattern;
    const uint64_t hit = (x - kOnes) & ~x & kHighs;
    if (hit) return i + static_cast<size_t>(std::countr_zero(hit) / 8);
  }
  if (i + 8 > n) {
    for (; i < n; ++i) {
      if (s[i] == c) return i;
    }
    return std::string_view::npos;
  }
  const void* hit = std::memchr(s.data() + i, c, n - i);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : std::string_view::npos;
}

// Position of `needle` at or after `from`, found by scanning for its byte at `key` (pick a byte
// that is rare in markup: memchr then skips far).
size_t find_bytes(std::string_view s, std::string_view needle, size_t from, size_t key = 0) {
  if (needle.empty()) return from <= s.size() ? from : std::string_view::npos;
  const char k = needle[key];
  size_t at = from + key;
  while (at < s.size()) {
    const void* hit = std::memchr(s.data() + at, k, s.size() - at);
    if (!hit) return std::string_view::npos;
    at = static_cast<size_t>(static_cast<const char*>(hit) - s.data());
    const size_t start = at - key;
    if (start + needle.size() <= s.size() && s.compare(start, needle.size(), needle) == 0) return start;
    ++at;
  }
  return std::string_view::npos;
}

size_t find_cdata_open(std::string_view s, size_t from) { return find_bytes(s, kCdataOpen, from, 2); }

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
// Child lists

namespace {

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Lazily built helpers of a long or holed child list; a cache, rebuilt when dropped.
struct ChildAux {
  std::vector<int> fenwick;  // live counts per slot, 1-based; empty = not built
  bool indexed = false;
  // Min-heaps of slots per child name; stale entries are dropped when they reach the top.
  std::unordered_map<std::string, std::vector<int>, TransparentHash, std::equal_to<>> by_name;
};

// A loaded list is a view into the load's shared, never changed array of child numbers; the first
// edit gives the list its own copy, and so does copying (a copied document is mostly edited).
class ChildList {
 public:
  ChildList() = default;
  ChildList(const ChildList& o) : slots_(o.numbers(), o.numbers() + o.slot_count()), live_(o.live_) {}
  ChildList& operator=(const ChildList& o) {
    if (this != &o) {
      slots_.assign(o.numbers(), o.numbers() + o.slot_count());
      view_ = nullptr;
      view_count_ = 0;
      live_ = o.live_;
      aux_.reset();
    }
    return *this;
  }
  ChildList(ChildList&&) noexcept = default;
  ChildList& operator=(ChildList&&) noexcept = default;

  int size() const { return live_; }
  int slot_count() const { return view_count_ > 0 ? view_count_ : static_cast<int>(slots_.size()); }
  int holes() const { return slot_count() - live_; }
  int at_slot(int slot) const { return numbers()[slot]; }

  // Entries [at, at + count) of the shared array, which bind() names once it is complete.
  void view(size_t at, int count) {
    slots_.clear();
    view_ = nullptr;
    view_at_ = at;
    view_count_ = count;
    live_ = count;
    aux_.reset();
  }
  void bind(const int* shared) {
    if (view_count_ > 0) view_ = shared + view_at_;
  }

  void reset() {
    slots_.clear();
    view_count_ = 0;
    view_ = nullptr;
    live_ = 0;
    aux_.reset();
  }

  int push_back(int number, std::string_view name) {
    own();
    const int slot = slot_count();
    slots_.push_back(number);
    ++live_;
    if (aux_) {
      if (!aux_->fenwick.empty()) {
        // Fenwick append: node i covers (i - lowbit(i), i].
        const int i = slot + 1;
        const int covered_from = i - (i & -i);
        aux_->fenwick.push_back(1 + prefix(i - 1) - prefix(covered_from));
      }
      if (aux_->indexed) heap_push(name, slot);
    }
    return slot;
  }

  void erase_slot(int slot) {
    own();
    slots_[slot] = 0;
    --live_;
    if (aux_ && !aux_->fenwick.empty()) {
      for (int i = slot + 1; i < static_cast<int>(aux_->fenwick.size()); i += i & -i) --aux_->fenwick[i];
    }
  }

  void swap_slots(int a, int b, std::string_view name_now_at_a, std::string_view name_now_at_b) {
    own();
    std::swap(slots_[a], slots_[b]);
    if (aux_ && aux_->indexed) {
      heap_push(name_now_at_a, a);
      heap_push(name_now_at_b, b);
    }
  }

  void renamed(int slot, std::string_view new_name) {
    if (aux_ && aux_->indexed) heap_push(new_name, slot);
  }

  // 1-based position among live children -> slot; -1 when out of range.
  int nth_slot(long long position) const {
    if (position < 1 || position > live_) return -1;
    if (holes() == 0) return static_cast<int>(position - 1);
    const std::vector<int>& f = fenwick();
    int index = 0;
    long long remaining = position;
    int step = 1;
    while (step * 2 < static_cast<int>(f.size())) step *= 2;
    for (; step > 0; step /= 2) {
      const int next = index + step;
      if (next < static_cast<int>(f.size()) && f[next] < remaining) {
        index = next;
        remaining -= f[next];
      }
    }
    return index;  // slot index + 1 - 1
  }

  int position_of(int slot) const {
    if (holes() == 0) return slot + 1;
    fenwick();
    return prefix(slot + 1);
  }

  template <class NameOf>
  int find_first(std::string_view name, const NameOf& name_of) const {
    if (live_ < kIndexMinChildren) {
      for (int slot = 0; slot < slot_count(); ++slot) {
        const int number = at_slot(slot);
        if (number != 0 && name_of(number) == name) return number;
      }
      return 0;
    }
    if (!aux_ || !aux_->indexed) build_index(name_of);
    auto it = aux_->by_name.find(name);
    if (it == aux_->by_name.end()) return 0;
    std::vector<int>& heap = it->second;
    while (!heap.empty()) {
      const int number = at_slot(heap.front());
      if (number != 0 && name_of(number) == name) return number;
      std::pop_heap(heap.begin(), heap.end(), std::greater<>());
      heap.pop_back();
    }
    return 0;
  }

  template <class Fn>
  void for_each(const Fn& fn) const {
    const int* n = numbers();
    for (int slot = 0, count = slot_count(); slot < count; ++slot) {
      if (n[slot] != 0) fn(n[slot]);
    }
  }

  // Squeezes out holes; moved(number, new_slot) for every child.
  template <class Moved>
  void compact(const Moved& moved) {
    own();
    int out = 0;
    for (int number : slots_) {
      if (number == 0) continue;
      slots_[out] = number;
      moved(number, out);
      ++out;
    }
    slots_.resize(out);
    aux_.reset();
  }

 private:
  ChildAux& aux() const {
    if (!aux_) aux_ = std::make_unique<ChildAux>();
    return *aux_;
  }

  const std::vector<int>& fenwick() const {
    ChildAux& a = aux();
    if (a.fenwick.empty()) {
      const int n = slot_count();
      a.fenwick.assign(n + 1, 0);
      for (int i = 1; i <= n; ++i) {
        a.fenwick[i] += at_slot(i - 1) != 0 ? 1 : 0;
        const int parent = i + (i & -i);
        if (parent <= n) a.fenwick[parent] += a.fenwick[i];
      }
    }
    return a.fenwick;
  }

  int prefix(int i) const {
    int sum = 0;
    for (; i > 0; i -= i & -i) sum += aux_->fenwick[i];
    return sum;
  }

  template <class NameOf>
  void build_index(const NameOf& name_of) const {
    ChildAux& a = aux();
    a.by_name.clear();
    for (int slot = 0; slot < slot_count(); ++slot) {
      if (at_slot(slot) == 0) continue;
      const std::string_view name = name_of(at_slot(slot));
      auto it = a.by_name.find(name);
      if (it == a.by_name.end()) it = a.by_name.emplace(std::string(name), std::vector<int>()).first;
      it->second.push_back(slot);  // ascending order is already a heap
    }
    a.indexed = true;
  }

  void heap_push(std::string_view name, int slot) {
    auto it = aux_->by_name.find(name);
    if (it == aux_->by_name.end()) it = aux_->by_name.emplace(std::string(name), std::vector<int>()).first;
    it->second.push_back(slot);
    std::push_heap(it->second.begin(), it->second.end(), std::greater<>());
  }

  const int* numbers() const { return view_count_ > 0 ? view_ : slots_.data(); }
  void own() {
    if (view_count_ == 0) return;
    slots_.assign(view_, view_ + view_count_);
    view_ = nullptr;
    view_count_ = 0;
  }

  std::vector<int> slots_;  // child numbers in document order, 0 = removed (when not a view)
  const int* view_ = nullptr;
  size_t view_at_ = 0;
  int view_count_ = 0;  // > 0: the list is the view
  int live_ = 0;
  mutable std::unique_ptr<ChildAux> aux_;
};

}  // namespace

struct XmlNodeStore::Record {
  // User-provided so that emplace_back() does not zero the whole record before constructing it.
  Record() noexcept {}
  Record(Span n, Span t, std::vector<XmlAttribute>&& a, int num) noexcept
      : name(n), text(t), attributes(std::move(a)), number(num) {}

  Span name;
  Span text;
  std::vector<XmlAttribute> attributes;
  ChildList kids;
  int parent = 0;
  int number = 0;
  int slot = -1;  // place in the owner's child list; -1 when in none (top level)
  bool is_free = false;
};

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
// Store basics

XmlNodeStore::XmlNodeStore() = default;
XmlNodeStore::~XmlNodeStore() = default;
XmlNodeStore::XmlNodeStore(const XmlNodeStore&) = default;
XmlNodeStore& XmlNodeStore::operator=(const XmlNodeStore&) = default;
XmlNodeStore::XmlNodeStore(XmlNodeStore&&) noexcept = default;
XmlNodeStore& XmlNodeStore::operator=(XmlNodeStore&&) noexcept = default;

void XmlNodeStore::clear() {
  records_.clear();
  text_.reset();
  text_data_ = nullptr;
  child_numbers_.reset();
  owned_.clear();
  cdata_.clear();
  marker_.clear();
  root_ = 0;
  free_.clear();
  free_head_ = 0;
}

inline std::string_view XmlNodeStore::str(const Span& s) const {
  if (s.own >= 0) return owned_[s.own];
  return s.len == 0 ? std::string_view() : std::string_view(text_data_ + s.off, s.len);
}

inline XmlNodeStore::Span XmlNodeStore::span_of(std::string_view v) {
  if (v.empty()) return Span();
  if (text_) {
    const auto begin = reinterpret_cast<uintptr_t>(text_->data());
    const auto at = reinterpret_cast<uintptr_t>(v.data());
    if (at >= begin && at + v.size() <= begin + text_->size()) return Span{at - begin, v.size(), -1};
  }
  Span s;
  assign(s, v);
  return s;
}

void XmlNodeStore::assign(Span& s, std::string_view v) {
  if (s.own >= 0) {
    owned_[s.own].assign(v.data(), v.size());
    return;
  }
  std::string copy(v);  // v may lie in owned_, which may move when it grows
  s.own = static_cast<int>(owned_.size());
  owned_.push_back(std::move(copy));
}

void XmlNodeStore::reset(Span& s) {
  if (s.own >= 0) {
    owned_[s.own].clear();
  } else {
    s = Span();
  }
}

// CDATA contents that are ranges of the loaded text get copies of their own before the text goes.
void XmlNodeStore::own_cdata() {
  for (Span& c : cdata_) {
    if (c.own < 0 && c.len > 0) assign(c, std::string_view(text_->data() + c.off, c.len));
  }
}

std::vector<std::string> XmlNodeStore::cdata() const {
  std::vector<std::string> out;
  out.reserve(cdata_.size());
  for (const Span& c : cdata_) out.emplace_back(str(c));
  return out;
}

int XmlNodeStore::node_slot_count() const { return static_cast<int>(records_.size()); }

int XmlNodeStore::real_number(int number) const { return number == 0 ? root_ : number; }

const XmlNodeStore::Record* XmlNodeStore::record(int number) const {
  const int n = real_number(number);
  if (n < 1 || n > static_cast<int>(records_.size())) return nullptr;
  const Record& r = records_[n - 1];
  return r.is_free ? nullptr : &r;
}

XmlNodeStore::Record* XmlNodeStore::record(int number) {
  return const_cast<Record*>(static_cast<const XmlNodeStore*>(this)->record(number));
}

XmlNodeStore::Record* XmlNodeStore::owner(const Record& r) {
  if (r.slot < 0) return nullptr;
  return record(r.parent);
}

int XmlNodeStore::node_state(int number) const {
  const Record* r = record(number);
  if (!r) return -1;
  return r->number == root_ ? 0 : 1;
}

int XmlNodeStore::get_node(int number, XmlNode& out) const {
  out.attributes.clear();
  out.children.clear();
  const Record* r = record(number);
  if (!r) return 0;
  out.name = str(r->name);
  out.text = str(r->text);
  out.attributes = r->attributes;
  r->kids.for_each([&](int child) { out.children.push_back(child); });
  out.parent = r->parent;
  out.number = r->number;
  return 1;
}

std::string XmlNodeStore::node_name(int number) const {
  const Record* r = record(number);
  return r ? std::string(str(r->name)) : std::string();
}

std::vector<int> XmlNodeStore::free_list() const {
  return std::vector<int>(free_.begin() + static_cast<std::ptrdiff_t>(free_head_), free_.end());
}

int XmlNodeStore::child_count_of(int number) const {
  const Record* r = record(number);
  return r ? r->kids.size() : 0;
}

std::optional<std::string_view> XmlNodeStore::text_of(int number) const {
  const Record* r = record(number);
  if (!r) return std::nullopt;
  return str(r->text);
}

const std::vector<XmlAttribute>* XmlNodeStore::attributes_of(int number) const {
  const Record* r = record(number);
  return r ? &r->attributes : nullptr;
}

std::vector<XmlAttribute>* XmlNodeStore::mutable_attributes_of(int number) {
  Record* r = record(number);
  return r ? &r->attributes : nullptr;
}

std::vector<std::string> XmlNodeStore::child_names_of(int number) const {
  std::vector<std::string> names;
  const Record* r = record(number);
  if (!r) return names;
  names.reserve(r->kids.size());
  r->kids.for_each([&](int child) { names.emplace_back(str(records_[child - 1].name)); });
  return names;
}

// ---------------------------------------------------------------------------------------------
// Editing

void XmlNodeStore::detach(Record& r) {
  Record* o = owner(r);
  if (o) {
    o->kids.erase_slot(r.slot);
    if (o->kids.holes() >= kCompactMinHoles && o->kids.holes() > o->kids.size()) {
      o->kids.compact([&](int child, int slot) { records_[child - 1].slot = slot; });
    }
  }
  r.slot = -1;
}

int XmlNodeStore::remove_node(int number) {
  const int state = node_state(number);
  if (state != 1) return state;
  Record& r = records_[real_number(number) - 1];
  detach(r);
  return release_subtree(r.number);
}

int XmlNodeStore::release_subtree(int number) {
  // The root stays; an element still in a child list leaves it first so no live list points at a
  // free record.
  if (node_state(number) != 1) return 0;
  Record& top = records_[real_number(number) - 1];
  if (top.slot >= 0) detach(top);
  const int direct = top.kids.size();
  // Depth first, children in order, without recursion.
  thread_local std::vector<std::pair<int, int>> stack;  // number, next slot
  stack.clear();
  stack.emplace_back(top.number, 0);
  top.is_free = true;
  free_.push_back(top.number);
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    const ChildList& kids = records_[current - 1].kids;
    int child = 0;
    while (next < kids.slot_count() && child == 0) child = kids.at_slot(next++);
    if (child == 0) {
      stack.pop_back();
      continue;
    }
    Record& c = records_[child - 1];
    if (c.is_free) continue;
    c.is_free = true;
    free_.push_back(child);
    stack.emplace_back(child, 0);
  }
  return direct;
}

int XmlNodeStore::set_node(int number, const XmlNodeEdit& edit) {
  Record* r = record(number);
  if (!r) return 0;
  if (edit.name && *edit.name != str(r->name)) {
    assign(r->name, *edit.name);
    if (Record* o = owner(*r)) o->kids.renamed(r->slot, str(r->name));
  }
  if (edit.text) assign(r->text, *edit.text);
  if (edit.attributes) r->attributes = *edit.attributes;
  if (edit.move_by && *edit.move_by != 0 && r->number != root_) {
    Record* o = owner(*r);
    if (o) {
      const long long target = static_cast<long long>(o->kids.position_of(r->slot)) + *edit.move_by;
      const int other_slot = o->kids.nth_slot(target);
      if (other_slot >= 0 && other_slot != r->slot) {
        Record& other = records_[o->kids.at_slot(other_slot) - 1];
        o->kids.swap_slots(r->slot, other_slot, str(other.name), str(r->name));
        std::swap(r->slot, other.slot);
      }
    }
  }
  return 1;
}

int XmlNodeStore::add_node() {
  clear();
  records_.emplace_back();
  records_.back().number = 1;
  root_ = 1;
  return 1;
}

int XmlNodeStore::add_node(int parent) {
  if (node_state(parent) == -1) return -1;
  int number;
  if (free_head_ < free_.size()) {
    number = free_[free_head_++];
    if (free_head_ == free_.size()) {
      free_.clear();
      free_head_ = 0;
    } else if (free_head_ > 64 && free_head_ * 2 > free_.size()) {
      free_.erase(free_.begin(), free_.begin() + static_cast<std::ptrdiff_t>(free_head_));
      free_head_ = 0;
    }
    Record& r = records_[number - 1];
    reset(r.name);
    reset(r.text);
    r.attributes.clear();
    r.kids.reset();
    r.is_free = false;
    r.slot = -1;
  } else {
    records_.emplace_back();
    number = static_cast<int>(records_.size());
  }
  Record& r = records_[number - 1];
  r.number = number;
  r.parent = parent;
  Record& p = records_[real_number(parent) - 1];
  r.slot = p.kids.push_back(number, std::string_view());
  return number;
}

void XmlNodeStore::edit_attributes(std::vector<XmlAttribute>& list, std::string_view command,
                                   std::string& attribute_text) {
  std::vector<XmlAttribute> parsed = parse_attribute_text(attribute_text);
  attribute_text.clear();
  if (command == "+") {
    list.insert(list.end(), parsed.begin(), parsed.end());
  } else if (command == "-") {
    std::erase_if(list, [&](const XmlAttribute& a) {
      return std::any_of(parsed.begin(), parsed.end(),
                         [&](const XmlAttribute& p) { return p.name == a.name; });
    });
  } else if (command == "%") {
    for (const XmlAttribute& p : parsed) {
      for (XmlAttribute& a : list) {
        if (a.name == p.name) a.value = p.value;
      }
    }
  } else if (command == ">") {
    for (const XmlAttribute& a : list) attribute_text += " " + a.name + "=\"" + a.value + "\"";
  } else if (command == "<") {
    list = std::move(parsed);
  }
}

// ---------------------------------------------------------------------------------------------
// Paths

int XmlNodeStore::find_child(const Record& parent, std::string_view name) const {
  return parent.kids.find_first(name, [this](int n) { return str(records_[n - 1].name); });
}

int XmlNodeStore::resolve_segment(int current, std::string_view segment) const {
  const Record* here = nullptr;
  if (current >= 0) {
    here = record(current);
    if (!here) return -1;
  }
  if (!segment.empty() && segment[0] == '@') {
    if (segment.size() >= 2 && segment[1] == '#') {
      const long long n = read_number(segment.substr(2));
      if (n == 0) return segment == "@#0" ? 0 : -1;
      if (n < 0 || n > INT_MAX || !record(static_cast<int>(n))) return -1;
      return static_cast<int>(n);
    }
    if (segment.size() == 1) return -1;
    const long long n = read_number(segment.substr(1));
    if (!here) return n == 1 ? 0 : -1;
    const int slot = here->kids.nth_slot(n);
    return slot < 0 ? -1 : here->kids.at_slot(slot);
  }
  if (!here) return root_ != 0 && str(records_[root_ - 1].name) == segment ? 0 : -1;
  const int child = find_child(*here, segment);
  return child == 0 ? -1 : child;
}

int XmlNodeStore::find_number(std::string_view path) const {
  int current = -1;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view segment =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    current = resolve_segment(current, segment);
    if (current < 0) return -1;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const int n = real_number(current);
  return record(n) ? n : -1;
}

int XmlNodeStore::find_node(std::string_view path, XmlNode& out) const {
  out.attributes.clear();
  out.children.clear();
  const int n = find_number(path);
  if (n < 1) return 0;
  return get_node(n, out);
}

std::string XmlNodeStore::positional_path(int number) const {
  const Record* r = record(number);
  if (!r) return "";
  std::vector<int> positions;
  // A node off the root's tree (a second top-level element) has no positional path.
  for (size_t steps = 0; r->number != root_; ++steps) {
    if (r->slot < 0 || steps > records_.size()) return "";
    const Record* o = record(r->parent);
    if (!o) return "";
    positions.push_back(o->kids.position_of(r->slot));
    r = o;
  }
  std::string path = "@1";
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) path += "/@" + std::to_string(*it);
  return path;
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

// ---------------------------------------------------------------------------------------------
// Serialising

std::string XmlNodeStore::serialize() const {
  std::string text;
  serialize_node(0, text);
  return text;
}

void XmlNodeStore::serialize_node(int number, std::string& text) const {
  if (number == 0) {
    if (root_ == 0 || !record(root_) || str(records_[root_ - 1].name).empty()) return;
    text.assign(kDeclaration);
  }
  const Record* top = record(number);
  if (!top) return;
  auto open = [&](const Record& r) {
    text += '<';
    text += str(r.name);
    for (const XmlAttribute& a : r.attributes) {
      text += ' ';
      text += a.name;
      text += "=\"";
      text += a.value;
      text += '"';
    }
    text += '>';
    const std::string_view t = str(r.text);
    if (t.find('<') != std::string_view::npos) {
      text += kCdataOpen;
      text += t;
      text += kCdataClose;
    } else {
      text += t;
    }
  };
  auto close = [&](const Record& r) {
    text += "</";
    text += str(r.name);
    text += '>';
  };
  std::vector<std::pair<const Record*, int>> stack;  // record, next slot
  open(*top);
  stack.emplace_back(top, 0);
  while (!stack.empty()) {
    auto& [r, next] = stack.back();
    int child = 0;
    while (next < r->kids.slot_count() && child == 0) child = r->kids.at_slot(next++);
    if (child == 0) {
      close(*r);
      stack.pop_back();
      continue;
    }
    const Record& c = records_[child - 1];
    open(c);
    stack.emplace_back(&c, 0);
  }
}

}  // namespace kestrova
