// libFuzzer target: options.ini with any content loads into known values, and a save on top of it
// reads back as saved (scripts/fuzz builds and runs it).
#include <cstdio>
#include <cstdlib>

#include "settings_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = kestrova::fuzz::exercise_settings(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "settings: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
