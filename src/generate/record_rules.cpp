#include "generate/record_rules.h"

#include "settings/rules_file.h"

namespace kestrova {
namespace {

// Passes every value that follows `marker`, up to the first of `stops`, through the price rules.
std::string rewrite_fields(const std::string& text, std::string_view marker, std::string_view stops,
                           const ExportRules& rules) {
  std::string out;
  size_t pos = 0;
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, pos)) {
    const size_t value = at + marker.size();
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

std::string apply_to_sku_props(const std::string& sku_props, const ExportRules& rules) {
  // "price:quantity:outer_id:properties;" per SKU; the price opens every entry.
  std::string out;
  size_t pos = 0;
  while (pos < sku_props.size()) {
    size_t end = sku_props.find(';', pos);
    if (end == std::string::npos) end = sku_props.size();
    const std::string_view entry = std::string_view(sku_props).substr(pos, end - pos);
    const size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      out.append(entry);
    } else {
      out += apply_price_rules(entry.substr(0, colon), rules);
      out.append(entry.substr(colon));
    }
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
  return rewrite_fields(sku_array, "\"\"price\"\":", ",}", rules);
}

RecordRulesOutcome apply_record_rules(ItemRecord& record, OutputKind kind, const ExportRules& rules) {
  RecordRulesOutcome outcome;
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
  TitleOutcome title = apply_title_rules(record.subject, rules);
  record.subject = std::move(title.title);
  outcome.removed = std::move(title.removed);
  outcome.title_cut = title.cut;
  record.details = remove_banned_words(record.details, rules, outcome.removed);
  return outcome;
}

std::string record_rules_log(const RecordRulesOutcome& outcome, const std::string& item,
                             const ExportRules& rules) {
  std::string lines;
  if (!outcome.removed.empty()) {
    std::string words;
    for (const std::string& w : outcome.removed) words += (words.empty() ? "" : "|") + w;
    lines += "  宝贝 " + item + " 去除违禁词：" + words + "\r\n";
  }
  if (outcome.title_cut)
    lines += "  宝贝 " + item + " 标题超过" + std::to_string(rules.title_max_bytes) + "字节，已截断\r\n";
  return lines;
}

}  // namespace kestrova
