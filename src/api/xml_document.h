#pragma once
// The lenient XML document class that every offer.get response is read through. Text is UTF-8
// inside; node numbers are 1-based and stable. Paths: "rsp/a/b", "@1/msg", "@#5", "x/@2".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct XmlAttribute {
  std::string name;
  std::string value;
};

struct XmlNode {
  std::string name;
  std::string text;
  std::vector<XmlAttribute> attributes;
  std::vector<int> children;
  int parent = 0;
  int number = 0;
};

class XmlNodeStore;  // defined in xml_node_store.h

// An element costs the table about 100 bytes however short its text, so a load stops at this many
// elements: about 25 MB of table at most (a real offer.get answer has a few hundred), where 10 MB
// of "<a/>" would otherwise take some 600 MB.
inline constexpr int kMaxXmlElements = 100000;
struct XmlStoreAccess;

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&);
  XmlDocument& operator=(const XmlDocument&);

  int create_root(std::string_view name);
  // Clears and builds from bytes; 0 when malformed or past kMaxXmlElements (the document is then
  // empty, and `refused_for_size` tells the second from the first).
  int load(std::string_view bytes, bool convert_any_encoding = true, bool quote_aware = true);
  bool refused_for_size() const;
  int save(const std::string& file_path) const;  // GBK bytes, gb2312 declaration
  std::string to_bytes() const;                  // the same bytes
  void clear();
  int get_root_name(std::string& name) const;
  int get_child_count(std::string_view path, int& count) const;
  int child_count(std::string_view path) const;  // 0 when the path matches nothing
  int get_child_names(std::string_view path, std::vector<std::string>& names) const;
  std::string get_text(std::string_view path) const;
  int get_attribute_names(std::string_view path, std::vector<std::string>& names) const;
  int get_attribute(std::string_view path, std::string_view name, std::string& value) const;
  int add_child(std::string_view path, std::string_view name, std::string_view text);
  int add_attribute(std::string_view path, std::string_view name, std::string_view value);
  int remove_node(std::string_view path);
  int remove_attribute(std::string_view path, std::string_view name);
  int rename_node(std::string_view path, std::string_view new_name);
  int set_text(std::string_view path, std::string_view text);
  int rename_attribute(std::string_view path, std::string_view name, std::string_view new_name);
  int set_attribute(std::string_view path, std::string_view name, std::string_view value);
  std::string root_name(int& status) const;
  int child_count(std::string_view path, int& status) const;
  int attribute_count(std::string_view path, int& status) const;
  XmlNodeStore get_store() const;  // a copy
  void set_store(const XmlNodeStore& store);

 private:
  friend struct XmlStoreAccess;  // tests reach the store itself (api/xml_store_access.h)

  std::unique_ptr<XmlNodeStore> store_;  // never null
};

}  // namespace kestrova
