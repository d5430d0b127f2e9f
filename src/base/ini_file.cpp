#include "base/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

constexpr size_t kMaxValueBytes = 10239;  // the profile API's buffer less its NUL
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A settings file is a few kilobytes; anything past this is no settings file (or /dev/zero).
constexpr size_t kMaxProfileBytes = 16u << 20;

// One lock for every profile file, as the profile services serialise their callers: two
// writers in a row each see the other's key.
std::mutex& profile_mutex() {
  static std::mutex m;
  return m;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::string_view trim_space(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

struct Line {
  std::string_view raw;     // without its line break
  std::string_view ending;  // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      lines.push_back({text.substr(pos), {}});
      break;
    }
    const size_t len = (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') ? 2 : 1;
    lines.push_back({text.substr(pos, brk - pos), text.substr(brk, len)});
    pos = brk + len;
  }
  return lines;
}

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string name;   // section or key name, UTF-8, trimmed
  std::string value;  // key value, UTF-8, trimmed
};

// The file's text: GBK, unless it carries a UTF-8 byte-order mark.
struct ProfileText {
  std::string bytes;
  bool utf8 = false;
  std::string_view body() const { return utf8 ? std::string_view(bytes).substr(kUtf8Bom.size()) : bytes; }
  std::string decode(std::string_view raw) const { return utf8 ? sanitize_utf8(raw) : gbk_to_utf8(raw); }
  std::string encode(std::string_view text) const { return utf8 ? sanitize_utf8(text) : utf8_to_gbk(text); }
};

Parsed parse_line(const ProfileText& file, std::string_view raw) {
  Parsed p;
  const std::string text = file.decode(raw);
  const std::string_view t = trim_space(text);
  if (t.empty() || t.front() == ';') return p;
  if (t.front() == '[') {
    p.kind = Kind::Section;
    const size_t close = t.find(']');
    p.name = std::string(
        trim_space(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
    return p;
  }
  p.kind = Kind::Key;
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    p.name = std::string(t);
    return p;
  }
  p.name = std::string(trim_space(t.substr(0, eq)));
  std::string_view v = trim_space(t.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  p.value = std::string(v);
  return p;
}

// Reads the whole file; nullopt when it is missing, not a regular file or unreadable.
std::optional<ProfileText> load(const std::filesystem::path& file) {
  ProfileText t;
  if (platform::read_regular_file(file, t.bytes, kMaxProfileBytes) != 0) return std::nullopt;
  t.utf8 = std::string_view(t.bytes).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  return t;
}

// Cut to what the profile API's buffer holds: every non-ASCII character is two GBK bytes.
std::string cut_value(std::string value) {
  size_t gbk = 0;
  for (size_t i = 0; i < value.size();) {
    const size_t cost = static_cast<unsigned char>(value[i]) < 0x80 ? 1 : 2;
    if (gbk + cost > kMaxValueBytes) {
      value.resize(i);
      break;
    }
    gbk += cost;
    i = utf8_next(value, i);
  }
  return value;
}

// A value holding a line break would become a line of its own and could forge keys.
std::string one_line(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

std::string ini_read(const std::filesystem::path& file, const std::string& section, const std::string& key) {
  std::lock_guard lock(profile_mutex());
  const auto text = load(file);
  if (!text) return {};
  bool in_section = false;
  for (const Line& line : split_lines(text->body())) {
    Parsed p = parse_line(*text, line.raw);
    if (p.kind == Kind::Section) {
      in_section = same_name(p.name, section);
    } else if (p.kind == Kind::Key && in_section && same_name(p.name, key)) {
      return cut_value(std::move(p.value));
    }
  }
  return {};
}

bool ini_write(const std::filesystem::path& file, const std::string& section, const std::string& key,
               const std::string& value) {
  return ini_write_keys(file, section, {{key, value}});
}

bool ini_write_keys(const std::filesystem::path& file, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::lock_guard lock(profile_mutex());
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  if (!std::filesystem::is_directory(folder, ec)) return false;
  ProfileText text;
  if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found) {
    auto loaded = load(file);
    if (!loaded) return false;  // unreadable: never replace a file we could not read
    text = std::move(*loaded);
  }
  const std::vector<Line> lines = split_lines(text.body());
  std::string_view newline = "\r\n";
  for (const Line& l : lines) {
    if (!l.ending.empty()) {
      newline = l.ending;
      break;
    }
  }

  // Where each key stands now (line index), and the line behind which new keys go.
  std::vector<std::optional<size_t>> at(entries.size());
  std::optional<size_t> section_line, insert_after;
  bool in_section = false, past_first = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    Parsed p = parse_line(text, lines[i].raw);
    if (p.kind == Kind::Section) {
      if (section_line) past_first = true;
      in_section = same_name(p.name, section);
      if (in_section && !section_line) section_line = insert_after = i;
      continue;
    }
    if (!in_section) continue;
    // New keys go behind the last non-blank line of the first such section; later sections
    // of the same name are searched for the key but never grow.
    if (!past_first && (p.kind != Kind::Other || !trim_space(lines[i].raw).empty())) insert_after = i;
    if (p.kind != Kind::Key) continue;
    for (size_t k = 0; k < entries.size(); ++k) {
      if (!at[k] && same_name(p.name, entries[k].first)) at[k] = i;
    }
  }

  std::string added;
  for (size_t k = 0; k < entries.size(); ++k) {
    if (at[k]) continue;
    // The same key twice in one call: the last value wins.
    bool later = false;
    for (size_t m = k + 1; m < entries.size(); ++m)
      later = later || same_name(entries[m].first, entries[k].first);
    if (later) continue;
    added += text.encode(entries[k].first) + "=" + text.encode(one_line(entries[k].second));
    added += newline;
  }

  std::string out;
  out.reserve(text.bytes.size() + added.size() + section.size() + 8);
  if (text.utf8) out += kUtf8Bom;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool replaced = false;
    for (size_t k = entries.size(); k-- > 0 && !replaced;) {
      if (at[k] && *at[k] == i) {
        // The key keeps its own spelling; '=' is never part of a GBK character. A GBK line is read
        // up to its first NUL byte, so the rest of it must not hold the '=' nor the new value.
        std::string_view raw = lines[i].raw;
        if (!text.utf8) raw = raw.substr(0, raw.find('\0'));
        const size_t eq = raw.find('=');
        if (eq != std::string_view::npos) {
          out += raw.substr(0, eq + 1);
        } else {
          out += raw.substr(0, raw.find_last_not_of(" \t") + 1);
          out += '=';
        }
        out += text.encode(one_line(entries[k].second));
        replaced = true;
      }
    }
    if (!replaced) out += lines[i].raw;
    std::string_view ending = lines[i].ending;
    if (ending.empty() && insert_after && *insert_after == i && !added.empty()) ending = newline;
    out += ending;
    if (insert_after && *insert_after == i) out += added;
  }
  if (!section_line && !added.empty()) {
    if (!lines.empty() && lines.back().ending.empty()) out += newline;
    out += "[" + text.encode(section) + "]";
    out += newline;
    out += added;
  }
  return write_file_atomically(file, out).ok;
}

}  // namespace kestrova
