/*
 * Builds the self-contained HTML preview for a finished package. preview_row_of turns one item
 * record, its rules outcome and its picture files into a PreviewRow, and preview_page renders all
 * rows and failures into one UTF-8 page string. Text reaches the page through html escaping, and
 * picture files become percent-encoded relative addresses. preview_path_for only computes where
 * the page goes beside the data file; the page is written elsewhere.
 */
#include "generate/package_preview.h"

#include "text/codepage.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// Compared with the cleaned text's byte size, not its character count.
constexpr size_t kDescriptionChars = 240;
// A title over this many GBK bytes gets the "long" class, shown red and bold.
constexpr int kTitleLimitBytes = 60;

std::string html(std::string_view text) { return html_escape(text); }

// A relative file name as an address: every byte outside the plain set is written %XX.
std::string address_of(std::string_view file) {
  // Every other byte becomes % and two hex digits: a space (0x20) gives "%20", and each byte of a
  // multi-byte UTF-8 character is encoded on its own.
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : file) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
        c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Empty parts between separators are kept, but a trailing separator adds none and empty text gives
// none: "a;;b;" gives "a", "", "b".
std::vector<std::string> split(std::string_view text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(at, start);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The description's text without its tags, blanks run together, cut at a character.
std::string description_start(std::string_view details) {
  std::string text;
  bool in_tag = false;
  // '<' and '>' are both dropped, since in_tag is set before the check and cleared after it. A
  // closing tag adds one space so words on either side stay apart: "<p>a</p>  b" gives "a b".
  // Leading blanks are dropped.
  for (char c : details) {
    if (c == '<') in_tag = true;
    if (!in_tag) {
      const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
      if (!blank || (!text.empty() && text.back() != ' ')) text += blank ? ' ' : c;
    }
    if (c == '>') {
      in_tag = false;
      if (!text.empty() && text.back() != ' ') text += ' ';
    }
  }
  // The cleaned description holds each quote doubled, as the data file's field needs it.
  for (size_t at = text.find("\"\""); at != std::string::npos; at = text.find("\"\"", at + 1))
    text.erase(at, 1);
  if (text.size() <= kDescriptionChars) return text;
  // The ellipsis is added only when the text was cut.
  return text.substr(0, utf8_char_start(text, kDescriptionChars)) + "…";
}

}  // namespace

std::filesystem::path preview_path_for(const std::filesystem::path& save_path) {
  std::filesystem::path p = save_path;
  // "dir/x.csv" gives "dir/x.html"; a name without an extension just gains one.
  p.replace_extension(".html");
  return p;
}

PreviewRow preview_row_of(const ItemRecord& record, OutputKind kind, const RecordRulesOutcome& ruled,
                          const std::vector<std::filesystem::path>& pictures,
                          const std::filesystem::path& folder) {
  PreviewRow row;
  row.id = record.id;
  row.title = record.subject;
  row.price_before = ruled.price_before;
  row.price_after = kind == OutputKind::TaobaoAssistant ? record.price : record.price_ranges;
  // This is purely lexical, with no disk access; a picture outside `folder` gives a "../" path.
  for (const auto& file : pictures) row.pictures.push_back(file.lexically_relative(folder).generic_string());
  if (kind == OutputKind::TaobaoAssistant) {
    for (const std::string& sku : split(record.sku_props, ';')) {
      std::vector<std::string> cells = split(sku, ':');
      // An empty SKU entry splits into no cells and is skipped.
      if (!cells.empty()) row.skus.push_back(std::move(cells));
    }
  } else {
    for (const std::string& range : split(record.price_ranges, ';')) {
      const size_t at = range.find(",,");
      // "10,,5.00" becomes the cells "≥10" and "5.00"; an entry without ",," is dropped.
      if (at != std::string::npos) row.skus.push_back({"≥" + range.substr(0, at), range.substr(at + 2)});
    }
  }
  row.description = description_start(record.details);
  return row;
}

std::string preview_page(const std::string& package_name, const std::vector<PreviewRow>& rows,
                         const std::vector<PreviewFailure>& failures) {
  std::string p =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + html(package_name) +
      "</title>\n<style>body{font:14px sans-serif;margin:16px}.row{border-bottom:1px solid #ccc;padding:8px "
      "0}"
      "img{height:120px;margin-right:6px}.long{color:#c00;font-weight:bold}table{border-collapse:collapse;"
      "margin:4px 0}td{border:1px solid #ddd;padding:2px 6px}.desc{color:#555}.fail{color:#c00}</style>"
      "</head><body>\n<h1>" +
      html(package_name) + "</h1><p>" + std::to_string(rows.size()) + " 个宝贝，失败 " +
      std::to_string(failures.size()) + " 个</p>\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const PreviewRow& r = rows[i];
    const int bytes = gbk_byte_count(r.title);
    p += "<div class=\"row\"><div>";
    for (const std::string& picture : r.pictures) p += "<img src=\"" + address_of(picture) + "\" alt=\"\">";
    // Rows are numbered from 1, and the byte count is shown whether or not it is over the limit.
    p += "</div><h3>" + std::to_string(i + 1) + ". " + html(r.title) + " <span" +
         (bytes > kTitleLimitBytes ? " class=\"long\"" : "") + ">(" + std::to_string(bytes) +
         " 字节)</span></h3>";
    p += "<p>ID " + html(r.id) + " · 价格 " + html(r.price_before) + " → " + html(r.price_after) + "</p>";
    if (!r.skus.empty()) {
      p += "<table>";
      for (const auto& sku : r.skus) {
        p += "<tr>";
        for (const std::string& cell : sku) p += "<td>" + html(cell) + "</td>";
        p += "</tr>";
      }
      p += "</table>";
    }
    p += "<p class=\"desc\">" + html(r.description) + "</p></div>\n";
  }
  // The failures heading appears only when at least one item failed.
  if (!failures.empty()) {
    p += "<h2 class=\"fail\">失败的宝贝</h2><ul>";
    for (const PreviewFailure& f : failures)
      p += "<li>" + html(f.id) + " " + html(f.name) + "：" + html(f.reason) + "</li>";
    p += "</ul>\n";
  }
  return p + "</body></html>\n";
}

}  // namespace kestrova
