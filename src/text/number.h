#pragma once
// The one way numbers are read from text. Two modes: the whole text must be the number (settings,
// options), or the number at the front is taken and whatever follows ignored, 0 without digits
// (the lenient reading page counts and address ports get).
#include <charconv>
#include <climits>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace kestrova {

// The whole text as a decimal integer: an optional "-", then digits, nothing else. nullopt for
// any other text or a value `Int` cannot hold.
template <class Int>
std::optional<Int> read_integer(std::string_view text) {
  static_assert(std::is_integral_v<Int>);
  Int value{};
  const char* const end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The whole text as a decimal number ("2", "-0.25", "5e-1"). nullopt for any other text.
std::optional<double> read_decimal(std::string_view text);

// The whole text as a fixed-point decimal ("12", "12.5", "-0.25"; a "-" only with `allow_negative`)
// in units of 10^-places: "12.5" with 2 places is 1250. nullopt for any other text, more decimals
// than `places` or more than nine whole digits.
std::optional<long long> read_fixed_point(std::string_view text, int places, bool allow_negative);

// The integer at the front of `text` after any of the bytes in `blanks`: an optional sign, then
// digits; what follows is ignored, and 0 stands for no digits. Saturates at the long long range.
long long leading_integer(std::string_view text, std::string_view blanks = {});

// Like leading_integer, with an optional "." and fraction digits after the whole digits.
double leading_decimal(std::string_view text, std::string_view blanks = {});

// `value` limited to the range of int.
inline int clamp_to_int(long long value) {
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace kestrova
