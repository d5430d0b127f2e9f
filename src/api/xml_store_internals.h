#pragma once
// What the node table (xml_node_store.cpp) and its loader (xml_loader.cpp) share: byte scanning
// and the record layout. Internal to src/api.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "api/xml_child_list.h"
#include "api/xml_node_store.h"

namespace kestrova {
namespace xml_detail {

inline constexpr std::string_view kCdataOpen = "<![CDATA[";
inline constexpr std::string_view kCdataClose = "]]>";

// Space, tab, CR, LF.
inline bool is_blank_byte(char c) {
  constexpr uint64_t kBlanks = (1ULL << ' ') | (1ULL << '\t') | (1ULL << '\r') | (1ULL << '\n');
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kBlanks >> u) & 1) != 0;
}

inline bool is_blank(std::string_view s) {
  for (char c : s) {
    if (!is_blank_byte(c)) return false;
  }
  return true;
}

// Decimal text to a number the lenient way: leading blanks, a sign, digits; anything else reads as 0.
// Saturates instead of overflowing.
inline long long read_number(std::string_view s) {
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
inline size_t find_byte(std::string_view s, char c, size_t from) {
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
inline size_t find_bytes(std::string_view s, std::string_view needle, size_t from, size_t key = 0) {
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

inline size_t find_cdata_open(std::string_view s, size_t from) { return find_bytes(s, kCdataOpen, from, 2); }

}  // namespace xml_detail

// One element of the node table; number k is entry k-1 of records_.
struct XmlNodeStore::Record {
  // User-provided so that emplace_back() does not zero the whole record before constructing it.
  Record() noexcept {}
  Record(Span n, Span t, std::vector<XmlAttribute>&& a, int num) noexcept
      : name(n), text(t), attributes(std::move(a)), number(num) {}

  Span name;                             // the tag name
  Span text;                             // the character data; empty when none
  std::vector<XmlAttribute> attributes;  // in document order; a name may repeat
  xml_detail::ChildList kids;            // numbers of the child elements, in document order
  int parent = 0;                        // number of the parent; 0 at top level, and 0 may also name the root
  int number = 0;                        // the element's own number
  int slot = -1;                         // place in the parent's child list; -1 when in none
  bool is_free = false;                  // removed; the number waits in free_ to be reused
};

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

}  // namespace kestrova
