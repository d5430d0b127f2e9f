#include "text/codepage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "text/codepage_convert.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// True when `text` is `lower` in any case (ASCII letters only).
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c) != lower[i]) return false;
  }
  return true;
}

// The source up to its first NUL character.
std::string_view up_to_nul(std::string_view text, CodePage from) {
  if (from != CodePage::Utf16Le) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
  }
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    if (text[i] == '\0' && text[i + 1] == '\0') return text.substr(0, i);
  }
  return text;
}

bool is_lead_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Text as UTF-16; false when the platform refuses the conversion.
bool decode(std::string_view in, CodePage from, std::u16string& out) {
  switch (from) {
    case CodePage::Utf8:
      return codepage_detail::utf8_to_utf16(in, out);
    case CodePage::Utf16Le: {
      out.clear();
      out.reserve(in.size() / 2 + 1);
      for (size_t i = 0; i + 1 < in.size(); i += 2) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(in[i]) |
                                            (static_cast<unsigned char>(in[i + 1]) << 8)));
      }
      if (in.size() % 2) out.push_back(u'?');  // a cut-off unit
      return true;
    }
    case CodePage::Gbk:
      return codepage_detail::gbk_to_utf16(in, out);
  }
  return false;
}

// UTF-16 in the target code page; a character the target lacks (or a lone surrogate) becomes "?".
bool encode(std::u16string_view in, CodePage to, std::string& out) {
  switch (to) {
    case CodePage::Utf8:
      return codepage_detail::utf16_to_utf8(in, out);
    case CodePage::Utf16Le: {
      out.clear();
      out.reserve(in.size() * 2);
      for (size_t i = 0; i < in.size(); ++i) {
        char16_t u = in[i];
        // A lone surrogate is no character: "?" as for any character the target cannot hold.
        if (is_lead_surrogate(u) && !(i + 1 < in.size() && is_trail_surrogate(in[i + 1]))) u = u'?';
        if (is_trail_surrogate(u) && !(i > 0 && is_lead_surrogate(in[i - 1]))) u = u'?';
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
      }
      return true;
    }
    case CodePage::Gbk:
      return codepage_detail::utf16_to_gbk(in, out);
  }
  return false;
}

// The whole conversion, NUL characters included.
std::string convert_whole(std::string_view in, CodePage from, CodePage to) {
  if (in.empty()) return {};
  if (from == to && from == CodePage::Utf8) return sanitize_utf8(in);
  std::u16string wide;
  std::string out;
  if (!decode(in, from, wide) || !encode(wide, to, out)) return {};
  return out;
}

}  // namespace

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t len = utf8_sequence_length(bytes, pos);
    if (len) {
      out.append(bytes.substr(pos, len));
      pos += len;
    } else {
      out.push_back('?');
      pos += utf8_malformed_length(bytes, pos);
    }
  }
  return out;
}

std::string convert_code_page(std::string_view text, CodePage from, CodePage to) {
  try {
    return convert_whole(up_to_nul(text, from), from, to);
  } catch (const std::exception&) {
    return {};  // out of memory: refused, as the platform would
  }
}

std::string gbk_to_utf8(std::string_view gbk) {
  return convert_code_page(gbk, CodePage::Gbk, CodePage::Utf8);
}

std::string utf8_to_gbk(std::string_view utf8) {
  return convert_code_page(utf8, CodePage::Utf8, CodePage::Gbk);
}

std::string utf8_to_utf16le(std::string_view utf8) {
  return convert_code_page(utf8, CodePage::Utf8, CodePage::Utf16Le);
}

std::string utf16le_to_utf8(std::string_view utf16) {
  return convert_code_page(utf16, CodePage::Utf16Le, CodePage::Utf8);
}

DeclaredEncoding apply_declared_encoding(std::string_view bytes, bool convert_any, int* converted) {
  const std::string_view text = up_to_nul(bytes, CodePage::Utf8);
  // Just behind "encoding" (any case); without it the search starts at the 7th byte.
  size_t s = 6;
  for (size_t i = 0; i + 8 <= text.size(); ++i) {
    if (equals_ascii_lower(text.substr(i, 8), "encoding")) {
      s = i + 8;
      break;
    }
  }
  std::string declared;
  if (s <= text.size()) {
    const size_t end = text.find("?>", s);
    if (end != std::string_view::npos) {
      for (char c : text.substr(s, end - s)) {
        if (c == '=' || c == '"') continue;
        declared.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
      }
    }
  }
  const size_t first = declared.find_first_not_of(' ');
  declared = first == std::string::npos ? std::string()
                                        : declared.substr(first, declared.find_last_not_of(' ') - first + 1);

  const bool utf8 = declared != "gb2312" && (declared == "utf-8" || convert_any);
  if (converted) *converted = utf8 ? 1 : 0;
  return utf8 ? DeclaredEncoding::Utf8 : DeclaredEncoding::Gbk;
}

bool gbk_holds_every_character(std::string_view utf8) {
  // Characters that survive a trip through code page 936 unchanged, from the converter's own
  // table: one bit per character of the basic plane (GBK has none beyond it).
  static const std::vector<uint64_t> kRoundTrips = codepage_detail::gbk_round_trip_bits();
  // Answers are long and mostly ASCII and ideographs: ASCII is stepped over eight bytes at a time,
  // other characters are looked up without a second validation (the text is valid UTF-8).
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = p + utf8.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) break;
        p += 8;
      }
      continue;
    }
    uint32_t cp;
    if (*p < 0xE0 && end - p >= 2) {
      cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (*p < 0xF0 && end - p >= 3) {
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
    } else {
      return false;  // beyond the basic plane, or cut off
    }
    if (!((kRoundTrips[cp >> 6] >> (cp & 63)) & 1)) return false;
  }
  return true;
}

std::string xml_bytes_to_utf8(std::string_view bytes, bool convert_any) {
  const std::string_view text = up_to_nul(bytes, CodePage::Utf8);
  if (apply_declared_encoding(text, convert_any) == DeclaredEncoding::Gbk) {
    // Read as GBK without conversion: every byte stays, a NUL included.
    try {
      return convert_whole(bytes, CodePage::Gbk, CodePage::Utf8);
    } catch (const std::exception&) {
      return {};
    }
  }
  // Converted to GBK up to the first NUL, then read: a character GBK lacks becomes "?" here, so
  // both output kinds carry the same text.
  std::string utf8 = sanitize_utf8(text);
  if (gbk_holds_every_character(utf8)) return utf8;
  return gbk_to_utf8(utf8_to_gbk(utf8));
}

int gbk_byte_count(std::string_view utf8) { return static_cast<int>(utf8_to_gbk(utf8).size()); }

std::string cut_to_gbk_bytes(std::string_view utf8, int max_bytes) {
  int bytes = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t next = utf8_next(utf8, pos);
    const int width = gbk_byte_count(utf8.substr(pos, next - pos));
    if (bytes + width > max_bytes) break;
    bytes += width;
    pos = next;
  }
  return std::string(utf8.substr(0, pos));
}

}  // namespace kestrova
