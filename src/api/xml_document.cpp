/*
 * XmlDocument is a thin front over one XmlNodeStore that it owns alone and never lets go null.
 * Each path-taking method first turns the path into a node number with find_number, treats a
 * number below 1 as "nothing matched" and returns 0, and otherwise reads or edits that node in the
 * store and returns 1. Attribute methods go through attributes_of or mutable_attributes_of, whose
 * null result stands for an unmatched path. Copies duplicate the whole store, and saving
 * serializes the store's UTF-8 text and writes it as GBK.
 */
#include "api/xml_document.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "api/xml_node_store.h"
#include "base/atomic_file.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

// Applies a store edit to the element a path selects; the status of the path resolution.
int edit_node(XmlNodeStore& store, std::string_view path, const XmlNodeEdit& edit) {
  // A number below 1 means the path matched nothing, so the edit is never applied.
  const int n = store.find_number(path);
  if (n < 1) return 0;
  store.set_node(n, edit);
  return 1;
}

}  // namespace

XmlDocument::XmlDocument() : store_(std::make_unique<XmlNodeStore>()) {}
XmlDocument::~XmlDocument() = default;
// A new store is built from the other's, so the two documents never share a table and edits to one
// do not reach the other.
XmlDocument::XmlDocument(const XmlDocument& other) : store_(std::make_unique<XmlNodeStore>(*other.store_)) {}
XmlDocument& XmlDocument::operator=(const XmlDocument& other) {
  // Assigns into the existing store rather than replacing the pointer, so store_ stays non-null
  // throughout.
  if (this != &other) *store_ = *other.store_;
  return *this;
}

int XmlDocument::create_root(std::string_view name) {
  if (name.empty()) return 0;
  const char first = name.front();
  // '@' starts numbered path steps such as "@1", so a root named that way could not be reached by
  // a path.
  if (first == '@' || first == '<' || first == ' ' || first == '\t' || first == '\r' || first == '\n')
    return 0;
  store_->add_node();
  XmlNodeEdit edit;
  edit.name = std::string(name);
  store_->set_node(1, edit);
  return 1;
}

int XmlDocument::load(std::string_view bytes, bool convert_any_encoding, bool quote_aware) {
  return store_->load(bytes, convert_any_encoding, quote_aware);
}

bool XmlDocument::refused_for_size() const { return store_->refused_for_size(); }

int XmlDocument::save(const std::string& file_path) const {
  return write_file_atomically(file_path, to_bytes()).ok ? 1 : 0;
}

// The store serializes as UTF-8; the conversion gives the GBK bytes that save writes.
std::string XmlDocument::to_bytes() const { return utf8_to_gbk(store_->serialize()); }

void XmlDocument::clear() { store_->clear(); }

int XmlDocument::get_root_name(std::string& name) const {
  // A state of -1 for number 0 is read as "no root": the name is cleared and the status is 0.
  if (store_->node_state(0) == -1) {
    name.clear();
    return 0;
  }
  name = store_->node_name(0);
  return 1;
}

int XmlDocument::get_child_count(std::string_view path, int& count) const {
  const int n = store_->find_number(path);
  // On an unmatched path both the count and the status are 0.
  count = n < 1 ? 0 : store_->child_count_of(n);
  return n < 1 ? 0 : 1;
}

int XmlDocument::child_count(std::string_view path) const {
  int count = 0;
  get_child_count(path, count);
  return count;
}

int XmlDocument::child_count(std::string_view path, int& status) const {
  int count = 0;
  status = get_child_count(path, count);
  return count;
}

int XmlDocument::get_child_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const int n = store_->find_number(path);
  if (n < 1) return 0;
  names = store_->child_names_of(n);
  return 1;
}

std::string XmlDocument::get_text(std::string_view path) const {
  // An unmatched path and an element without text both give "", so callers cannot tell them apart
  // here.
  const std::optional<std::string_view> text = store_->text_of(store_->find_number(path));
  return text ? std::string(*text) : std::string();
}

