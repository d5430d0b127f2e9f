/*
 * Implements XmlNodeStore's record access, editing, path lookup and serialising over records_,
 * where entry k-1 holds element number k and number 0 stands for the root. Every lookup goes
 * through record(), which rejects numbers out of range and records marked free. Removed numbers
 * therefore read as invalid until add_node(parent) hands them out again from free_. Names and
 * texts are Spans that read either a range of the loaded text or an owned_ string; the first edit
 * of a range gives it an owned_ slot, and later edits overwrite that slot. A child's slot field
 * must match its place in its owner's child list, so detach, compaction and moves update both
 * together.
 */
#include "api/xml_node_store.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "api/xml_loader_helpers.h"
#include "api/xml_store_internals.h"

namespace kestrova {
namespace {

using namespace xml_detail;

// serialize_node writes this in place of the output's previous contents, and only when the root
// has a name.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";
// Holes are squeezed out once there are this many and more holes than children.
constexpr int kCompactMinHoles = 32;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Store basics

XmlNodeStore::XmlNodeStore() = default;
XmlNodeStore::~XmlNodeStore() = default;
XmlNodeStore::XmlNodeStore(const XmlNodeStore&) = default;
XmlNodeStore& XmlNodeStore::operator=(const XmlNodeStore&) = default;
XmlNodeStore::XmlNodeStore(XmlNodeStore&&) noexcept = default;
XmlNodeStore& XmlNodeStore::operator=(XmlNodeStore&&) noexcept = default;

// Only this store's share of the loaded text and child lists is dropped; copies made earlier keep
// reading theirs.
void XmlNodeStore::clear() {
  records_.clear();
  text_.reset();
  text_data_ = nullptr;
  child_numbers_.reset();
  owned_.clear();
  cdata_.clear();
  marker_.clear();
  root_ = 0;
  refused_for_size_ = false;
  free_.clear();
  free_head_ = 0;
}

// An owned span keeps its owned_ index for good and is overwritten in place, so owned_ only grows;
// a range span gets a new owned_ entry on its first edit.
void XmlNodeStore::assign(Span& s, std::string_view v) {
  if (s.own >= 0) {
    owned_[s.own].assign(v.data(), v.size());
    return;
  }
  std::string copy(v);  // v may lie in owned_, which may move when it grows
  s.own = static_cast<int>(owned_.size());
  owned_.push_back(std::move(copy));
}

// An owned span becomes empty but keeps its owned_ slot for the next assign; a range span falls
// back to the default, an empty range with no owned slot.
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
    // Empty ranges and already owned contents are skipped, so only non-empty ranges copy out of
    // text_.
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

// With no root (root_ 0), number 0 stays 0 and record() then rejects it.
int XmlNodeStore::real_number(int number) const { return number == 0 ? root_ : number; }

// Accepts 1..records_.size() after mapping 0 to the root; e.g. number 0 with root_ 3 reads
// records_[2], unless that record is free.
const XmlNodeStore::Record* XmlNodeStore::record(int number) const {
  const int n = real_number(number);
  if (n < 1 || n > static_cast<int>(records_.size())) return nullptr;
  const Record& r = records_[n - 1];
  return r.is_free ? nullptr : &r;
}

XmlNodeStore::Record* XmlNodeStore::record(int number) {
  return const_cast<Record*>(static_cast<const XmlNodeStore*>(this)->record(number));
}

// A slot below 0 means r sits in no child list (the root, or a detached element), so it has no
// owner even if parent is set.
XmlNodeStore::Record* XmlNodeStore::owner(const Record& r) {
  if (r.slot < 0) return nullptr;
  return record(r.parent);
}

int XmlNodeStore::node_state(int number) const {
  const Record* r = record(number);
  if (!r) return -1;
  return r->number == root_ ? 0 : 1;
}

// The attribute and child lists are emptied before the lookup, so a miss returns 0 with both lists
// empty and the other fields unchanged.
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

// Entries before free_head_ have already been reused, so only the rest is returned.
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
  // erase_slot leaves a hole; once there are 32 or more holes and more holes than children (e.g.
  // 40 holes, 10 children) the list is compacted. The callback rewrites each moved child's slot so
  // Record.slot stays in step with the list.
  Record* o = owner(r);
  if (o) {
    o->kids.erase_slot(r.slot);
    if (o->kids.holes() >= kCompactMinHoles && o->kids.holes() > o->kids.size()) {
      o->kids.compact([&](int child, int slot) { records_[child - 1].slot = slot; });
    }
  }
  r.slot = -1;
}

// Returns -1 for an invalid number and 0 for the root, which is never removed; otherwise it
// returns the number of direct children released.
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
    // A record already freed is neither queued twice nor descended into.
    if (c.is_free) continue;
    c.is_free = true;
    free_.push_back(child);
    stack.emplace_back(child, 0);
  }
  // Counted before the walk, so this is the number of direct children, not the size of the
  // subtree.
  return direct;
}

