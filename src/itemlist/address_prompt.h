#pragma once
// What the address box shows: the prompt of each Address mode and when it comes and goes.
// Both front ends ask here so they behave alike.
#include <string>
#include <string_view>

namespace kestrova {

inline constexpr std::string_view kModeSingle = "单品";
inline constexpr std::string_view kModeList = "列表";
inline constexpr std::string_view kModeShop = "店铺";

// The prompt of a mode; "" for the empty (or an unknown) mode.
inline std::string_view address_prompt(std::string_view mode) {
  if (mode == kModeSingle) return "请输入宝贝地址";
  if (mode == kModeList) return "请输入列表地址";
  if (mode == kModeShop) return "请输入店铺地址";
  return {};
}

inline bool is_address_prompt(std::string_view text) {
  return text == address_prompt(kModeSingle) || text == address_prompt(kModeList) ||
         text == address_prompt(kModeShop);
}

// Mouse press in the box: a prompt is cleared away, anything else stays.
inline std::string box_text_after_press(std::string_view text) {
  return is_address_prompt(text) ? std::string() : std::string(text);
}

// Focus leaves the box: an empty box gets the current mode's prompt back.
inline std::string box_text_after_focus_loss(std::string_view text, std::string_view mode) {
  return text.empty() ? std::string(address_prompt(mode)) : std::string(text);
}

// A collection entry of the Navigation bar chose `new_mode`: switching to another mode puts that
// mode's prompt in the box, choosing the current mode again keeps what the user typed.
inline std::string box_text_after_mode_change(std::string_view text, std::string_view old_mode,
                                              std::string_view new_mode) {
  return old_mode == new_mode ? std::string(text) : std::string(address_prompt(new_mode));
}

}  // namespace kestrova
