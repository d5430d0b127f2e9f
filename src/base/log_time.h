#pragma once
// The Operation log's time stamp: "2015年6月15日3时28分50秒", dropping zero tails.
#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

#include "base/shell.h"

namespace kestrova {

std::string log_time_stamp(const std::tm& local_time);
std::string log_time_stamp_now();

// Local time as records keep it: "2026-12-15 08:30:00".
std::string local_time_text(const std::tm& local_time);
std::string local_time_text_now();

// Appends one Operation log line: the time stamp of now, then `text` (its own blanks and "\r\n").
void log_line(Shell& shell, std::string_view text);

// Seconds since 1970-01-01 08:00:00 local time (the Unix time on a UTC+8 clock).
long long seconds_since_beijing_epoch(std::chrono::system_clock::time_point now);

}  // namespace kestrova
