// libFuzzer target: description clean-up, the description image passes (against a download that
// never leaves the process) and the hyperlink passes on any title and text (scripts/fuzz builds
// and runs it).
#include <cstdio>
#include <cstdlib>

#include "description_exercise.h"
#include "description_fake_download.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = kestrova::fuzz::exercise_description(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "description: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
