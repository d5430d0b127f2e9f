// libFuzzer target: any byte string must load or fail cleanly (scripts/fuzz builds and runs it).
#include <cstdio>
#include <cstdlib>

#include "xml_load_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = kestrova::fuzz::exercise_xml_load(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "xml_load: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
