#pragma once
// The 货源监控 tab: the catalogue's items as rows, and its columns as every window shows them.
#include <array>
#include <string>

#include "catalogue/catalogue_store.h"

namespace kestrova::window_logic {

// What the last check found; New: never checked.
enum class MonitorState { New, Unchanged, Changed, Gone, NotChecked };

struct MonitorRow {
  std::string offer_id;
  std::string title;         // the latest seen
  std::string price;         // "12.30" or, when it moved, "12.30 → 13.50" (copied → last seen)
  std::string stock;         // the amount on sale last seen; "" when not given
  std::string status;        // the state in words
  std::string last_checked;  // "" when never checked
  std::string address;       // the list row's address the item was copied from
  std::string seen_price;    // the price last seen, for the Item list
  MonitorState state = MonitorState::New;
};

// Changed and gone rows are the ones a window colours and 加入列表 / 导出报告 are about.
inline bool monitor_row_marked(const MonitorRow& row) {
  return row.state == MonitorState::Changed || row.state == MonitorState::Gone;
}

MonitorRow monitor_row_of(const CatalogueEntry& entry);

struct MonitorColumn {
  const char* header;
  std::string MonitorRow::*field;
  // As wide as this text and the padding; nullptr: the column takes what the others leave.
  const char* sample;
  int padding;
};

inline constexpr std::array<MonitorColumn, 5> kMonitorColumns{{
    {"标题", &MonitorRow::title, nullptr, 0},
    {"价格（复制时 → 最近）", &MonitorRow::price, "价格（复制时 → 最近）", 16},
    {"库存", &MonitorRow::stock, "0000000", 16},
    {"状态", &MonitorRow::status, "未能检查", 16},
    {"最后检查", &MonitorRow::last_checked, "2026-12-15 08:30:00", 16},
}};

}  // namespace kestrova::window_logic
