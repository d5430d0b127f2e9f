/*
 * Applies a run's export rules to one item record. Prices go through apply_price_rules, either
 * alone or found inside the SKU, range and SKU-array texts. Titles get replacement, banned-word
 * removal, prefix, suffix and a byte limit, while descriptions lose banned words only outside tags
 * and addresses. apply_record_rules picks the price fields by output kind, changes the record in
 * place and gathers what was removed or cut into an outcome, which record_rules_log turns into log
 * lines. Rules without `present` leave everything as it was.
 */
#include "generate/record_rules.h"

#include <algorithm>
#include <optional>

#include "text/codepage.h"
#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

void replace_every(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The next search starts after the inserted text, so a replacement that contains `from` is not
  // replaced again: "a"→"aa" on "ab" gives "aab" and stops.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

// Keeps `removed` free of duplicates, in the order the words were first found, across title and
// description alike.
void note_removed(std::vector<std::string>& removed, const std::string& word) {
  if (std::find(removed.begin(), removed.end(), word) == removed.end()) removed.push_back(word);
}

// Removes every banned word from plain text.
std::string strip_words(std::string text, const ExportRules& rules, std::vector<std::string>& removed) {
  for (const std::string& word : rules.banned_words) {
    // Skipping absent words keeps `removed` to words that really were in this text.
    if (text.find(word) == std::string::npos) continue;
    note_removed(removed, word);
    replace_every(text, word, "");
  }
  return text;
}

bool address_starts_at(std::string_view text, size_t i) {
  for (std::string_view head : {"http://", "https://", "www.", "//"}) {
    if (text.size() - i >= head.size() && find_ignore_case(text.substr(i, head.size()), head) == 0)
      return true;
  }
  return false;
}

// Passes every value that follows `marker`, up to the first of `stops`, through the price rules.
std::string rewrite_fields(const std::string& text, std::string_view marker, std::string_view stops,
                           const ExportRules& rules) {
  std::string out;
  size_t pos = 0;
  // Each search resumes at the end of the last rewritten value, so the text between values is
  // copied exactly once by the appends.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, pos)) {
    const size_t value = at + marker.size();
    // With no stop after it, a value runs to the end of the text; in "1,,12.5;2,,20;" the marker
    // at 1 gives value 3 and end 7, so only "12.5" is rewritten and ";" opens the next copied
    // stretch.
    size_t end = text.find_first_of(stops, value);
    if (end == std::string::npos) end = text.size();
    out.append(text, pos, value - pos);
    out += apply_price_rules(std::string_view(text).substr(value, end - value), rules);
    pos = end;
  }
  out.append(text, pos, std::string::npos);
  return out;
}

}  // namespace

std::string apply_price_rules(std::string_view price, const ExportRules& r) {
  if (!r.present || !r.changes_prices()) return std::string(price);
  const size_t dot = price.find('.');
  // Counts digits after the first dot: "12.50" gives 2, "12" gives 0.
  const int places = dot == std::string_view::npos ? 0 : static_cast<int>(price.size() - dot - 1);
  if (places > 8) return std::string(price);
  const std::optional<long long> value = read_fixed_point(price, places, false);
  if (!value || *value == 0) return std::string(price);  // zero stands for no price: nothing to raise
  // cents = value * multiply, rounded half up; __int128 keeps nine whole digits times 10^12 exact.
  __int128 scale = 1;
  for (int i = 0; i < places + 2; ++i) scale *= 10;
  // Taking value as the digits at `places` decimals: "12.5" gives 125, scale 1000, and with
  // price_multiply_e4 15000 cents = (1875000 + 500) / 1000 = 1875.
  __int128 cents = (static_cast<__int128>(*value) * r.price_multiply_e4 + scale / 2) / scale;
  cents += r.price_add_cents;
  // Keeps a negative price_add_cents from making a negative price.
  if (cents < 0) cents = 0;
  const int ending = r.price_ending == PriceEnding::Nine         ? 90
                     : r.price_ending == PriceEnding::NinetyNine ? 99
                                                                 : 0;
  if (r.price_ending != PriceEnding::None) {
    // Rounds up to the next price with the chosen cents: 1875 with Nine gives 1890, 1895 gives
    // 1890 which is lower and so 1990, and NinetyNine on 1875 gives 1899.
    __int128 raised = cents - cents % 100 + ending;
    if (raised < cents) raised += 100;
    cents = raised;
  }
  // A negative price_min_cents sets no minimum.
  if (r.price_min_cents >= 0 && cents < r.price_min_cents) cents = r.price_min_cents;
  const long long c = static_cast<long long>(cents);
  const int needed = c % 100 == 0 ? 0 : c % 10 == 0 ? 1 : 2;
  // Decimals shown: 1890 from "12.5" needs one, "18.9"; 1800 from "18" shows "18", from "18.00"
  // shows "18.00".
  const int shown = std::max(needed, std::min(places, 2));
  std::string s = std::to_string(c / 100);
  if (shown > 0) {
    std::string fraction = std::to_string(c % 100);
    // Pads a one-digit remainder: 1805 cents gives "05" and so "18.05".
    fraction.insert(0, 2 - fraction.size(), '0');
    s += "." + fraction.substr(0, static_cast<size_t>(shown));
  }
  return s;
}

