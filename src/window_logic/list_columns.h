#pragma once
// The Item list's columns as every window shows them: header and the row field behind it.
#include <array>
#include <string>

#include "itemlist/item_list.h"

namespace kestrova::window_logic {

struct ListColumn {
  const char* header;
  std::string ItemRow::*field;
};

inline constexpr std::array<ListColumn, 4> kListColumns{{
    {"名称", &ItemRow::name},
    {"价格", &ItemRow::price},
    {"宝贝地址", &ItemRow::address},
    {"ID", &ItemRow::id},
}};

// The field behind column `column`; nullptr past the last one.
constexpr std::string ItemRow::*field_of_column(int column) {
  return column >= 0 && column < static_cast<int>(kListColumns.size()) ? kListColumns[column].field : nullptr;
}

}  // namespace kestrova::window_logic
