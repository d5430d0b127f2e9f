#pragma once
// What the address box shows: the prompt of each Address mode and when it comes and goes.
// Both front ends ask here so they behave alike.
#include <string>
#include <string_view>

#include "itemlist/address_mode.h"

namespace kestrova {

// The prompt of a mode; "" for None.
inline std::string_view address_prompt(AddressMode mode) {
  switch (mode) {
    case AddressMode::SingleItem:
      return "请输入宝贝地址";
    case AddressMode::ShopList:
      return "请输入列表地址";
    case AddressMode::WholeShop:
      return "请输入店铺地址";
    case AddressMode::None:
      break;
  }
  return {};
}

inline bool is_address_prompt(std::string_view text) {
  return text == address_prompt(AddressMode::SingleItem) || text == address_prompt(AddressMode::ShopList) ||
         text == address_prompt(AddressMode::WholeShop);
}

// Mouse press in the box: a prompt is cleared away, anything else stays.
inline std::string box_text_after_press(std::string_view text) {
  return is_address_prompt(text) ? std::string() : std::string(text);
}

// Focus leaves the box: an empty box gets the current mode's prompt back.
inline std::string box_text_after_focus_loss(std::string_view text, AddressMode mode) {
  return text.empty() ? std::string(address_prompt(mode)) : std::string(text);
}

// A collection entry of the Navigation bar chose `new_mode`: switching to another mode puts that
// mode's prompt in the box, choosing the current mode again keeps what the user typed.
inline std::string box_text_after_mode_change(std::string_view text, AddressMode old_mode,
                                              AddressMode new_mode) {
  return old_mode == new_mode ? std::string(text) : std::string(address_prompt(new_mode));
}

}  // namespace kestrova
