/*
 * Builds no certificate on this platform: it always returns false, with an error naming Linux.
 */
#include "sim/tls_certificate.h"

namespace kestrova::sim {

bool make_tls_identity(const std::vector<std::string>&, TlsIdentity&, std::string& error) {
  error = "the simulator serves https on Linux only";
  return false;
}

}  // namespace kestrova::sim
