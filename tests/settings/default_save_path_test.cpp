/*
 * Checks that default_save_path joins the folder to an aliT-numbered .csv name, with or without a
 * trailing slash on the folder.
 */
#include "settings/default_save_path.h"

#include <gtest/gtest.h>

#include <ctime>

namespace kestrova {
namespace {

TEST(DefaultSavePath, SecondsSinceEightOClockOnNewYear1970) {
  std::tm local{};
  local.tm_year = 114;  // 2014-01-01 08:00:00 local time
  local.tm_mday = 1;
  local.tm_hour = 8;
  local.tm_isdst = -1;
  auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // 1388534400 is 16071 whole days of 86400 seconds.
  EXPECT_EQ(default_save_path("/opt/kestrova", at), "/opt/kestrova/aliT1388534400.csv");
  EXPECT_EQ(default_save_path("/opt/kestrova/", at), "/opt/kestrova/aliT1388534400.csv");
}

}  // namespace
}  // namespace kestrova
