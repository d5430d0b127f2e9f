#pragma once
// The Address mode: what "添加到列表" makes of the address box.

namespace kestrova {

enum class AddressMode {
  None,        // no collect entry chosen yet: adding does nothing
  SingleItem,  // the box holds one item page
  ShopList,    // the box holds one category or search listing of a shop
  WholeShop,   // the box holds a shop's address; every item of the shop is collected
};

}  // namespace kestrova
