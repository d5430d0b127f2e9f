#pragma once
// The child list of an element in the node table: child numbers in document order, holes where
// children were removed, and position and name lookups built on demand. Internal to src/api.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {
namespace xml_detail {

// Below this many children a plain scan beats the name index.
inline constexpr int kIndexMinChildren = 16;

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

  std::vector<int> slots_;                 // child numbers in document order, 0 = removed (when not a view)
  const int* view_ = nullptr;              // the list's start in the shared array, once bound
  size_t view_at_ = 0;                     // where the list starts in the shared array
  int view_count_ = 0;                     // > 0: the list is the view
  int live_ = 0;                           // children not removed
  mutable std::unique_ptr<ChildAux> aux_;  // built on first use; dropped when the slots are rewritten
};

}  // namespace xml_detail
}  // namespace kestrova
