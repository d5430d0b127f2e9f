/*
 * Writes a byte limit as whole megabytes when it divides evenly, else as bytes.
 */
#include "net/transfer.h"

namespace kestrova {

std::string size_limit_text(size_t limit_bytes) {
  constexpr size_t kMb = size_t{1} << 20;
  return limit_bytes % kMb == 0 ? std::to_string(limit_bytes / kMb) + " MB"
                                : std::to_string(limit_bytes) + " bytes";
}

}  // namespace kestrova
