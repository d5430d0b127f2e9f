/*
 * Pins down two families of number readers. read_integer, read_decimal and read_fixed_point accept
 * only text that is wholly one number and give std::nullopt for anything else. leading_integer and
 * leading_decimal take the number at the start of the text, give zero when there is none, and
 * saturate on overflow. clamp_to_int narrows such a saturated long long to int.
 */
#include "text/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace kestrova {
namespace {

TEST(Number, WholeTextIntegers) {
  const struct {
    const char* text;
    std::optional<int> want;
  } cases[] = {
      {"0", 0},
      {"90", 90},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5s", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  // The text is quoted in the failure message so that leading and trailing spaces show.
  for (const auto& c : cases) EXPECT_EQ(read_integer<int>(c.text), c.want) << '"' << c.text << '"';
  EXPECT_EQ(read_integer<long long>("9223372036854775807"), 9223372036854775807LL);
  // An unsigned target rejects the minus sign instead of wrapping -1 to its largest value.
  EXPECT_EQ(read_integer<unsigned>("-1"), std::nullopt);
}

TEST(Number, WholeTextDecimals) {
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"0", 0.0},  {"1", 1.0},         {"0.25", 0.25},      {"-0.5", -0.5},         {"5e-1", 0.5},
      {".5", 0.5}, {"", std::nullopt}, {"x", std::nullopt}, {"0.5x", std::nullopt}, {" 0.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.want) << '"' << c.text << '"';
}

TEST(Number, FixedPointDecimals) {
  const struct {
    const char* text;
    int places;
    bool negative;
    std::optional<long long> want;
  } cases[] = {
      {"12", 2, false, 1200},
      {"12.5", 2, false, 1250},
      {"0.05", 2, false, 5},
      {"-0.25", 2, true, -25},
      {"-0.25", 2, false, std::nullopt},  // a sign only where one is taken
      {"1.25", 4, false, 12500},
      {"1.255", 2, false, std::nullopt},  // more decimals than the unit holds
      {"999999999", 0, false, 999999999},
      {"1000000000", 0, false, std::nullopt},  // ten whole digits
      {"1.", 2, false, std::nullopt},
      {".5", 2, false, std::nullopt},
      {"", 2, false, std::nullopt},
      {"1,5", 2, false, std::nullopt},
      {" 1", 2, false, std::nullopt},
  };
  // Results are whole counts of the smallest unit: "12.5" with two places is 1250 and "0.05" is 5.
  // The negative flag decides whether a leading minus is accepted at all.
  for (const auto& c : cases)
    EXPECT_EQ(read_fixed_point(c.text, c.places, c.negative), c.want) << '"' << c.text << "\" " << c.places;
}

TEST(Number, LeadingNumbers) {
  const struct {
    const char* text;
    const char* blanks;
    long long integer;
    double decimal;
  } cases[] = {
      {"", "", 0, 0},
      {"abc", "", 0, 0},
      {"42", "", 42, 42},
      {"42页", "", 42, 42},
      {"-3x", "", -3, -3},
      {"+8", "", 8, 8},
      {"-", "", 0, 0},
      {"12.75 元", "", 12, 12.75},
      {".5", "", 0, 0.5},
      {"7.", "", 7, 7},
      {".", "", 0, 0},
      {"1.2.3", "", 1, 1.2},
      {"  9", " ", 9, 9},
      {"  9", "", 0, 0},
      {"\t\r\n 9", " \t\r\n", 9, 9},
      {"- 9", " ", 0, 0},  // blanks only before the sign
      {"99999999999999999999", "", LLONG_MAX, 1e20},
      {"-99999999999999999999", "", LLONG_MIN, -1e20},
      {"-9223372036854775808", "", LLONG_MIN, -9223372036854775808.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // leading_integer stops at the decimal point, so "12.75 元" gives 12 while leading_decimal
    // gives 12.75. Past the range, the integer sticks at LLONG_MAX or LLONG_MIN and the decimal
    // keeps its magnitude.
    EXPECT_EQ(leading_integer(c.text, c.blanks), c.integer);
    EXPECT_DOUBLE_EQ(leading_decimal(c.text, c.blanks), c.decimal);
  }
  // Four hundred nines exceed any double and give infinity rather than a failure. A digit four
  // hundred places after the point is below the smallest double and reads as zero.
  EXPECT_TRUE(std::isinf(leading_decimal(std::string(400, '9'))));
  EXPECT_EQ(leading_decimal("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(Number, ClampToInt) {
  EXPECT_EQ(clamp_to_int(5), 5);
  EXPECT_EQ(clamp_to_int(-5), -5);
  EXPECT_EQ(clamp_to_int(LLONG_MAX), INT_MAX);
  EXPECT_EQ(clamp_to_int(LLONG_MIN), INT_MIN);
  // 2147483648 is one above INT_MAX, so it clamps rather than wrapping to INT_MIN.
  EXPECT_EQ(clamp_to_int(2147483648LL), INT_MAX);
}

}  // namespace
}  // namespace kestrova
