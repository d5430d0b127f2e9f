// libFuzzer target: any listing page scans to rows with ids, in bounded time (scripts/fuzz builds
// and runs it).
#include <cstdio>
#include <cstdlib>

#include "listing_page_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = kestrova::fuzz::exercise_listing_page(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "listing_page: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