int XmlDocument::get_attribute_names(std::string_view path, std::vector<std::string>& names) const {
  names.clear();
  const std::vector<XmlAttribute>* attributes = store_->attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  for (const XmlAttribute& a : *attributes) names.push_back(a.name);
  return 1;
}

int XmlDocument::get_attribute(std::string_view path, std::string_view name, std::string& value) const {
  const std::vector<XmlAttribute>* attributes = store_->attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  // Only the first attribute with this name is seen; later ones of the same name are never
  // returned.
  for (const XmlAttribute& a : *attributes) {
    if (a.name == name) {
      value = a.value;
      return 1;
    }
  }
  return 0;
}

int XmlDocument::add_child(std::string_view path, std::string_view name, std::string_view text) {
  const int n = store_->find_number(path);
  if (n < 1) return 0;
  const int child = store_->add_node(n);
  XmlNodeEdit edit;
  edit.name = std::string(name);
  edit.text = std::string(text);
  store_->set_node(child, edit);
  return 1;
}

int XmlDocument::add_attribute(std::string_view path, std::string_view name, std::string_view value) {
  std::vector<XmlAttribute>* attributes = store_->mutable_attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  // Appends without looking for the name, so duplicates can arise, and get, set, rename and remove
  // then reach only the first of them.
  attributes->push_back({std::string(name), std::string(value)});
  return 1;
}

int XmlDocument::remove_node(std::string_view path) {
  const int n = store_->find_number(path);
  if (n < 1) return 0;
  // The status reports that the path matched; for a node whose state is not 1, such as the root,
  // nothing is removed yet 1 is still returned.
  if (store_->node_state(n) == 1) store_->remove_node(n);  // the root stays
  return 1;
}

int XmlDocument::remove_attribute(std::string_view path, std::string_view name) {
  std::vector<XmlAttribute>* attributes = store_->mutable_attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  // Erases the first match and returns at once, so the iterator is never used after the erase.
  for (auto it = attributes->begin(); it != attributes->end(); ++it) {
    if (it->name == name) {
      attributes->erase(it);
      return 1;
    }
  }
  return 0;
}

int XmlDocument::rename_node(std::string_view path, std::string_view new_name) {
  XmlNodeEdit edit;
  edit.name = std::string(new_name);
  // Only the name is set in the edit, so set_node leaves the node's text alone.
  return edit_node(*store_, path, edit);
}

int XmlDocument::set_text(std::string_view path, std::string_view text) {
  XmlNodeEdit edit;
  edit.text = std::string(text);
  return edit_node(*store_, path, edit);
}

int XmlDocument::rename_attribute(std::string_view path, std::string_view name, std::string_view new_name) {
  std::vector<XmlAttribute>* attributes = store_->mutable_attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  for (XmlAttribute& a : *attributes) {
    if (a.name == name) {
      a.name = std::string(new_name);
      return 1;
    }
  }
  return 0;
}

int XmlDocument::set_attribute(std::string_view path, std::string_view name, std::string_view value) {
  std::vector<XmlAttribute>* attributes = store_->mutable_attributes_of(store_->find_number(path));
  if (!attributes) return 0;
  for (XmlAttribute& a : *attributes) {
    if (a.name == name) {
      a.value = std::string(value);
      return 1;
    }
  }
  return 0;
}

std::string XmlDocument::root_name(int& status) const {
  std::string name;
  status = get_root_name(name);
  return name;
}

int XmlDocument::attribute_count(std::string_view path, int& status) const {
  const std::vector<XmlAttribute>* attributes = store_->attributes_of(store_->find_number(path));
  status = attributes ? 1 : 0;
  return attributes ? static_cast<int>(attributes->size()) : 0;
}

// Returns the store by value, so changing the result leaves this document unchanged.
XmlNodeStore XmlDocument::get_store() const { return *store_; }

void XmlDocument::set_store(const XmlNodeStore& store) {
  // Assigning a store to itself is skipped.
  if (&store != store_.get()) *store_ = store;
}

}  // namespace kestrova
