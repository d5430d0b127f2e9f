#pragma once
// A data file read back as the import tools see it: the column names of its header and the records
// below, each cell addressed by its column name. Both kinds: the GBK comma-separated file and the
// UTF-16 tab-separated one (told apart by the byte-order mark).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"

namespace kestrova::test_support {

class DataFileRow {
 public:
  DataFileRow(std::shared_ptr<const std::vector<std::string>> columns, std::vector<std::string> cells)
      : columns_(std::move(columns)), cells_(std::move(cells)) {}

  // The cell under `column`; a name the header lacks, or a row too short, fails the test.
  const std::string& operator[](std::string_view column) const {
    static const std::string missing;
    for (size_t i = 0; i < columns_->size(); ++i) {
      if ((*columns_)[i] != column) continue;
      if (i < cells_.size()) return cells_[i];
      ADD_FAILURE() << "row of " << cells_.size() << " cells has none under " << column;
      return missing;
    }
    ADD_FAILURE() << "no column " << column << " in the header";
    return missing;
  }
  size_t size() const { return cells_.size(); }

 private:
  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<std::string> cells_;
};

struct DataFileTable {
  std::shared_ptr<const std::vector<std::string>> columns;  // the header's line of names
  std::vector<DataFileRow> rows;
};

namespace data_file_detail {

// Fields of one separated text, quoted fields with doubled quotes inside; records end "\r\n".
inline std::vector<std::vector<std::string>> records(std::string_view text, char separator) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
    } else {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The text after `count` lines ending in `end`, each line kept in `lines`.
inline std::string_view after_lines(std::string_view text, int count, std::string_view end,
                                    std::vector<std::string>& lines) {
  for (int i = 0; i < count; ++i) {
    const size_t at = text.find(end);
    if (at == std::string_view::npos) {
      ADD_FAILURE() << "data file header cut short";
      return {};
    }
    lines.emplace_back(text.substr(0, at));
    text.remove_prefix(at + end.size());
  }
  return text;
}

}  // namespace data_file_detail

// Three header lines (a version line, the names, the captions), then the records.
inline DataFileTable read_data_file(std::string_view bytes) {
  DataFileTable table;
  const bool business = bytes.substr(0, 2) == "\xFF\xFE";
  std::string text;
  if (business) {
    bytes.remove_prefix(2);
    if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == std::string_view("\0\0", 2))
      bytes.remove_suffix(2);  // the closing NUL character
    text = utf16le_to_utf8(bytes);
  } else {
    text = gbk_to_utf8(bytes);
  }
  const char separator = business ? '\t' : ',';
  std::vector<std::string> header;
  std::string_view body = data_file_detail::after_lines(text, 3, business ? "\n" : "\r\n", header);
  auto columns = std::make_shared<std::vector<std::string>>();
  if (header.size() == 3) *columns = data_file_detail::records(header[1] + "\r\n", separator).front();
  table.columns = columns;
  for (std::vector<std::string>& cells : data_file_detail::records(body, separator))
    table.rows.emplace_back(columns, std::move(cells));
  return table;
}

}  // namespace kestrova::test_support