// A rename is also passed to the owner's child list, which keeps names for find_first. For a move,
// position plus move_by is summed in long long; e.g. position 3 with move_by -1 targets position 2
// and the two siblings exchange slots. A target outside the list or at the element itself leaves
// the order alone, and 1 is still returned.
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

// The new root has an empty name, so serialize() returns "" until it is named.
int XmlNodeStore::add_node() {
  clear();
  records_.emplace_back();
  records_.back().number = 1;
  root_ = 1;
  return 1;
}

// Freed numbers are reused first, oldest first. Once more than 64 have been taken and they make up
// over half of free_ (e.g. head 65 of 100), the taken front is erased so free_ does not grow
// without bound.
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
  // New elements join the end of the parent's list with an empty name, matching their empty name
  // Span.
  r.slot = p.kids.push_back(number, std::string_view());
  return number;
}

// attribute_text is parsed and then cleared for every command. "+" appends, even duplicate names.
// "-" drops every attribute whose name was given. "%" only updates names already present, so list
// a=1 b=2 with text b=3 c=4 gives a=1 b=3. "<" replaces the list. ">" writes the list back into
// attribute_text as name="value" pairs, each with a leading space. Any other command only clears
// the text.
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
  // A result of 0 means no child has that name; resolve_segment turns it into -1.
  return parent.kids.find_first(name, [this](int n) { return str(records_[n - 1].name); });
}

// current -1 means no segment has been read yet. "@#n" names any live element directly, wherever
// it appears, and a read of zero is accepted only as "@#0". "@n" takes the child at position n,
// and as a first segment only "@1", the root. A plain name must match the root's name when it
// comes first and a child's name after that. The root comes back as 0.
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
  // An unnamed root matches an empty first segment, so the path "" finds an unnamed root.
  if (!here) return root_ != 0 && str(records_[root_ - 1].name) == segment ? 0 : -1;
  const int child = find_child(*here, segment);
  return child == 0 ? -1 : child;
}

// Each slash-separated segment resolves from the last; e.g. "doc/item/@2" matches a root named
// doc, then its first child named item, then that child's child at position 2. The first failing
// segment gives -1.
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

// Climbs parent links, recording each element's position in its owner, and gives "@1" for the
// root; e.g. the first child of the root's second child gives "@1/@2/@1". A detached element, a
// broken link or more steps than there are records gives "".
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
// Serialising

std::string XmlNodeStore::serialize() const {
  std::string text;
  serialize_node(0, text);
  return text;
}

// Number 0 writes the whole document, replacing text with the declaration; any other number
// appends one element's subtree to text. The walk is depth first without recursion: each element
// opens when reached and closes when its slots run out. Its own text follows the opening tag and
// comes before its children. Text containing '<' is wrapped between kCdataOpen and kCdataClose.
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
