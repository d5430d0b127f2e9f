#pragma once
// The node table behind XmlDocument: element records addressed by stable 1-based numbers, the
// CDATA sections of the last load, and the lenient text loader and serialiser. Loaded names and
// texts stay ranges of one shared copy of the loaded text until they are edited.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/xml_document.h"

namespace kestrova {

// Fields set_node replaces; an empty optional leaves the field alone.
struct XmlNodeEdit {
  std::optional<std::string> name;
  std::optional<std::string> text;
  std::optional<std::vector<XmlAttribute>> attributes;
  std::optional<int> move_by;  // exchange with the sibling this many places away
};

class XmlNodeStore {
 public:
  XmlNodeStore();
  ~XmlNodeStore();
  XmlNodeStore(const XmlNodeStore&);
  XmlNodeStore& operator=(const XmlNodeStore&);
  XmlNodeStore(XmlNodeStore&&) noexcept;
  XmlNodeStore& operator=(XmlNodeStore&&) noexcept;

  // Serialised document, UTF-8, with the gb2312 declaration ("" without a named root).
  std::string serialize() const;
  void serialize_node(int number, std::string& text) const;
  int load(std::string_view bytes, bool convert_any_encoding, bool quote_aware);
  void clear();
  int node_state(int number) const;  // -1 invalid, 0 root, 1 other
  int get_node(int number, XmlNode& out) const;
  int remove_node(int number);
  int release_subtree(int number);
  int set_node(int number, const XmlNodeEdit& edit);
  int add_node();            // clears, creates an unnamed root, returns 1
  int add_node(int parent);  // new last child of parent (0 = the root); -1 when invalid
  int find_number(std::string_view path) const;
  std::string positional_path(int number) const;
  int find_node(std::string_view path, XmlNode& out) const;
  static void edit_attributes(std::vector<XmlAttribute>& list, std::string_view command,
                              std::string& attribute_text);
  int resolve_segment(int current, std::string_view segment) const;
  std::string node_name(int number) const;
  int extract_cdata(std::string& text);
  int parse(std::string_view text, bool quote_aware);
  static void split_outside_quotes(std::string_view bytes, char delimiter, std::vector<std::string>& out);
  static std::string end_tag_name(std::string_view piece);
  int parse_tag(std::string_view piece, int length, int gt, XmlNode& record, bool read_text) const;
  static std::string make_marker(std::string_view bytes, int length = 5);
  std::string resolve_marker(std::string_view text) const;
  // Turns the loaded bytes into UTF-8 text by the declared encoding; 1 when they were read as UTF-8.
  static int apply_declared_encoding(std::string& bytes, bool convert_any);
  int node_slot_count() const;

  int root() const { return root_; }  // number of the root element; 0 when the document is empty
  // Whether the last load was refused for holding more than kMaxXmlElements elements.
  bool refused_for_size() const { return refused_for_size_; }

  // Fast read paths used by XmlDocument: no record copies.
  int child_count_of(int number) const;
  std::optional<std::string_view> text_of(int number) const;
  const std::vector<XmlAttribute>* attributes_of(int number) const;
  std::vector<XmlAttribute>* mutable_attributes_of(int number);
  std::vector<std::string> child_names_of(int number) const;

 private:
  friend struct XmlStoreAccess;  // tests read the load state (api/xml_store_access.h)

  struct Record;
  // A string of the store: a range of the loaded text, or a string of its own.
  struct Span {
    size_t off = 0;  // where the range starts in the loaded text
    size_t len = 0;  // length of the range
    int own = -1;    // >= 0: the string is owned_[own] instead
  };
  std::string_view str(const Span& s) const;
  Span span_of(std::string_view v);  // a range when v lies in the loaded text, else an owned copy
  void assign(Span& s, std::string_view v);
  void reset(Span& s);
  void own_cdata();
  std::vector<std::string> cdata() const;
  std::vector<int> free_list() const;
  // Extraction with a given marker: an empty marker takes nothing out.
  int extract_cdata_with(std::string& text, const std::string& marker);
  struct Reader;      // one load's pass over the text (xml_loader.cpp)
  struct TagOptions;  // how read_tag takes the text after ">"
  struct TagParts;    // what read_tag read
  int read_tag(std::string_view piece, size_t gt, const TagOptions& options, TagParts& out,
               std::vector<XmlAttribute>& attributes) const;
  std::string_view resolve_marker_view(std::string_view text) const;
  int real_number(int number) const;  // 0 -> the root
  Record* record(int number);         // valid numbers only, else nullptr
  const Record* record(int number) const;
  Record* owner(const Record& r);  // the element whose child list holds r
  int find_child(const Record& parent, std::string_view name) const;
  void detach(Record& r);
  int extract_sections(std::string_view text, const std::string& marker, size_t first_open, std::string& out);
  int parse_fail();

  std::vector<Record> records_;                      // entry k-1 holds number k
  std::shared_ptr<std::string> text_;                // shared by copies; changed only while not shared
  const char* text_data_ = nullptr;                  // text_->data(), read without the indirection
  std::vector<std::string> owned_;                   // edited values
  std::shared_ptr<std::vector<int>> child_numbers_;  // loaded child lists, shared like text_
  std::vector<Span> cdata_;  // CDATA contents of the last load; section k is entry k-1
  std::string marker_;       // what stands for a section in the text; "" when none was chosen
  int root_ = 0;             // number of the root element; 0 when the document is empty
  bool refused_for_size_ = false;
  std::vector<int> free_;  // removed numbers in reuse order, from free_head_ on
  size_t free_head_ = 0;
};

}  // namespace kestrova
