#pragma once
// What must hold for any bytes read as an Item list file. Shared by the libFuzzer target and by
// the test that replays the saved corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "itemlist/list_file.h"
#include "text/slicing.h"

namespace kestrova::fuzz {

// Returns "" when every check holds, else a description of the first broken one.
inline std::string exercise_list_file(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = list_file_bytes_to_text(bytes);
  if (text.find('\0') != std::string::npos) return "a NUL byte survived into the text";
  std::vector<ItemRow> rows = parse_list_file_text(text);
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (rows.size() > lines) return "more rows than lines";
  for (const ItemRow& r : rows) {
    for (const std::string* cell : {&r.name, &r.id, &r.price, &r.address}) {
      if (cell->find("||") != std::string::npos) return "a cell holds the separator";
      if (cell->find('\n') != std::string::npos) return "a cell holds a line feed";
    }
  }
  // Export, then import: the same rows, but for the blanks trimmed off the front of the file and
  // the rows without address (a line ending "||||" reads as one; written, it ends "||" and no
  // longer does).
  const std::vector<ItemRow> again = parse_list_file_text(list_file_text(rows));
  if (!rows.empty()) {
    std::string name = trim_blanks(rows.front().name + "x");  // blanks off the front only
    name.pop_back();
    rows.front().name = name;
  }
  std::erase_if(rows, [](const ItemRow& r) { return r.address.empty(); });
  if (again != rows) return "export then import changed the rows";
  return "";
}

}  // namespace kestrova::fuzz
