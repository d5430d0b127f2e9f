#pragma once
// Readable ItemRow values in test failures.
#include <ostream>

#include "itemlist/item_list.h"

namespace kestrova {

inline void PrintTo(const ItemRow& r, std::ostream* os) {
  *os << "{\"" << r.name << "\", \"" << r.price << "\", \"" << r.address << "\", \"" << r.id << "\"}";
}

}  // namespace kestrova
