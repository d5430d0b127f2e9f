#pragma once
// The one UTF-8 walker: sequence lengths, stepping, character starts and validation. Strict:
// overlong forms, surrogates, values above U+10FFFF and cut-off characters are malformed. Inline
// because whole responses are checked on the hot path.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kestrova {

inline bool utf8_is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

namespace utf8_detail {

// The length a lead byte announces and the allowed range of the byte after it; length 0 for a
// byte that cannot start a multi-byte character (ASCII is handled before).
struct Lead {
  unsigned char length, lo, hi;
};

inline Lead lead_of(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c >= 0xE0 && c <= 0xEF) {
    return {3, static_cast<unsigned char>(c == 0xE0 ? 0xA0 : 0x80),  // no overlongs
            static_cast<unsigned char>(c == 0xED ? 0x9F : 0xBF)};    // no surrogates
  }
  if (c >= 0xF0 && c <= 0xF4) {
    return {4, static_cast<unsigned char>(c == 0xF0 ? 0x90 : 0x80),  // no overlongs
            static_cast<unsigned char>(c == 0xF4 ? 0x8F : 0xBF)};    // nothing above U+10FFFF
  }
  return {0, 0, 0};
}

}  // namespace utf8_detail

// Bytes of the well-formed character starting at `pos`, or 0 when the bytes there are malformed
// (or `pos` is at the end).
inline size_t utf8_sequence_length(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  if (b(0) < 0x80) return 1;
  const utf8_detail::Lead lead = utf8_detail::lead_of(b(0));
  if (lead.length == 0 || s.size() - pos < lead.length) return 0;
  if (b(1) < lead.lo || b(1) > lead.hi) return 0;
  for (size_t i = 2; i < lead.length; ++i) {
    if (!utf8_is_continuation(b(i))) return 0;
  }
  return lead.length;
}

// Bytes of the malformed sequence starting at `pos`, taken as one character: the longest prefix
// that could have begun a well-formed one, at least one byte.
inline size_t utf8_malformed_length(std::string_view s, size_t pos) {
  const utf8_detail::Lead lead = utf8_detail::lead_of(static_cast<unsigned char>(s[pos]));
  if (lead.length == 0) return 1;
  size_t i = 1;
  while (i < lead.length && pos + i < s.size()) {
    const unsigned char t = static_cast<unsigned char>(s[pos + i]);
    if (i == 1 ? (t < lead.lo || t > lead.hi) : !utf8_is_continuation(t)) break;
    ++i;
  }
  return i;
}

// The position after the character at `pos`; a malformed byte is stepped over on its own.
inline size_t utf8_next(std::string_view s, size_t pos) {
  const size_t len = utf8_sequence_length(s, pos);
  return pos + (len ? len : 1);
}

// The start of the character holding byte `pos`: the nearest byte at or before it that is not a
// continuation byte (0 when there is none); the end stays the end.
inline size_t utf8_char_start(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  while (pos > 0 && utf8_is_continuation(static_cast<unsigned char>(s[pos]))) --pos;
  return pos;
}

struct Utf8Char {
  char32_t code_point;  // U+FFFD for a malformed byte
  size_t length;        // bytes taken, at least 1 before the end
};

// Decodes the character at `pos`; a malformed byte decodes alone as U+FFFD.
inline Utf8Char utf8_decode(std::string_view s, size_t pos) {
  const size_t len = utf8_sequence_length(s, pos);
  if (len == 0) return {U'\uFFFD', pos < s.size() ? size_t{1} : size_t{0}};
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  char32_t cp = len == 1 ? b(0) : len == 2 ? (b(0) & 0x1F) : len == 3 ? (b(0) & 0x0F) : (b(0) & 0x07);
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return {cp, len};
}

// True when the bytes are well-formed UTF-8. Skips ASCII sixteen bytes at a time and runs of
// three-byte characters (CJK) two at a time, so whole pages and responses are cheap to check.
inline bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = p + bytes.size();
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (p < end) {
    while (end - p >= 16) {
      uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & kHigh) != 0) break;
      p += 16;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      // ASCII between characters of other scripts (markup around text).
      ++p;
      while (p < end && *p < 0x80) {
        if (end - p >= 8) {
          uint64_t word;
          std::memcpy(&word, p, 8);
          const uint64_t high = word & kHigh;
          if (high == 0) {
            p += 8;
            continue;
          }
          if constexpr (std::endian::native == std::endian::little) {
            p += std::countr_zero(high) / 8;  // the first byte of another script
            break;
          }
        }
        ++p;
      }
      continue;
    }
    if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
      // A run of three-byte characters whose second byte needs no range check.
      if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
          uint64_t w;
          std::memcpy(&w, p, 8);
          if ((w & 0x0000C0C0F0C0C0F0ULL) != 0x00008080E08080E0ULL) break;
          const uint64_t lead0 = w & 0xFF, lead1 = (w >> 24) & 0xFF;
          if (lead0 == 0xE0 || lead0 == 0xED || lead1 == 0xE0 || lead1 == 0xED) break;
          p += 6;
        }
      }
      if (p == end) break;
    }
    const size_t len = utf8_sequence_length(
        std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)), 0);
    if (len == 0) return false;
    p += len;
  }
  return true;
}

}  // namespace kestrova
