#pragma once
// cpp-httplib's server with our own connection handling: a client may keep its connection for
// further requests, a new connection may be made to cost a handshake's time, writes never raise
// SIGPIPE, and request targets holding a second "?" accepted. Listing addresses are
// built by appending "?&pageNum=N" even to an address that already has a query; the library
// would refuse those with 400, the marketplace serves them.
#include <httplib.h>

#include <atomic>
#include <string>

namespace kestrova::sim {

// Each "?" after the first in a request target arrives in Request::target and the query as
// "%3f" (lower case, so it can be told from a client's own "%3F"); restore_target undoes it.
std::string restore_target(const std::string& target);

struct TlsIdentity;

class SimHttpServer : public httplib::Server {
 public:
  SimHttpServer() = default;
  ~SimHttpServer() override;
  int read_timeout_ms = 5000;
  int connect_ms = 0;                 // waited on every new connection before its first request is read
  std::atomic<bool> stopping{false};  // set before stop(): idle connections are dropped at once

  // Serves https with `identity` from the next connection on; false and `error` when the TLS
  // library refuses it (or there is none: Windows).
  bool use_tls(const TlsIdentity& identity, std::string& error);

 private:
  bool process_and_close_socket(socket_t sock) override;
  void* tls_context_ = nullptr;  // the SSL_CTX, when serving https
};

}  // namespace kestrova::sim
