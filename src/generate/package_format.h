#pragma once
// The layout of each kind of package, one table per kind: how the data file is separated,
// encoded and ended, how the main pictures are named, and its columns in order. Every other part
// of the run asks these tables instead of branching on the kind.
#include <span>
#include <string>
#include <string_view>

#include "base/run_options.h"
#include "generate/item_record.h"

namespace kestrova {

// Where a column's value comes from: a record field, or a fixed text when `field` is null.
struct ColumnValue {
  std::string ItemRecord::*field = nullptr;
  std::string_view fixed;
  bool double_quotes = false;  // the field's own double quotes are doubled (the title)
};

constexpr ColumnValue fixed_text(std::string_view text) { return {nullptr, text, false}; }
constexpr ColumnValue record_field(std::string ItemRecord::*field) { return {field, {}, false}; }
constexpr ColumnValue record_title() { return {&ItemRecord::subject, {}, true}; }

struct PackageColumn {
  std::string_view name;    // the header's second line
  std::string_view header;  // the header's third line (Chinese)
  bool quoted;              // written between quote placeholders
  ColumnValue value;
};

enum class FileEncoding {
  Gbk,      // the text as GBK bytes
  Utf16le,  // a byte-order mark, the text as UTF-16LE, then a UTF-16 NUL
};

struct PackageFormat {
  OutputKind kind;
  char separator;
  FileEncoding encoding;
  std::string_view first_line;  // the header's first line, without its end
  bool first_line_padded;       // followed by a separator per further column, so it has them all
  std::string_view header_line_end;
  const char* picture_extension;  // of the main image files, without the dot
  // Reads the fields only this kind's columns use, consuming their lists from the document.
  void (*read_fields)(XmlDocument& doc, ItemRecord& record);
  std::span<const PackageColumn> columns;
};

const PackageFormat& package_format(OutputKind kind);

}  // namespace kestrova
