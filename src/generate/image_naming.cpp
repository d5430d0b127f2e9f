#include "generate/image_naming.h"

#include <algorithm>
#include <cstdio>

#include "base/log_time.h"
#include "generate/package_format.h"
#include "text/codepage.h"
#include "text/digest.h"
#include "text/escape.h"
#include "text/utf8.h"

namespace kestrova {

namespace {

std::string md5_hex_bytes(std::string_view bytes) {
  const std::string digest = md5_digest(bytes);
  return digest.empty() ? std::string() : hex_lower(digest);
}

bool is_ideograph(char32_t cp) { return cp >= 0x4E00 && cp <= 0x9FA5; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, in any letter case.
bool is_windows_device_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

std::string md5_hex_gbk(std::string_view utf8_text) { return md5_hex_bytes(utf8_to_gbk(utf8_text)); }

std::string md5_middle16_gbk(std::string_view utf8_text) {
  std::string full = md5_hex_gbk(utf8_text);
  return full.size() == 32 ? full.substr(8, 16) : std::string();
}

std::string millisecond_stamp(std::chrono::system_clock::time_point now) {
  // The offset of the 08:00 epoch is taken once: mktime on every image is slow and rereads the
  // time zone under a lock the workers would share.
  static const long long offset = [] {
    auto at = std::chrono::system_clock::now();
    return seconds_since_beijing_epoch(at) - static_cast<long long>(std::chrono::system_clock::to_time_t(at));
  }();
  long long seconds = static_cast<long long>(std::chrono::system_clock::to_time_t(now)) + offset;
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  return std::to_string(seconds * 1000 + ms);
}

std::string main_image_stem(std::string_view ms_stamp, std::string_view title, std::string_view id,
                            int item_number, int image_number) {
  std::string text;
  text.reserve(ms_stamp.size() + title.size() + id.size() + 24);
  text.append(ms_stamp).append(title).append(id);
  text.append("#").append(std::to_string(item_number)).append("-").append(std::to_string(image_number));
  return md5_hex_gbk(text);
}

const char* main_image_extension(OutputKind output_kind) {
  return package_format(output_kind).picture_extension;
}

std::string image_type(std::string_view bytes) {
  std::string h;
  size_t n = bytes.size() < 10 ? bytes.size() : 10;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) {
      h += "00";
    } else {
      std::snprintf(buf, sizeof buf, "%X", b);
      h += buf;
    }
  }
  auto starts = [&h](std::string_view prefix) {
    return std::string_view(h).substr(0, prefix.size()) == prefix;
  };
  if (starts("FFD8")) return "jpg";
  if (starts("0000020000") || starts("0000100000")) return "tga";
  if (starts("474946383961") || starts("474946383761")) return "gif";
  if (starts("89504E47")) return "png";
  if (starts("424D")) return "bmp";
  if (starts("0A")) return "pcx";
  if (starts("4D4D") || starts("4949")) return "tiff";
  if (starts("0000010001002020") || starts("00001001002020")) return "ico";
  if (starts("0000020001002020")) return "cur";
  if (starts("464F524D")) return "iff";
  if (starts("52494646")) return "ani";
  return h.substr(0, 10) + ".JPG";
}

std::string title_folder_name(std::string_view title) {
  std::string out(title);
  for (char removed : {'/', '\\', '.', '%', ' ', ':'}) {
    std::erase(out, removed);
  }
  // Windows takes none of these in a name (nor a device name as a folder): a title holding one
  // would lose the item's description images there, and a package made here is copied there.
  std::erase_if(out, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view("<>\"|?*").find(c) != std::string_view::npos;
  });
  if (is_windows_device_name(out)) out += '_';
  // A folder name longer than the file system takes would lose every description image of the
  // item; cut at a character boundary.
  constexpr size_t kMaxBytes = 200;
  if (out.size() > kMaxBytes) {
    out.resize(utf8_char_start(out, kMaxBytes));
  }
  return out;
}

std::string file_url(const std::filesystem::path& absolute_path) {
  // Not generic_string(): it folds the two leading slashes of a network path into one.
  std::string path = absolute_path.string();
  if constexpr (std::filesystem::path::preferred_separator != '/')
    std::replace(path.begin(), path.end(), '\\', '/');
  std::string out = "file://";
  if (path.empty() || path[0] != '/') out += '/';
  // A drive letter keeps its colon ("file:///C:/..."), the form Windows' own readers expect.
  size_t drive = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    out.append(path, 0, 2);
    drive = 2;
  }
  out += percent_escape(std::string_view(path).substr(drive),
                        [](unsigned char c) { return is_unreserved(c) || c == '/'; });
  return out;
}

bool has_cjk_ideograph(std::string_view utf8_text) {
  for (size_t i = 0; i < utf8_text.size();) {
    const Utf8Char c = utf8_decode(utf8_text, i);
    if (is_ideograph(c.code_point)) return true;
    i += c.length;
  }
  return false;
}

std::string percent_encode_ideographs_gbk(std::string_view utf8_text) {
  std::string out;
  out.reserve(utf8_text.size() * 2);
  for (size_t i = 0; i < utf8_text.size();) {
    const Utf8Char c = utf8_decode(utf8_text, i);
    const std::string_view piece = utf8_text.substr(i, c.length);
    i += c.length;
    if (!is_ideograph(c.code_point)) {
      out.append(piece);
      continue;
    }
    append_percent_escaped(out, utf8_to_gbk(piece));
  }
  return out;
}

}  // namespace kestrova
