/*
 * Checks the Chinese log timestamp text and the seconds count used for default save paths, with
 * std::tm values built by hand.
 */
#include "base/log_time.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Turns calendar numbers into std::tm's offsets: years since 1900 and months counted from zero.
std::tm at(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

TEST(LogTimeStamp, DropsZeroTailsWithoutPadding) {
  struct Case {
    std::tm t;
    const char* want;
  } cases[] = {
      {at(2015, 6, 15, 3, 28, 50), "2015年6月15日3时28分50秒"},
      {at(2015, 6, 15, 3, 0, 5), "2015年6月15日3时0分5秒"},
      {at(2015, 6, 15, 3, 28, 0), "2015年6月15日3时28分"},
      {at(2015, 6, 15, 0, 28, 0), "2015年6月15日0时28分"},
      {at(2015, 6, 15, 3, 0, 0), "2015年6月15日3时"},
      {at(2015, 1, 1, 0, 0, 0), "2015年1月1日"},
  };
  // Zero fields are dropped only from the end; a zero hour or minute followed by a non-zero field
  // is still written, and no field is zero-padded.
  for (const auto& c : cases) EXPECT_EQ(log_time_stamp(c.t), c.want);
}

TEST(DefaultSavePathClock, CountsFromEightOClockLocal) {
  // 2014-01-01 08:00:00 local is 1388534400 seconds after 1970-01-01 08:00:00 local.
  std::tm t = at(2014, 1, 1, 8, 0, 0);
  // A tm_isdst of -1 lets mktime itself decide whether daylight saving applies to that local time.
  t.tm_isdst = -1;
  auto tp = std::chrono::system_clock::from_time_t(std::mktime(&t));
  EXPECT_EQ(seconds_since_beijing_epoch(tp), 1388534400);
}

}  // namespace
}  // namespace kestrova
