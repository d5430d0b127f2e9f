#pragma once
// The Item list's editing commands that refresh the count label ("删除", "清空").
#include "base/shell.h"
#include "itemlist/item_list.h"

namespace kestrova {

// "删除" / "删除选中宝贝": removes the selected rows themselves, then refreshes the count label.
void delete_selected_rows(ItemList& list, Shell& shell);

// "清空": removes every row, the count label shows 0.
void clear_list(ItemList& list, Shell& shell);

}  // namespace kestrova
