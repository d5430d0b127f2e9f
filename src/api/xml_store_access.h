#pragma once
// What XmlDocument and XmlNodeStore keep to themselves, opened for the tests and the fuzz target:
// the document's store itself and the state of the last load. Internal to src/api.
#include <string>
#include <vector>

#include "api/xml_document.h"
#include "api/xml_node_store.h"

namespace kestrova {

struct XmlStoreAccess {
  static XmlNodeStore& store(XmlDocument& doc) { return *doc.store_; }
  static const XmlNodeStore& store(const XmlDocument& doc) { return *doc.store_; }
  static std::vector<std::string> cdata(const XmlNodeStore& s) { return s.cdata(); }
  static const std::string& marker(const XmlNodeStore& s) { return s.marker_; }
  static std::vector<int> free_list(const XmlNodeStore& s) { return s.free_list(); }
  static int extract_cdata_with(XmlNodeStore& s, std::string& text, const std::string& marker) {
    return s.extract_cdata_with(text, marker);
  }
};

// The document's own store (get_store returns a copy).
inline XmlNodeStore& store_of(XmlDocument& doc) { return XmlStoreAccess::store(doc); }
inline const XmlNodeStore& store_of(const XmlDocument& doc) { return XmlStoreAccess::store(doc); }

// The CDATA contents taken out by the last load, section k at k-1.
inline std::vector<std::string> cdata_of(const XmlNodeStore& s) { return XmlStoreAccess::cdata(s); }

// The CDATA marker chosen by the last load; "" when none.
inline const std::string& marker_of(const XmlNodeStore& s) { return XmlStoreAccess::marker(s); }

// Numbers of removed elements, in the order add_node reuses them.
inline std::vector<int> free_list_of(const XmlNodeStore& s) { return XmlStoreAccess::free_list(s); }

// extract_cdata with a given marker instead of a random one; an empty marker takes nothing out.
inline int extract_cdata_with(XmlNodeStore& s, std::string& text, const std::string& marker) {
  return XmlStoreAccess::extract_cdata_with(s, text, marker);
}

}  // namespace kestrova
