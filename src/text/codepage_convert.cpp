// The conversions through ICU.
#include "text/codepage_convert.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "text/codepage.h"

namespace kestrova {
namespace {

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

}  // namespace

namespace codepage_detail {

bool utf8_to_utf16(std::string_view in, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  out.resize(in.size());
  int32_t length = 0;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, in.data(),
                       static_cast<int32_t>(in.size()), u'?', nullptr, &status);
  out.resize(static_cast<size_t>(length));
  return U_SUCCESS(status);
}

bool utf16_to_utf8(std::u16string_view in, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  out.resize(in.size() * 3);
  int32_t length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), u'?',
                     nullptr, &status);
  out.resize(static_cast<size_t>(length));
  return U_SUCCESS(status);
}

bool gbk_to_utf16(std::string_view in, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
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

bool utf16_to_gbk(std::u16string_view in, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = gbk_converter(false);
  if (!c) return false;
  out.resize(in.size() * 2 + 1);
  const int32_t length =
      ucnv_fromUChars(c, out.data(), static_cast<int32_t>(out.size()),
                      reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), &status);
  if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
  out.resize(static_cast<size_t>(std::max(length, 0)));
  return U_SUCCESS(status);
}

std::vector<uint64_t> gbk_round_trip_bits() {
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
}

}  // namespace codepage_detail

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

}  // namespace kestrova
