#include "text/codepage.h"

#include <strings.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "text/utf8.h"

namespace kestrova {
namespace {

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

// A malformed or unmapped GBK sequence becomes one "?": ICU hands the callback the bytes of one
// character (a lead byte before plain ASCII stands alone, so the ASCII character survives).
void question_mark_to_u(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  static const UChar kQuestion = u'?';
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kQuestion, 1, 0, status);
}

// Windows' code page 936 table (ICU's "windows-936-2000"), so user-defined and private-use
// characters map as on Windows. One converter per thread and direction: opening one costs more
// than converting a page.
UConverter* gbk_converter(bool decoding) {
  struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  thread_local std::unique_ptr<UConverter, Closer> table[2];
  auto& slot = table[decoding ? 0 : 1];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-936-2000", &status);
    if (U_FAILURE(status) || !c) return nullptr;
    status = U_ZERO_ERROR;
    if (decoding) {
      ucnv_setToUCallBack(c, question_mark_to_u, nullptr, nullptr, nullptr, &status);
    } else {
      ucnv_setSubstChars(c, "?", 1, &status);
    }
    if (U_FAILURE(status)) {
      ucnv_close(c);
      return nullptr;
    }
    slot.reset(c);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

// Text as UTF-16; false when the platform refuses the conversion.
bool decode(std::string_view in, CodePage from, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  switch (from) {
    case CodePage::Utf8: {
      out.resize(in.size());
      int32_t length = 0;
      u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, in.data(),
                           static_cast<int32_t>(in.size()), u'?', nullptr, &status);
      out.resize(static_cast<size_t>(length));
      return U_SUCCESS(status);
    }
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
    case CodePage::Gbk: {
      UConverter* c = gbk_converter(true);
      if (!c) return false;
      out.resize(in.size() + 1);
      const int32_t length =
          ucnv_toUChars(c, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), in.data(),
                        static_cast<int32_t>(in.size()), &status);
      if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
      out.resize(static_cast<size_t>(std::max(length, 0)));
      return U_SUCCESS(status);
    }
  }
  return false;
}

// UTF-16 in the target code page; a character the target lacks (or a lone surrogate) becomes "?".
bool encode(std::u16string_view in, CodePage to, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const auto* units = reinterpret_cast<const UChar*>(in.data());
  const auto count = static_cast<int32_t>(in.size());
  switch (to) {
    case CodePage::Utf8: {
      out.resize(in.size() * 3);
      int32_t length = 0;
      u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, units, count, u'?', nullptr,
                         &status);
      out.resize(static_cast<size_t>(length));
      return U_SUCCESS(status);
    }
    case CodePage::Utf16Le: {
      out.clear();
      out.reserve(in.size() * 2);
      for (size_t i = 0; i < in.size(); ++i) {
        char16_t u = in[i];
        // A lone surrogate is no character: "?" as for any character the target cannot hold.
        if (U16_IS_LEAD(u) && !(i + 1 < in.size() && U16_IS_TRAIL(in[i + 1]))) u = u'?';
        if (U16_IS_TRAIL(u) && !(i > 0 && U16_IS_LEAD(in[i - 1]))) u = u'?';
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
      }
      return true;
    }
    case CodePage::Gbk: {
      UConverter* c = gbk_converter(false);
      if (!c) return false;
      out.resize(in.size() * 2 + 1);
      const int32_t length =
          ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()), units, count, &status);
      if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
      out.resize(static_cast<size_t>(std::max(length, 0)));
      return U_SUCCESS(status);
    }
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

std::string page_text_from_bytes(std::string_view body) {
  // Block by block, NUL bytes turning into blanks on the way: the text is the only big buffer
  // (a copy of the page and a whole UTF-16 form of it would cost three pages more).
  constexpr size_t kBlock = 8 * 1024;
  try {
    if (body.empty()) return {};
    UConverter* c = gbk_converter(true);
    if (!c) return {};
    std::string out;
    // Enough for pages of two-byte characters, which take three in UTF-8; the part not written
    // costs no memory.
    out.reserve(body.size() + body.size() / 2 + 16);
    char bytes[kBlock];
    UChar wide[kBlock];
    char utf8[3 * kBlock];
    for (size_t pos = 0; pos < body.size();) {
      const size_t n = std::min(kBlock, body.size() - pos);
      for (size_t i = 0; i < n; ++i) bytes[i] = body[pos + i] == '\0' ? ' ' : body[pos + i];
      pos += n;
      const bool last = pos == body.size();
      const char* source = bytes;
      while (true) {
        UErrorCode status = U_ZERO_ERROR;
        UChar* target = wide;
        ucnv_toUnicode(c, &target, wide + kBlock, &source, bytes + n, nullptr, last, &status);
        const bool more = status == U_BUFFER_OVERFLOW_ERROR;
        if (U_FAILURE(status) && !more) return {};
        UErrorCode to_utf8 = U_ZERO_ERROR;
        int32_t length = 0;
        u_strToUTF8WithSub(utf8, static_cast<int32_t>(sizeof utf8), &length, wide,
                           static_cast<int32_t>(target - wide), u'?', nullptr, &to_utf8);
        if (U_FAILURE(to_utf8)) return {};
        out.append(utf8, static_cast<size_t>(length));
        if (!more) break;
      }
    }
    return out;
  } catch (const std::exception&) {
    return {};  // out of memory: no text, as a failed conversion gives
  }
}

DeclaredEncoding apply_declared_encoding(std::string_view bytes, bool convert_any, int* converted) {
  const std::string_view text = up_to_nul(bytes, CodePage::Utf8);
  // Just behind "encoding" (any case); without it the search starts at the 7th byte.
  size_t s = 6;
  for (size_t i = 0; i + 8 <= text.size(); ++i) {
    if (strncasecmp(text.data() + i, "encoding", 8) == 0) {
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
  static const std::vector<uint64_t> kRoundTrips = [] {
    std::vector<uint64_t> bits(0x10000 / 64, 0);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open("windows-936-2000", &status);
    USet* set = uset_openEmpty();
    if (c && set && U_SUCCESS(status)) {
      ucnv_getUnicodeSet(c, set, UCNV_ROUNDTRIP_SET, &status);
      for (int32_t r = 0; U_SUCCESS(status) && r < uset_getItemCount(set); ++r) {
        UChar32 start = 0, end = 0;
        if (uset_getItem(set, r, &start, &end, nullptr, 0, &status) != 0) continue;
        for (UChar32 cp = start; cp <= end && cp < 0x10000; ++cp) bits[cp >> 6] |= uint64_t{1} << (cp & 63);
      }
    }
    if (set) uset_close(set);
    if (c) ucnv_close(c);
    return bits;
  }();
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

}  // namespace kestrova
