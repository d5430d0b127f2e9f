#pragma once
// The Item list's columns as every window shows them: header, the row field behind it and how wide
// it is (window_layout.h: list_column_widths).
#include <array>
#include <string>

#include "itemlist/item_list.h"

namespace kestrova::window_logic {

struct ListColumn {
  const char* header;
  std::string ItemRow::*field;
  // As wide as this text and the padding; nullptr: the column shares the width the others leave.
  const char* sample;
  int padding;
};

// Name and address share what the price and the ID leave, so every column stays in view at any
// window width; the ID column holds the longest offer numbers.
inline constexpr std::array<ListColumn, 4> kListColumns{{
    {"名称", &ItemRow::name, nullptr, 0},
    {"价格", &ItemRow::price, "宝贝价格", 24},
    {"宝贝地址", &ItemRow::address, nullptr, 0},
    {"ID", &ItemRow::id, "000000000000", 16},
}};

// The field behind column `column`; nullptr past the last one.
constexpr std::string ItemRow::*field_of_column(int column) {
  return column >= 0 && column < static_cast<int>(kListColumns.size()) ? kListColumns[column].field : nullptr;
}

}  // namespace kestrova::window_logic
