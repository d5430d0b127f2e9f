#pragma once
// The scripted-request-object client: one request, synchronous, on the calling thread.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/defaults.h"
#include "net/transfer.h"

namespace kestrova {

// How a request ended; `Unsupported` when no request client could be made at all (the caller
// tells the user "系统不支持本操作").
enum class RequestStatus { Ok, Failed, Unsupported };

// What a request may ask for besides the address; the defaults make a plain GET.
struct RequestOptions {
  std::string method;                       // HTTP verb; empty means GET
  std::string body;                         // request body, form-encoded
  std::string cookies_to_send;              // the Cookie line's value: "a=1; b=2"
  std::string* received_cookies = nullptr;  // when given: the answer's pairs appended to it
  std::string proxy;                        // "host:port"; empty for a direct connection
  int timeout_seconds = 0;                  // each phase's limit; 0 means kDefaultRequestTimeoutSeconds
  std::string proxy_user;                   // credentials for the proxy
  std::string proxy_password;
  std::string referrer;  // the Referer line; empty means the address itself
  // An answer longer than this fails ("answer larger than N MB") instead of filling the memory.
  size_t max_body_bytes = static_cast<size_t>(kDefaultMaxPageMb) << 20;
  // When it turns true the request ends within a second or so (outcome Interrupted).
  const std::atomic<bool>* interrupt = nullptr;
};

// Besides each phase's time-out, the whole exchange ends after this many of them, so a server that
// sends a byte now and then cannot hold the caller for ever.
inline constexpr int kRequestExchangeTimeouts = 4;

// The request with its outcome; the body is there only when an answer arrived whole (an error
// status too: its body is returned like any other).
TransferResult request_via_object(std::string_view address, const RequestOptions& options = {});

// The body alone, empty on any failure; `status` (optional) says whether a client could be made.
std::string http_request_via_object(std::string_view address, const RequestOptions& options = {},
                                    RequestStatus* status = nullptr);

}  // namespace kestrova
