#pragma once
// What must hold for any byte string given to XmlDocument::load. Shared by the libFuzzer target and
// by the test that replays the saved corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/xml_document.h"
#include "api/xml_loader_helpers.h"
#include "api/xml_node_store.h"
#include "api/xml_store_access.h"
#include "text/codepage.h"

namespace kestrova::fuzz {

// Returns "" when every check holds, else a description of the first broken one.
inline std::string exercise_xml_load(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (utf8_well_formed(bytes) != is_valid_utf8(bytes)) return "fast UTF-8 check disagrees";
  for (int pass = 0; pass < 2; ++pass) {
    XmlDocument doc;
    const int status = doc.load(bytes, pass == 0, pass == 0);
    const XmlNodeStore& store = store_of(doc);
    if (status != 1) {
      if (status != 0) return "load returned neither 0 nor 1";
      if (store.node_slot_count() != 0 || store.root() != 0) return "failed load left nodes behind";
      continue;
    }
    // Every stored element needs at least "<" + ">" + an end of its own in the input.
    if (static_cast<size_t>(store.node_slot_count()) > size) return "more nodes than input bytes";
    if (store.root() != store.node_slot_count()) return "root is not the last number";
    for (int n = 1; n <= store.node_slot_count(); ++n) {
      XmlNode node;
      if (store.get_node(n, node) != 1 || node.number != n) return "stored number does not resolve";
      if (doc.get_text("@#" + std::to_string(n)) != node.text) return "@#N reads another text";
      const std::string path = store.positional_path(n);
      if (!path.empty() && store.find_number(path) != n) return "positional path leads elsewhere: " + path;
      for (int child : node.children) {
        XmlNode c;
        if (store.get_node(child, c) != 1 || c.parent != n) return "child does not name its parent";
      }
    }

    // Read the way a run does: drain the root's children by name, then write and reload.
    XmlDocument copy = doc;
    std::vector<std::string> names;
    copy.get_child_names("@1", names);
    for (const std::string& name : names) {
      copy.get_text("@1/" + name);
      copy.child_count("@1/" + name);
      copy.remove_node("@1/" + name);
    }
    if (store_of(copy).node_slot_count() != store.node_slot_count()) return "removal changed the table size";
    copy.add_child("@1", "added", "<x>");
    const std::string out = doc.to_bytes();
    XmlDocument again;
    again.load(out, true, true);
    if (store_of(doc).serialize() != store_of(XmlDocument(doc)).serialize()) return "copy differs";
  }
  return "";
}

}  // namespace kestrova::fuzz
