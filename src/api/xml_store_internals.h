#pragma once
// What the node table (xml_node_store.cpp) and its loader (xml_loader.cpp) share: byte scanning,
// child lists and the record layout. Internal to src/api.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "api/xml_node_store.h"

namespace kestrova {
namespace xml_detail {

inline constexpr std::string_view kCdataOpen = "<![CDATA[";
inline constexpr std::string_view kCdataClose = "]]>";
// Below this many children a plain scan beats the name index.
inline constexpr int kIndexMinChildren = 16;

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

}  // namespace xml_detail

struct XmlNodeStore::Record {
  // User-provided so that emplace_back() does not zero the whole record before constructing it.
  Record() noexcept {}
  Record(Span n, Span t, std::vector<XmlAttribute>&& a, int num) noexcept
      : name(n), text(t), attributes(std::move(a)), number(num) {}

  Span name;
  Span text;
  std::vector<XmlAttribute> attributes;
  xml_detail::ChildList kids;
  int parent = 0;
  int number = 0;
  int slot = -1;  // place in the owner's child list; -1 when in none (top level)
  bool is_free = false;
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
