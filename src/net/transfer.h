#pragma once
// What one transfer gave, the same for every client in net/: the body, the answer's status, how
// the exchange ended and, when it failed, why in words a person can act on.
#include <cstddef>
#include <string>

namespace kestrova {

enum class TransferOutcome {
  Ok,            // an answer arrived whole
  HttpError,     // an error status where one counts as a failure (image downloads)
  Refused,       // nobody listens at the address
  HostNotFound,  // the host name does not resolve
  TimedOut,      // a phase, or the whole exchange, ran past its time
  TooLarge,      // the body or the header block passed its limit and was dropped
  Interrupted,   // the caller asked to stop
  BadAddress,    // not an address this client may ask for
  Unsupported,   // no HTTP client could be made at all
  Failed,        // anything else: a broken connection, no memory, ...
};

struct TransferResult {
  std::string body;      // empty unless the outcome is Ok
  long http_status = 0;  // 0 without an answer
  TransferOutcome outcome = TransferOutcome::Failed;
  std::string detail;  // why it failed ("connection refused", "answer larger than 4 MB"); empty when Ok
  bool ok() const { return outcome == TransferOutcome::Ok; }
};

// "4 MB" for whole megabytes, else "4097 bytes": the one way a size limit is written.
std::string size_limit_text(size_t limit_bytes);

}  // namespace kestrova
