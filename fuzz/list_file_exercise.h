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
  // Export, then import: the same rows, but for the blanks trimmed off the front of the file, the
  // rows without address (a line ending "||||" reads as one; written, it ends "||" and no longer
  // does), and cells the writer had to change so that they cannot touch a separator or end the
  // line ("|" beside "|" or at a cell's edge, CR, NUL). A second round changes nothing.
  const std::vector<ItemRow> again = parse_list_file_text(list_file_text(rows));
  if (!rows.empty()) {
    std::string name = trim_blanks(rows.front().name + "x");  // blanks off the front only
    name.pop_back();
    rows.front().name = name;
  }
  std::erase_if(rows, [](const ItemRow& r) { return r.address.empty(); });
  if (again.size() != rows.size()) return "export then import changed the number of rows";
  const auto kept_as_is = [](const std::string& cell) {
    return cell.find_first_of(std::string_view("|\r\0", 3)) == std::string::npos;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const ItemRow& a = rows[i];
    const ItemRow& b = again[i];
    if ((kept_as_is(a.name) && a.name != b.name) || (kept_as_is(a.id) && a.id != b.id) ||
        (kept_as_is(a.price) && a.price != b.price) || (kept_as_is(a.address) && a.address != b.address))
      return "export then import changed the rows";
  }
  if (list_file_text(again) != list_file_text(rows)) return "a second export differs from the first";
  return "";
}

}  // namespace kestrova::fuzz
