/*
 * Each command changes the list first, then sets the count label from the list's new row count.
 */
#include "itemlist/list_commands.h"

namespace kestrova {

void delete_selected_rows(ItemList& list, Shell& shell) {
  list.delete_selected();
  shell.set_count_label(list.row_count());
}

void clear_list(ItemList& list, Shell& shell) {
  list.clear();
  shell.set_count_label(list.row_count());
}

}  // namespace kestrova
