#include "text/codepage.h"

#include <iconv.h>
#include <strings.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "text/utf8.h"

namespace kestrova {
namespace {

const char* iconv_name(CodePage cp) {
  switch (cp) {
    case CodePage::Utf8:
      return "UTF-8";
    case CodePage::Gbk:
      return "CP936";
    case CodePage::Utf16Le:
      return "UTF-16LE";
  }
  return "UTF-8";
}

std::string_view substitute(CodePage to) {
  static constexpr char kWide[] = {'?', '\0'};
  return to == CodePage::Utf16Le ? std::string_view(kWide, 2) : std::string_view("?");
}

// Bytes of the source character at the front of s that iconv refused (malformed, or one the
// target lacks). One "?" stands for all of them.
size_t refused_length(std::string_view s, CodePage from) {
  switch (from) {
    case CodePage::Utf8: {
      const size_t ok = utf8_sequence_length(s, 0);
      return ok ? ok : utf8_malformed_length(s, 0);
    }
    case CodePage::Gbk: {
      const unsigned char lead = static_cast<unsigned char>(s[0]);
      if (lead >= 0x81 && lead <= 0xFE && s.size() >= 2) {
        const unsigned char trail = static_cast<unsigned char>(s[1]);
        // A lead byte with a proper trail byte is one (unknown) character; a lead byte before
        // plain ASCII stands alone so that the ASCII character survives.
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
      }
      return 1;
    }
    case CodePage::Utf16Le: {
      if (s.size() < 2) return s.size();
      const unsigned unit = static_cast<unsigned char>(s[0]) | (static_cast<unsigned char>(s[1]) << 8);
      if (unit >= 0xD800 && unit <= 0xDBFF && s.size() >= 4) {
        const unsigned next = static_cast<unsigned char>(s[2]) | (static_cast<unsigned char>(s[3]) << 8);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;  // a valid pair the target lacks
      }
      return 2;
    }
  }
  return 1;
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

// One conversion descriptor per direction and thread; opening one costs far more than a page.
class Converter {
 public:
  Converter(CodePage from, CodePage to) : cd_(iconv_open(iconv_name(to), iconv_name(from))) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

iconv_t converter_for(CodePage from, CodePage to) {
  thread_local std::array<std::unique_ptr<Converter>, 9> table;
  auto& slot = table[static_cast<size_t>(from) * 3 + static_cast<size_t>(to)];
  if (!slot) slot = std::make_unique<Converter>(from, to);
  if (!slot->ok()) return reinterpret_cast<iconv_t>(-1);
  iconv(slot->get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  return slot->get();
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
  std::string_view in = up_to_nul(text, from);
  if (in.empty()) return {};
  if (from == to && from == CodePage::Utf8) return sanitize_utf8(in);
  iconv_t cd = converter_for(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};

  const std::string_view sub = substitute(to);
  std::string out;
  out.resize(in.size() * 2 + 16);
  size_t used = 0;
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  while (src_left > 0) {
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (errno != EILSEQ && errno != EINVAL) return {};
    // Malformed source, a character the target lacks, or a cut-off sequence at the end:
    // one "?" for the whole character, then go on behind it.
    const size_t skip = refused_length(std::string_view(src, src_left), from);
    if (out.size() - used < sub.size()) out.resize(out.size() * 2 + sub.size());
    std::memcpy(out.data() + used, sub.data(), sub.size());
    used += sub.size();
    src += skip;
    src_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return out;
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
  std::string bytes(body);
  for (char& c : bytes) {
    if (c == '\0') c = ' ';
  }
  return gbk_to_utf8(bytes);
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

std::string xml_bytes_to_utf8(std::string_view bytes, bool convert_any) {
  const std::string_view text = up_to_nul(bytes, CodePage::Utf8);
  return apply_declared_encoding(text, convert_any) == DeclaredEncoding::Utf8 ? sanitize_utf8(text)
                                                                              : gbk_to_utf8(text);
}

}  // namespace kestrova
