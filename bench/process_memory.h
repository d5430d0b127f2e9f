#pragma once
// The process's own memory figures from /proc/self/status, in KB (-1 when the field is missing):
// "VmRSS" now, "VmHWM" the peak since the process began.
#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrova::bench {

inline long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

}  // namespace kestrova::bench
