// The conversions through Windows' own code page calls (GBK is code page 936).
#include <windows.h>

#include <algorithm>
#include <exception>

#include "text/codepage.h"
#include "text/codepage_convert.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

constexpr UINT kGbk = 936;

bool is_lead_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_trail_surrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Code page 936 to UTF-16 in pieces the call can take; the call itself puts "?" for what it lacks.
bool gbk_piece_to_utf16(const char* in, size_t size, std::u16string& out) {
  if (size == 0) return true;
  const int n = MultiByteToWideChar(kGbk, 0, in, static_cast<int>(size), nullptr, 0);
  if (n <= 0) return false;
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(n));
  return MultiByteToWideChar(kGbk, 0, in, static_cast<int>(size),
                             reinterpret_cast<wchar_t*>(out.data() + start), n) == n;
}

// Where a block of GBK bytes may be cut without splitting a two-byte character.
size_t gbk_cut(std::string_view bytes, size_t limit) {
  size_t i = 0;
  while (i < limit) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t step = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i == 0 ? std::min(limit, bytes.size()) : i;
}

}  // namespace

namespace codepage_detail {

bool utf8_to_utf16(std::string_view in, std::u16string& out) {
  // Malformed sequences become "?" as on Linux: the system call would put U+FFFD there.
  const std::string clean = sanitize_utf8(in);
  out.clear();
  out.reserve(clean.size());
  const auto* p = reinterpret_cast<const unsigned char*>(clean.data());
  const unsigned char* const end = p + clean.size();
  while (p < end) {
    char32_t cp;
    if (*p < 0x80) {
      cp = *p++;
    } else if (*p < 0xE0) {
      cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (*p < 0xF0) {
      cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      p += 3;
    } else {
      cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
      p += 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

bool utf16_to_utf8(std::u16string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    if (is_lead_surrogate(in[i]) && i + 1 < in.size() && is_trail_surrogate(in[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (is_lead_surrogate(in[i]) || is_trail_surrogate(in[i])) {
      cp = U'?';  // a lone surrogate is no character
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

bool gbk_to_utf16(std::string_view in, std::u16string& out) {
  out.clear();
  // A lead byte without its trail stands alone as "?" and the next byte is read on its own (the
  // system call would swallow it); the runs between go through the call in pieces it can take.
  constexpr size_t kPiece = size_t{1} << 30;
  size_t start = 0;
  auto flush = [&](size_t end) {
    for (size_t pos = start; pos < end;) {
      const size_t n = end - pos <= kPiece ? end - pos : gbk_cut(in.substr(pos), kPiece);
      if (!gbk_piece_to_utf16(in.data() + pos, n, out)) return false;
      pos += n;
    }
    return true;
  };
  for (size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x81 || b == 0xFF) {
      ++i;
      continue;
    }
    const auto t = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
      i += 2;
      continue;
    }
    if (!flush(i)) return false;
    out.push_back(u'?');
    start = ++i;
  }
  return flush(in.size());
}

bool utf16_to_gbk(std::u16string_view in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  if (in.size() > (size_t{1} << 30)) return false;
  // GBK has nothing beyond the basic plane: a surrogate pair is one character, so one "?".
  std::wstring wide;
  wide.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (is_lead_surrogate(in[i]) && i + 1 < in.size() && is_trail_surrogate(in[i + 1])) {
      wide.push_back(L'?');
      ++i;
    } else if (is_lead_surrogate(in[i]) || is_trail_surrogate(in[i])) {
      wide.push_back(L'?');
    } else {
      wide.push_back(static_cast<wchar_t>(in[i]));
    }
  }
  const int count = static_cast<int>(wide.size());
  // No best fit: a character GBK lacks is "?", not a look-alike, as on Linux.
  const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), count, nullptr, 0, "?", nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), count, out.data(), n, "?", nullptr) ==
         n;
}

std::vector<uint64_t> gbk_round_trip_bits() {
  // Every character of the basic plane, out to code page 936 and back: the ones that return.
  std::vector<uint64_t> bits(0x10000 / 64, 0);
  for (unsigned cp = 0; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const wchar_t w = static_cast<wchar_t>(cp);
    char bytes[4];
    BOOL lossy = FALSE;
    const int n =
        WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &w, 1, bytes, sizeof bytes, nullptr, &lossy);
    if (n <= 0 || lossy) continue;
    wchar_t back[2];
    if (MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, n, back, 2) == 1 && back[0] == w)
      bits[cp >> 6] |= uint64_t{1} << (cp & 63);
  }
  return bits;
}

}  // namespace codepage_detail

std::string page_text_from_bytes(std::string_view body) {
  // Block by block, NUL bytes turning into blanks on the way, so the page is never held twice.
  constexpr size_t kBlock = 8 * 1024;
  try {
    std::string out;
    out.reserve(body.size() + body.size() / 2 + 16);
    std::string block;
    std::u16string wide;
    std::string utf8;
    for (size_t pos = 0; pos < body.size();) {
      const size_t n = gbk_cut(body.substr(pos), std::min(kBlock, body.size() - pos));
      block.assign(body.substr(pos, n));
      std::replace(block.begin(), block.end(), '\0', ' ');
      pos += n;
      if (!codepage_detail::gbk_to_utf16(block, wide) || !codepage_detail::utf16_to_utf8(wide, utf8))
        return {};
      out.append(utf8);
    }
    return out;
  } catch (const std::exception&) {
    return {};  // out of memory: no text, as a failed conversion gives
  }
}

}  // namespace kestrova
