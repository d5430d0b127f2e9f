/*
 * Turns laid-out records into the bytes of a package data file. RowWriter builds one row, with the
 * fields of the kind's PackageFormat joined by its separator and quoted fields wrapped in the
 * placeholder. data_file_bytes then replaces every placeholder with a real quote and puts the
 * three header lines in front. It encodes the result as GBK, or as UTF-16LE with a byte-order mark
 * and one trailing zero code unit. write_data_file refuses a path with no file name and otherwise
 * writes the bytes atomically.
 */
#include "generate/data_file.h"

#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "generate/description_cleanup.h"
#include "generate/package_format.h"
#include "text/codepage.h"

namespace kestrova {

namespace {

class RowWriter {
 public:
  // The separator goes before every field except the first, so a row never starts or ends with
  // one.
  explicit RowWriter(char separator) : separator_(separator) {}
  // An unquoted value: a line break or the separator would end the field or the row, so each
  // becomes a blank (these values come from the marketplace's answer).
  void plain(std::string_view value) {
    next();
    for (const char c : value) row_ += (c == '\r' || c == '\n' || c == separator_) ? ' ' : c;
  }
  // A quoted value: the placeholder around it. Placeholder text already inside the value is
  // doubled too, so once placeholders become quotes the field still holds no lone quote.
  void quoted(std::string_view value) {
    next();
    std::string v(value);
    replace_all(v, kQuotePlaceholder, "|*||*|");
    // For example, the value a|*|b becomes |*|a|*||*|b|*|, which ends up in the file as "a""b".
    row_.append(kQuotePlaceholder).append(v).append(kQuotePlaceholder);
  }
  // Every row ends in "\r\n", whatever line end the kind's header uses.
  std::string finish() { return std::move(row_.append("\r\n")); }

 private:
  void next() {
    if (!first_) row_ += separator_;
    first_ = false;
  }
  char separator_;
  bool first_ = true;
  std::string row_;
};

// Real double quotes in a value are doubled, so 5" becomes 5"".
std::string doubled_quotes(std::string_view text) {
  std::string t(text);
  replace_all(t, "\"", "\"\"");
  return t;
}

// The member pointer chooses which text of each column makes up the line, either its name or its
// header, and separators go only between columns.
std::string header_line(const PackageFormat& format, std::string_view PackageColumn::*part) {
  std::string line;
  for (const PackageColumn& column : format.columns) {
    if (&column != &format.columns.front()) line += format.separator;
    line += column.*part;
  }
  return line.append(format.header_line_end);
}

// Any encoding other than UTF-16LE is written as GBK.
std::string encoded(std::string_view utf8, FileEncoding encoding) {
  return encoding == FileEncoding::Utf16le ? utf8_to_utf16le(utf8) : utf8_to_gbk(utf8);
}

}  // namespace

std::string lay_out_record(const ItemRecord& record, OutputKind output_kind) {
  const PackageFormat& format = package_format(output_kind);
  RowWriter w(format.separator);
  for (const PackageColumn& column : format.columns) {
    const ColumnValue& v = column.value;
    // A column takes its text either from a record field, through the member pointer, or from its
    // fixed text.
    std::string_view text = v.field ? std::string_view(record.*v.field) : v.fixed;
    const std::string doubled = v.double_quotes ? doubled_quotes(text) : std::string();
    if (v.double_quotes) text = doubled;
    column.quoted ? w.quoted(text) : w.plain(text);
  }
  return w.finish();
}

std::string data_file_header(OutputKind output_kind) {
  const PackageFormat& format = package_format(output_kind);
  std::string first(format.first_line);
  // The padding gives the first line as many fields as the columns: with 3 columns, 2 separators
  // are added.
  if (format.first_line_padded) first.append(format.columns.size() - 1, format.separator);
  return first.append(format.header_line_end) + header_line(format, &PackageColumn::name) +
         header_line(format, &PackageColumn::header);
}

std::string data_file_bytes(std::string_view records, OutputKind output_kind) {
  const PackageFormat& format = package_format(output_kind);
  std::string text(records);
  replace_all(text, kQuotePlaceholder, "\"");
  // Only UTF-16LE files begin with the byte-order mark FF FE.
  std::string bytes = format.encoding == FileEncoding::Utf16le ? "\xFF\xFE" : "";
  bytes += encoded(data_file_header(output_kind), format.encoding);
  bytes += encoded(text, format.encoding);
  if (format.encoding == FileEncoding::Utf16le) bytes.append(2, '\0');
  return bytes;
}

DataFileResult write_data_file(std::string_view records, OutputKind output_kind,
                               const std::filesystem::path& save_path) {
  DataFileResult result;
  // An empty path, or one without a file name, is refused before any bytes are built.
  if (save_path.empty() || !save_path.has_filename()) {
    result.error = "保存路径无效";
    return result;
  }
  std::string bytes = data_file_bytes(records, output_kind);
  const WriteResult written = write_file_atomically(save_path, bytes);
  result.ok = written.ok;
  result.error = written.error;
  return result;
}

}  // namespace kestrova
