#include "settings/rules_file.h"

#include <algorithm>

#include "base/ini_file.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "text/codepage.h"
#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

std::string fixed_text(long long v, int places) {
  const bool negative = v < 0;
  if (negative) v = -v;
  long long scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  std::string s = std::to_string(v / scale);
  std::string fraction = std::to_string(v % scale);
  fraction.insert(0, static_cast<size_t>(places) - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) s += "." + fraction;
  return negative ? "-" + s : s;
}

std::vector<std::string> split_bar(std::string_view text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    parts.emplace_back(
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return parts;
}

std::string join_bar(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "|") + p;
  return s;
}

}  // namespace

std::filesystem::path rules_file_path(const std::filesystem::path& options_file) {
  return options_file.parent_path() / "rules.ini";
}

std::string set_export_rule(ExportRules& r, std::string_view key, std::string_view value) {
  if (key == "price_multiply") {
    const auto v = read_fixed_point(value, 4, false);
    if (!v || *v <= 0) return "not a positive decimal with at most 4 decimals";
    r.price_multiply_e4 = *v;
  } else if (key == "price_add") {
    const auto v = read_fixed_point(value, 2, true);
    if (!v) return "not a decimal with at most 2 decimals";
    r.price_add_cents = *v;
  } else if (key == "price_ending") {
    if (value.empty())
      r.price_ending = PriceEnding::None;
    else if (value == ".9")
      r.price_ending = PriceEnding::Nine;
    else if (value == ".99")
      r.price_ending = PriceEnding::NinetyNine;
    else if (value == ".0")
      r.price_ending = PriceEnding::Zero;
    else
      return "not one of .9, .99, .0 or empty";
  } else if (key == "price_min") {
    if (value.empty()) {
      r.price_min_cents = -1;
    } else {
      const auto v = read_fixed_point(value, 2, false);
      if (!v) return "not a decimal with at most 2 decimals";
      r.price_min_cents = *v;
    }
  } else if (key == "title_replace") {
    r.title_replace.clear();
    if (value.empty()) return "";
    for (const std::string& pair : split_bar(value)) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) return "\"" + pair + "\" is not old=new";
      r.title_replace.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
  } else if (key == "title_prefix") {
    r.title_prefix = std::string(value);
  } else if (key == "title_suffix") {
    r.title_suffix = std::string(value);
  } else if (key == "title_max_bytes") {
    const auto v = read_fixed_point(value, 0, false);
    if (!v || *v > 100000) return "not a whole number from 0 to 100000";
    r.title_max_bytes = static_cast<int>(*v);
  } else if (key == "banned_words") {
    r.banned_words.clear();
    for (std::string& word : split_bar(value))
      if (!word.empty()) r.banned_words.push_back(std::move(word));
  } else if (key == "skip_duplicates") {
    if (value != "0" && value != "1") return "not 0 or 1";
    r.skip_duplicates = value == "1";
  } else if (key == "skip_copied") {
    if (value != "0" && value != "1") return "not 0 or 1";
    r.skip_copied = value == "1";
  } else {
    return "no such rule";
  }
  return "";
}

std::vector<std::pair<std::string, std::string>> export_rule_entries(const ExportRules& r) {
  std::vector<std::string> pairs;
  for (const auto& [from, to] : r.title_replace) pairs.push_back(from + "=" + to);
  const char* endings[] = {"", ".9", ".99", ".0"};
  return {
      {"price_multiply", fixed_text(r.price_multiply_e4, 4)},
      {"price_add", fixed_text(r.price_add_cents, 2)},
      {"price_ending", endings[static_cast<int>(r.price_ending)]},
      {"price_min", r.price_min_cents < 0 ? "" : fixed_text(r.price_min_cents, 2)},
      {"title_replace", join_bar(pairs)},
      {"title_prefix", r.title_prefix},
      {"title_suffix", r.title_suffix},
      {"title_max_bytes", std::to_string(r.title_max_bytes)},
      {"banned_words", join_bar(r.banned_words)},
      {"skip_duplicates", r.skip_duplicates ? "1" : "0"},
      {"skip_copied", r.skip_copied ? "1" : "0"},
  };
}

