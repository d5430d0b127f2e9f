/*
 * Reads, checks, writes and applies the export rules of the [RULES] section of rules.ini.
 * set_export_rule is the one check every value passes, both when parse_export_rules reads the file
 * through scan_rules and when save_export_rules takes values from the page. export_rule_entries
 * turns rules back into text that set_export_rule accepts again. Prices are fixed-point integers
 * (cents, ten-thousandths), so no floating rounding enters. The apply functions change prices,
 * titles and HTML only while rules are present.
 */
#include "settings/export_rules.h"

#include <algorithm>
#include <optional>

#include "base/ini_file.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "text/codepage.h"
#include "text/slicing.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// The search resumes after the inserted text, so a replacement holding `from` is not replaced
// again: "a" to "aa" in "aa" gives "aaaa" and stops.
void replace_every(std::string& text, std::string_view from, std::string_view to) {
  // An empty `from` would match everywhere, so the text is left as it is.
  if (from.empty()) return;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "12", "12.5", "-0.25" as an integer of 10^-places units; nullopt for any other text or more
// decimals than `places`.
std::optional<long long> read_fixed(std::string_view text, int places, bool allow_negative) {
  // A minus is taken only when allowed. Example "12.5" with 2 places: whole 12, then 125, then
  // 1250.
  bool negative = false;
  if (allow_negative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // Nine whole digits at most keep v under 10^17 for the eight places apply_price_rules allows,
  // within long long; ".5" and a lone "-" fail on the empty whole part.
  if (whole.empty() || whole.size() > 9 || fraction.size() > static_cast<size_t>(places)) return std::nullopt;
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (!std::all_of(whole.begin(), whole.end(), is_digit) ||
      !std::all_of(fraction.begin(), fraction.end(), is_digit))
    return std::nullopt;
  long long v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  for (int i = 0; i < places; ++i)
    v = v * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
  return negative ? -v : v;
}

// The inverse of read_fixed, trailing zeros dropped: 12500 with 4 places gives "1.25", 5 with 2
// gives "0.05", and -150 with 2 gives "-1.5".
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

// Always gives at least one part: "a||b" gives "a", "" and "b".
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

void note_removed(std::vector<std::string>& removed, const std::string& word) {
  if (std::find(removed.begin(), removed.end(), word) == removed.end()) removed.push_back(word);
}

// Removes every banned word from plain text.
std::string strip_words(std::string text, const ExportRules& rules, std::vector<std::string>& removed) {
  // Words are applied in list order to the text as earlier removals left it, so with x before ab,
  // "axb" loses both; a word is noted only when present.
  for (const std::string& word : rules.banned_words) {
    if (text.find(word) == std::string::npos) continue;
    note_removed(removed, word);
    replace_every(text, word, "");
  }
  return text;
}

// The size check keeps substr inside the text before each head is tried at i.
bool address_starts_at(std::string_view text, size_t i) {
  for (std::string_view head : {"http://", "https://", "www.", "//"}) {
    if (text.size() - i >= head.size() && find_ignore_case(text.substr(i, head.size()), head) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::filesystem::path rules_file_path(const std::filesystem::path& options_file) {
  return options_file.parent_path() / "rules.ini";
}

// Returns "" when taken, else the reason, leaving the field as it was; title_replace is cleared
// first, so it keeps only the pairs before a bad one.
std::string set_export_rule(ExportRules& r, std::string_view key, std::string_view value) {
  if (key == "price_multiply") {
    const auto v = read_fixed(value, 4, false);
    // Ten-thousandths: "1.15" gives 11500, and "1" gives 10000, which leaves prices unchanged.
    if (!v || *v <= 0) return "not a positive decimal with at most 4 decimals";
    r.price_multiply_e4 = *v;
  } else if (key == "price_add") {
    // The only rule that may be negative: "-0.5" takes 50 cents off.
    const auto v = read_fixed(value, 2, true);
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
      // -1 means no minimum; apply_price_rules clamps only at 0 or more.
      r.price_min_cents = -1;
    } else {
      const auto v = read_fixed(value, 2, false);
      if (!v) return "not a decimal with at most 2 decimals";
      r.price_min_cents = *v;
    }
  } else if (key == "title_replace") {
    r.title_replace.clear();
    if (value.empty()) return "";
    for (const std::string& pair : split_bar(value)) {
      const size_t eq = pair.find('=');
      // An empty old text is refused; "shop=" deletes "shop".
      if (eq == std::string::npos || eq == 0) return "\"" + pair + "\" is not old=new";
      r.title_replace.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
  } else if (key == "title_prefix") {
    r.title_prefix = std::string(value);
  } else if (key == "title_suffix") {
    r.title_suffix = std::string(value);
  } else if (key == "title_max_bytes") {
    // Whole numbers only; 0 means no cut.
    const auto v = read_fixed(value, 0, false);
    if (!v || *v > 100000) return "not a whole number from 0 to 100000";
    r.title_max_bytes = static_cast<int>(*v);
  } else if (key == "banned_words") {
    r.banned_words.clear();
    // Empty pieces are dropped, so "a||b" gives two words.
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
  // Indexed by PriceEnding's value, so this order must match the one set_export_rule maps these
  // texts to.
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

// A UTF-8 byte order mark marks a UTF-8 file; any other file is taken as GBK and converted.
std::string decode_rules_file(std::string_view bytes) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  return bytes.starts_with(kBom) ? sanitize_utf8(bytes.substr(kBom.size())) : gbk_to_utf8(bytes);
}

// Calls `on_key(line_number, key, value)` for each key line of [RULES], the value trimmed and
// unquoted, until it returns a reason; the reader and the window's page read the file alike.
template <typename OnKey>
std::string scan_rules(const std::string& text, const std::string& source, OnKey on_key) {
  // Keys count only after a [RULES] header and until the next header.
  bool in_rules = false;
  size_t start = 0;
  // `start <= size` also reads a last line without '\n'; the extra pass after a final '\n' sees an
  // empty line and skips it.
  for (int line_number = 1; start <= text.size(); ++line_number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view raw = std::string_view(text).substr(start, end - start);
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string line = trim_blanks(raw);
    start = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A header without a closing ']' gets an empty name, which turns keys off.
      const std::string name = line.back() == ']' ? trim_blanks(line.substr(1, line.size() - 2)) : "";
      in_rules = name.size() == 5 && find_ignore_case(name, kRulesSection) == 0;
      continue;
    }
    if (!in_rules) continue;
    const size_t eq = line.find('=');
    const std::string where = source + " line " + std::to_string(line_number);
    // Inside [RULES], a line without '=' ends the scan with its line number.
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
  // A value already in quotes gets another pair, since the reader strips one; blanks at either end
  // also need them.
  if (value.empty()) return false;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return true;
  return trim_blanks(value).size() != value.size();
}

}  // namespace

// present is set even on an error, so keys before the bad line keep their values and later ones
// keep the defaults.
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

// Starts from the defaults, so a missing or unreadable file, or an absent key, shows the default.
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
    // Unknown keys are dropped; a repeated key keeps its last value.
    for (auto& [k, v] : values)
      if (k == key) v = value;
    return std::string();
  });
  return values;
}

// Every value is checked in order into fresh rules, and nothing is written unless all pass; the
// first refused one sets `key` and `error`.
RulesSave save_export_rules(const std::filesystem::path& file,
                            const std::vector<std::pair<std::string, std::string>>& values) {
  RulesSave out;
  out.rules.present = true;
  out.rules.source = file.string();
  for (const auto& [key, raw] : values) {
    // An all-blank value counts as empty; any other keeps its blanks, so a prefix may end in one.
    const std::string value = trim_blanks(raw).empty() ? std::string() : raw;
    std::string why;
    // A line break would split the value across lines; every byte below 0x20, tab included, is
    // refused.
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
  // The checked rules are written in canonical form, not as raw input: price_add "1.50" is stored
  // as 150 and written as "1.5".
  std::vector<std::pair<std::string, std::string>> entries = export_rule_entries(out.rules);
  for (auto& [key, value] : entries)
    if (needs_quotes(value)) value = "\"" + value + "\"";
  // Other lines of the file (comments, other sections) stay as they were.
  if (!ini_write_keys(file, kRulesSection, entries)) out.error = "cannot write " + file.string();
  out.saved = out.error.empty();
  return out;
}

// A missing file gives an untouched RulesLoad with no error.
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

// Example: "10.5" with multiply 1.15 and ending .99 gives 1 place and value 105;
// (105·11500+500)/1000 = 1208 cents, raised to 1299, shown "12.99".
std::string apply_price_rules(std::string_view price, const ExportRules& r) {
  if (!r.present || !r.changes_prices()) return std::string(price);
  const size_t dot = price.find('.');
  const int places = dot == std::string_view::npos ? 0 : static_cast<int>(price.size() - dot - 1);
  // More decimals would take read_fixed past long long, so such a price passes unchanged.
  if (places > 8) return std::string(price);
  const std::optional<long long> value = read_fixed(price, places, false);
  if (!value || *value == 0) return std::string(price);  // zero stands for no price: nothing to raise
  // cents = value * multiply, rounded half up; __int128 keeps nine whole digits times 10^12 exact.
  __int128 scale = 1;
  // value is price·10^places and the multiplier is m·10^4, so dividing by 10^(places+2) leaves
  // cents.
  for (int i = 0; i < places + 2; ++i) scale *= 10;
  __int128 cents = (static_cast<__int128>(*value) * r.price_multiply_e4 + scale / 2) / scale;
  cents += r.price_add_cents;
  // A negative price_add stops at zero.
  if (cents < 0) cents = 0;
  const int ending = r.price_ending == PriceEnding::Nine         ? 90
                     : r.price_ending == PriceEnding::NinetyNine ? 99
                                                                 : 0;
  if (r.price_ending != PriceEnding::None) {
    // Moves to the ending within the same hundred, or the next hundred if that would lower the
    // price: 1299 with .9 gives 1290, which is lower, so 1390.
    __int128 raised = cents - cents % 100 + ending;
    if (raised < cents) raised += 100;
    cents = raised;
  }
  // The minimum comes after the ending, so it can replace the ending.
  if (r.price_min_cents >= 0 && cents < r.price_min_cents) cents = r.price_min_cents;
  const long long c = static_cast<long long>(cents);
  const int needed = c % 100 == 0 ? 0 : c % 10 == 0 ? 1 : 2;
  // Shows the decimals the cents need, but no fewer than the input had, up to two: "10.00" stays
  // "10.00" and "10" stays "10".
  const int shown = std::max(needed, std::min(places, 2));
  std::string s = std::to_string(c / 100);
  if (shown > 0) {
    std::string fraction = std::to_string(c % 100);
    fraction.insert(0, 2 - fraction.size(), '0');
    s += "." + fraction.substr(0, static_cast<size_t>(shown));
  }
  return s;
}

int gbk_byte_count(std::string_view utf8) { return static_cast<int>(utf8_to_gbk(utf8).size()); }

// Adds pieces between utf8_next steps until the next would pass max_bytes; with two-byte
// characters and a limit of 5, two are kept.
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

// Replacements come first, then banned words, then prefix and suffix; banned words never touch
// those, but they count toward the cut.
TitleOutcome apply_title_rules(std::string_view title, const ExportRules& r) {
  TitleOutcome out;
  out.title = std::string(title);
  // An item without a title stays without one (and so adds no record), prefix or not.
  if (!r.present || title.empty()) return out;
  for (const auto& [from, to] : r.title_replace) replace_every(out.title, from, to);
  out.title = strip_words(std::move(out.title), r, out.removed);
  out.title = r.title_prefix + out.title + r.title_suffix;
  // out.cut tells the caller the title was shortened.
  if (r.title_max_bytes > 0 && gbk_byte_count(out.title) > r.title_max_bytes) {
    out.title = cut_to_gbk_bytes(out.title, r.title_max_bytes);
    out.cut = true;
  }
  return out;
}

// Tags and addresses are copied unchanged, so a banned word inside an attribute or a link stays.
std::string remove_banned_words(std::string_view html, const ExportRules& r,
                                std::vector<std::string>& removed) {
  if (!r.present || r.banned_words.empty()) return std::string(html);
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      const size_t close = html.find('>', i);
      // A '<' with no '>' copies the rest as a tag.
      const size_t end = close == std::string_view::npos ? html.size() : close + 1;
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
    // An address runs to the next '<', blank or control byte.
    if (address_starts_at(html, i)) {
      size_t end = i;
      while (end < html.size() && html[end] != '<' && static_cast<unsigned char>(html[end]) > ' ') ++end;
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
    // Plain text up to the next tag or address.
    size_t end = i + 1;
    while (end < html.size() && html[end] != '<' && !address_starts_at(html, end)) ++end;
    // Each run is stripped alone, so a word split by a tag is not matched.
    out += strip_words(std::string(html.substr(i, end - i)), r, removed);
    i = end;
  }
  return out;
}

}  // namespace kestrova
