#pragma once
// The simulator's own certificate for --tls: made at start, self-signed, naming every host it
// serves, so a client that trusts it (ca_file) checks host names as it would anywhere.
#include <string>
#include <vector>

namespace kestrova::sim {

struct TlsIdentity {
  std::string certificate_pem;
  std::string key_pem;
};

// A P-256 key and a certificate for `dns_names` and 127.0.0.1, valid from a day ago for 30 days;
// false and `error` when the TLS library is missing or fails.
bool make_tls_identity(const std::vector<std::string>& dns_names, TlsIdentity& out, std::string& error);

}  // namespace kestrova::sim
