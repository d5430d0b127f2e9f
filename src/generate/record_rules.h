#pragma once
// The export rules applied to one item's record once its marketplace values are read.
#include <string>
#include <vector>

#include "base/export_rules.h"
#include "base/run_options.h"
#include "generate/item_record.h"

namespace kestrova {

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