TitleOutcome apply_title_rules(std::string_view title, const ExportRules& r) {
  TitleOutcome out;
  out.title = std::string(title);
  // An item without a title stays without one (and so adds no record), prefix or not.
  if (!r.present || title.empty()) return out;
  for (const auto& [from, to] : r.title_replace) replace_every(out.title, from, to);
  out.title = strip_words(std::move(out.title), r, out.removed);
  out.title = r.title_prefix + out.title + r.title_suffix;
  // A title_max_bytes of zero or less sets no limit; length is measured with gbk_byte_count, not
  // in UTF-8 bytes.
  if (r.title_max_bytes > 0 && gbk_byte_count(out.title) > r.title_max_bytes) {
    out.title = cut_to_gbk_bytes(out.title, r.title_max_bytes);
    out.cut = true;
  }
  return out;
}

std::string remove_banned_words(std::string_view html, const ExportRules& r,
                                std::vector<std::string>& removed) {
  // Without banned words the description comes back unscanned.
  if (!r.present || r.banned_words.empty()) return std::string(html);
  std::string out;
  out.reserve(html.size());
  size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      // A '<' with no closing '>' copies the rest of the text as one tag.
      const size_t close = html.find('>', i);
      const size_t end = close == std::string_view::npos ? html.size() : close + 1;
      out.append(html.substr(i, end - i));
      i = end;
      continue;
    }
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
    // Each plain stretch is at least one character and ends before any later tag or address, so
    // the loop always advances.
    out += strip_words(std::string(html.substr(i, end - i)), r, removed);
    i = end;
  }
  return out;
}

std::string apply_to_sku_props(const std::string& sku_props, const ExportRules& rules) {
  // "price:quantity:outer_id:properties;" per SKU; the price opens every entry.
  std::string out;
  size_t pos = 0;
  while (pos < sku_props.size()) {
    size_t end = sku_props.find(';', pos);
    if (end == std::string::npos) end = sku_props.size();
    const std::string_view entry = std::string_view(sku_props).substr(pos, end - pos);
    // Only the text before the first colon is a price; an entry without a colon is copied as it
    // stands.
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      out.append(entry);
    } else {
      out += apply_price_rules(entry.substr(0, colon), rules);
      out.append(entry.substr(colon));
    }
    // A ';' is written back only where one stood, so a last entry without one stays without, and
    // empty entries from ";;" are kept.
    if (end < sku_props.size()) out += ';';
    pos = end + 1;
  }
  return out;
}

std::string apply_to_price_ranges(const std::string& ranges, const ExportRules& rules) {
  // "lower,,price;" per range.
  return rewrite_fields(ranges, ",,", ";", rules);
}

std::string apply_to_sku_array(const std::string& sku_array, const ExportRules& rules) {
  // The marker's quotes are doubled as they stand in the record text; a value ends at ',' or '}'.
  return rewrite_fields(sku_array, "\"\"price\"\":", ",}", rules);
}

RecordRulesOutcome apply_record_rules(ItemRecord& record, OutputKind kind, const ExportRules& rules) {
  RecordRulesOutcome outcome;
  // Taken before any change; TaobaoAssistant keeps a single price, the other kind its price
  // ranges.
  outcome.price_before = kind == OutputKind::TaobaoAssistant ? record.price : record.price_ranges;
  outcome.title_before = record.subject;
  if (!rules.present) return outcome;
  if (rules.changes_prices()) {
    if (kind == OutputKind::TaobaoAssistant) {
      record.price = apply_price_rules(record.price, rules);
      record.sku_props = apply_to_sku_props(record.sku_props, rules);
    } else {
      const std::string ranges = apply_to_price_ranges(record.price_ranges, rules);
      // The feature text carries the same ranges under 4341.
      const std::string old_feature = "\"\"4341\"\":\"\"" + record.price_ranges + "\"\"";
      if (const size_t at = record.product_feature_list.find(old_feature); at != std::string::npos)
        record.product_feature_list.replace(at, old_feature.size(), "\"\"4341\"\":\"\"" + ranges + "\"\"");
      record.price_ranges = ranges;
      record.sku_array = apply_to_sku_array(record.sku_array, rules);
    }
  }
  // Title and description rules run whether or not prices change.
  TitleOutcome title = apply_title_rules(record.subject, rules);
  record.subject = std::move(title.title);
  outcome.removed = std::move(title.removed);
  outcome.title_cut = title.cut;
  // Description words join the title's list; note_removed keeps a word found in both listed once.
  record.details = remove_banned_words(record.details, rules, outcome.removed);
  return outcome;
}

std::string record_rules_log(const RecordRulesOutcome& outcome, const std::string& item,
                             const ExportRules& rules) {
  std::string lines;
  if (!outcome.removed.empty()) {
    std::string words;
    // Words are joined by '|'; each log line ends in "\r\n", one for removed words and one for a
    // cut title.
    for (const std::string& w : outcome.removed) words += (words.empty() ? "" : "|") + w;
    lines += "  宝贝 " + item + " 去除违禁词：" + words + "\r\n";
  }
  if (outcome.title_cut)
    lines += "  宝贝 " + item + " 标题超过" + std::to_string(rules.title_max_bytes) + "字节，已截断\r\n";
  return lines;
}

}  // namespace kestrova