namespace {

std::string decode_rules_file(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  return bytes.starts_with(kBom) ? sanitize_utf8(bytes.substr(kBom.size())) : gbk_to_utf8(bytes);
}

// Calls `on_key(line_number, key, value)` for each key line of [RULES], the value trimmed and
// unquoted, until it returns a reason; the reader and the window's page read the file alike.
template <typename OnKey>
std::string scan_rules(const std::string& text, const std::string& source, OnKey on_key) {
  bool in_rules = false;
  size_t start = 0;
  for (int line_number = 1; start <= text.size(); ++line_number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw = std::string_view(text).substr(start, end - start);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string line = trim_blanks(raw);
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const std::string name = line.back() == ']' ? trim_blanks(line.substr(1, line.size() - 2)) : "";
      in_rules = name.size() == 5 && find_ignore_case(name, kRulesSection) == 0;
      continue;
    }
    if (!in_rules) continue;
    const size_t eq = line.find('=');
    const std::string where = source + " line " + std::to_string(line_number);
    if (eq == std::string::npos) return where + ": \"" + line + "\" is not key=value";
    const std::string key = trim_blanks(line.substr(0, eq));
    std::string value = trim_blanks(line.substr(eq + 1));
    // Quotes keep the blanks at either end of a value (a prefix ending in a blank).
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    if (const std::string why = on_key(key, value); !why.empty())
      return where + ": " + key + " = " + value + ": " + why;
  }
  return "";
}

// What the writer must quote so that the reader gets the value back as it was.
bool needs_quotes(std::string_view value) {
  if (value.empty()) return false;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return true;
  return trim_blanks(value).size() != value.size();
}

}  // namespace

RulesLoad parse_export_rules(std::string_view bytes, const std::string& source) {
  RulesLoad out;
  out.rules.present = true;
  out.rules.source = source;
  out.error =
      scan_rules(decode_rules_file(bytes), source, [&](const std::string& key, const std::string& value) {
        return set_export_rule(out.rules, key, value);
      });
  return out;
}

std::vector<std::pair<std::string, std::string>> rules_file_values(const std::filesystem::path& file,
                                                                   std::string& error) {
  std::vector<std::pair<std::string, std::string>> values = export_rule_entries(ExportRules{});
  error.clear();
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return values;
  std::string bytes;
  if (int err = platform::read_regular_file(file, bytes, size_t{1} << 20); err != 0) {
    error = file.string() + ": " + system_error_text(err);
    return values;
  }
  // Every value as written, a wrong one too: the page shows it so that it can be put right.
  scan_rules(decode_rules_file(bytes), file.string(), [&](const std::string& key, const std::string& value) {
    for (auto& [k, v] : values)
      if (k == key) v = value;
    return std::string();
  });
  return values;
}

RulesSave save_export_rules(const std::filesystem::path& file,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  RulesSave out;
  out.rules.present = true;
  out.rules.source = file.string();
  for (const auto& [key, raw] : values) {
    const std::string value = trim_blanks(raw).empty() ? std::string() : raw;
    std::string why;
    if (std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
      why = "holds a line break or a control character";
    else if (!gbk_holds_every_character(value))
      why = "holds a character GBK lacks";
    else
      why = set_export_rule(out.rules, key, value);
    if (!why.empty()) {
      out.key = key;
      out.error = key + " = " + value + ": " + why;
      return out;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::vector<std::pair<std::string, std::string>> entries = export_rule_entries(out.rules);
  for (auto& [key, value] : entries)
    if (needs_quotes(value)) value = "\"" + value + "\"";
  // Other lines of the file (comments, other sections) stay as they were.
  if (!ini_write_keys(file, kRulesSection, entries)) out.error = "cannot write " + file.string();
  out.saved = out.error.empty();
  return out;
}

RulesLoad load_export_rules(const std::filesystem::path& file) {
  RulesLoad out;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return out;
  std::string bytes;
  if (int err = platform::read_regular_file(file, bytes, size_t{1} << 20); err != 0) {
    out.error = file.string() + ": " + system_error_text(err);
    return out;
  }
  return parse_export_rules(bytes, file.string());
}

}  // namespace kestrova
