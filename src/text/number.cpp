/*
 * Reads numbers two ways: strict parsers built on std::from_chars that require the whole text to
 * be the number, and lenient readers that share front_of. front_of skips the caller's blank bytes,
 * takes one sign and collects the run of digits. leading_integer folds that run into an unsigned
 * magnitude, and leading_decimal hands it back to from_chars.
 */
#include "text/number.h"

#include <algorithm>
#include <cmath>

namespace kestrova {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Front {
  bool negative = false;
  std::string_view digits;  // digits, and with a fraction "." and its digits
  bool any = false;         // at least one digit
};

// The sign and digits at the front of `text` after the given blanks.
Front front_of(std::string_view text, std::string_view blanks, bool fraction) {
  size_t i = 0;
  while (i < text.size() && blanks.find(text[i]) != std::string_view::npos) ++i;
  Front f;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) f.negative = text[i++] == '-';
  const size_t start = i;
  for (; i < text.size() && is_digit(text[i]); ++i) f.any = true;
  if (fraction && i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) f.any = true;
  }
  // `digits` starts after the sign, so "-12.5" yields "12.5". With `fraction`, the run may be only
  // "5." or ".5", and `any` tells those apart from a bare ".".
  f.digits = text.substr(start, i - start);
  return f;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
  double value = 0;
  const char* const end = text.data() + text.size();
  // from_chars accepts a leading "-" but not a "+" or surrounding blanks, and `stop != end`
  // rejects trailing text, so "1.5x" and " 1.5" both give nullopt.
  const auto [stop, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

long long leading_integer(std::string_view text, std::string_view blanks) {
  const Front f = front_of(text, blanks, false);
  unsigned long long magnitude = 0;
  for (char c : f.digits) {
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    // Once the magnitude passes LLONG_MAX, the sign picks the bound. "-9223372036854775808" lands
    // here and returns LLONG_MIN directly, because its magnitude does not fit in a long long.
    if (magnitude > static_cast<unsigned long long>(LLONG_MAX)) return f.negative ? LLONG_MIN : LLONG_MAX;
  }
  const long long value = static_cast<long long>(magnitude);
  return f.negative ? -value : value;
}

double leading_decimal(std::string_view text, std::string_view blanks) {
  const Front f = front_of(text, blanks, true);
  if (!f.any) return 0;
  double value = 0;
  const auto [stop, ec] = std::from_chars(f.digits.data(), f.digits.data() + f.digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as 0.
    const std::string_view whole = f.digits.substr(0, f.digits.find('.'));
    // A whole part made only of zeros, or an empty one as in ".000…1", can only underflow. Any
    // nonzero whole digit means the run overflowed.
    value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
  }
  return f.negative ? -value : value;
}

std::optional<long long> read_fixed_point(std::string_view text, int places, bool allow_negative) {
  bool negative = false;
  if (allow_negative && !text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // A "+" is never accepted, and ".5" fails on the empty whole part.
  if (whole.empty() || whole.size() > 9 || fraction.size() > static_cast<size_t>(places)) return std::nullopt;
  // A dot must be followed by digits, so "12." is rejected while "12" passes.
  if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
  if (!std::all_of(whole.begin(), whole.end(), is_digit) ||
      !std::all_of(fraction.begin(), fraction.end(), is_digit))
    return std::nullopt;
  long long v = 0;
  for (char c : whole) v = v * 10 + (c - '0');
  // The fraction is padded with zeros to `places` digits: "12.5" with 2 places runs 12, then 125,
  // then 1250.
  for (int i = 0; i < places; ++i)
    v = v * 10 + (i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0);
  return negative ? -v : v;
}

}  // namespace kestrova
