#pragma once
// The one way bytes become hex digits and "%XX" escapes, and back.
#include <string>
#include <string_view>

namespace kestrova {

// Two hex digits per byte.
std::string hex_lower(std::string_view bytes);
std::string hex_upper(std::string_view bytes);

// The value of a hex digit (either case), -1 for any other character.
int hex_digit_value(char c);

// Letters, digits and "-._~": the bytes an address carries unescaped anywhere.
inline bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Appends every byte as "%XX" (upper-case digits).
void append_percent_escaped(std::string& out, std::string_view bytes);

// Every byte as "%XX".
std::string percent_escape_all(std::string_view bytes);

// The bytes `keep` accepts stay as they are; every other byte becomes "%XX".
template <class Keep>
std::string percent_escape(std::string_view bytes, Keep keep) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (keep(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      append_percent_escaped(out, bytes.substr(i, 1));
    }
  }
  return out;
}

// Text for an HTML page or an attribute value: & < > " ' as character references.
std::string html_escape(std::string_view text);

// One cell of a comma-separated file a spreadsheet opens: quoted (quotes doubled) when it holds a
// comma, a quote or a line break. `collected` text (from the marketplace) that a spreadsheet would
// take for a formula (= + - @ tab CR first) gets a leading apostrophe.
std::string csv_cell(std::string_view text, bool collected = false);

// "%XX" with two hex digits (either case) becomes its byte; anything else, a "+" included,
// stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace kestrova
