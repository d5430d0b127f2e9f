/*
 * Turns one catalogue entry into the monitor tab's row. Its state comes from whether the entry was
 * last checked and with what outcome. Title and price prefer the last seen values and fall back to
 * the copied ones.
 */
#include "window_logic/monitor_rows.h"

namespace kestrova::window_logic {
namespace {

MonitorState state_of(const CatalogueEntry& entry) {
  // A missing check time or a missing outcome is enough to count the entry as New, even if the
  // other is set.
  if (entry.last_checked.empty() || !entry.last_outcome) return MonitorState::New;
  switch (*entry.last_outcome) {
    case CheckOutcome::Unchanged:
      return MonitorState::Unchanged;
    case CheckOutcome::Changed:
      return MonitorState::Changed;
    case CheckOutcome::Gone:
      return MonitorState::Gone;
    case CheckOutcome::NotChecked:
      break;
  }
  return MonitorState::NotChecked;
}

const char* state_text(MonitorState state) {
  switch (state) {
    case MonitorState::New:
      return "未检查";
    case MonitorState::Unchanged:
      return "未变";
    case MonitorState::Changed:
      return "有变化";
    case MonitorState::Gone:
      return "已失效";
    case MonitorState::NotChecked:
      break;
  }
  return "未能检查";
}

}  // namespace

MonitorRow monitor_row_of(const CatalogueEntry& entry) {
  MonitorRow row;
  row.offer_id = entry.offer_id;
  row.title = entry.last_seen.title.empty() ? entry.copied.title : entry.last_seen.title;
  row.seen_price = entry.last_seen.price.empty() ? entry.copied.price : entry.last_seen.price;
  row.price = entry.copied.price;
  // For example, copied "12.30" and seen "13.50" give "12.30 → 13.50". An empty seen price falls
  // back to the copied one, so no arrow is added.
  if (row.seen_price != entry.copied.price) row.price += " → " + row.seen_price;
  // A negative amount means none was reported, and stock stays "".
  if (entry.last_seen.amount_on_sale >= 0) row.stock = std::to_string(entry.last_seen.amount_on_sale);
  row.state = state_of(entry);
  row.status = state_text(row.state);
  row.last_checked = entry.last_checked;
  row.address = entry.source_address;
  return row;
}

}  // namespace kestrova::window_logic
