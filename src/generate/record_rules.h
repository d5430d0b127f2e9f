#pragma once
// The export rules applied: to a price, a title and a description, and to one item's record once
// its marketplace values are read. The rules file itself is read and written in settings/rules_file.
#include <string>
#include <string_view>
#include <vector>

#include "base/export_rules.h"
#include "base/run_options.h"
#include "generate/item_record.h"

namespace kestrova {

// A price text after the price rules: two decimals at most, as many as the marketplace wrote
// (up to two) unless the new price needs more. A text that is no price, or zero, stays.
std::string apply_price_rules(std::string_view price, const ExportRules& rules);

struct TitleOutcome {
  std::string title;
  std::vector<std::string> removed;  // banned words that were in it
  bool cut = false;                  // it was longer than title_max_bytes
};
// Replace, banned words, prefix and suffix, cut: in that order.
TitleOutcome apply_title_rules(std::string_view title, const ExportRules& rules);

// Takes the banned words out of the text of an HTML description: never out of a tag (and so an
// address in it) nor out of an address written as text. Adds each word removed to `removed` once.
std::string remove_banned_words(std::string_view html, const ExportRules& rules,
                                std::vector<std::string>& removed);

struct RecordRulesOutcome {
  std::string price_before;  // the item price as the marketplace gave it
  std::string title_before;
  std::vector<std::string> removed;  // banned words taken out of title or description
  bool title_cut = false;
};

// Prices (the item's and every SKU's), title, and the banned words of the description.
RecordRulesOutcome apply_record_rules(ItemRecord& record, OutputKind kind, const ExportRules& rules);

// The log lines an item's outcome gives ("" when nothing is worth a line); `item` names it.
std::string record_rules_log(const RecordRulesOutcome& outcome, const std::string& item,
                             const ExportRules& rules);

// Price texts inside the composite fields, each passed through the price rules.
std::string apply_to_sku_props(const std::string& sku_props, const ExportRules& rules);  // kind 5
std::string apply_to_price_ranges(const std::string& ranges, const ExportRules& rules);  // kind 4
std::string apply_to_sku_array(const std::string& sku_array, const ExportRules& rules);  // kind 4

}  // namespace kestrova
