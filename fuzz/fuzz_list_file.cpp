// libFuzzer target: any bytes read as an Item list file give whole rows that survive an export
// and a new import (scripts/fuzz builds and runs it).
#include <cstdio>
#include <cstdlib>

#include "list_file_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = kestrova::fuzz::exercise_list_file(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "list_file: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
