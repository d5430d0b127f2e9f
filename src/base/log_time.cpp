/*
 * Turns a local std::tm into the log's Chinese stamp or the records' "YYYY-MM-DD hh:mm:ss" text,
 * counts seconds from an epoch taken as local time, and prefixes a stamp of now to each line
 * handed to the shell's log.
 */
#include "base/log_time.h"

#include <cstdio>

namespace kestrova {

std::string log_time_stamp(const std::tm& t) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, "%d年%d月%d日", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::string out(buf, static_cast<size_t>(n));
  // The first nonzero field from seconds upward decides how much of the time is shown: 3:28:00
  // gives "3时28分", 0:05:00 gives "0时5分", and exact midnight shows the date alone.
  if (t.tm_sec != 0) {
    n = std::snprintf(buf, sizeof buf, "%d时%d分%d秒", t.tm_hour, t.tm_min, t.tm_sec);
  } else if (t.tm_min != 0) {
    n = std::snprintf(buf, sizeof buf, "%d时%d分", t.tm_hour, t.tm_min);
  } else if (t.tm_hour != 0) {
    n = std::snprintf(buf, sizeof buf, "%d时", t.tm_hour);
  } else {
    n = 0;
  }
  out.append(buf, static_cast<size_t>(n));
  return out;
}

namespace {

std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

}  // namespace

std::string log_time_stamp_now() { return log_time_stamp(local_now()); }

std::string local_time_text(const std::tm& t) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string local_time_text_now() { return local_time_text(local_now()); }

long long seconds_since_beijing_epoch(std::chrono::system_clock::time_point now) {
  // 1970-01-01 08:00:00 in local time, as a time_t.
  std::tm epoch{};
  epoch.tm_year = 70;
  epoch.tm_mday = 1;
  epoch.tm_hour = 8;
  epoch.tm_isdst = -1;
  // mktime reads the fields as local time, so base is 0 on a UTC+8 clock; on a UTC clock it is
  // 28800, and the result is 28800 below the Unix time.
  std::time_t base = std::mktime(&epoch);
  return static_cast<long long>(std::chrono::system_clock::to_time_t(now)) - static_cast<long long>(base);
}

void log_line(Shell& shell, std::string_view text) {
  std::string line = log_time_stamp_now();
  line.append(text);
  shell.append_log(line);
}

}  // namespace kestrova
