#pragma once
// The scripted-request-object client (synchronous, on the calling thread) and the plain image GET.
#include <string>
#include <string_view>

#include "base/defaults.h"

namespace kestrova {

// How a request ended; `Unsupported` when no request client could be made at all (the caller
// tells the user "系统不支持本操作").
enum class RequestStatus { Ok, Failed, Unsupported };

struct RequestOptions {
  std::string method;                       // 2: empty means GET
  std::string body;                         // 3
  std::string cookies_to_send;              // 4
  std::string* received_cookies = nullptr;  // 5: in/out, pairs appended to what it holds
  std::string proxy;                        // 6
  int timeout_seconds =
      0;                   // 7: 0 means kDefaultRequestTimeoutSeconds, for resolve, connect, send and receive
  std::string proxy_user;  // 8
  std::string proxy_password;  // 9
  std::string referrer;        // 10: empty means the address itself
};

std::string http_request_via_object(std::string_view address, const RequestOptions& options = {},
                                    RequestStatus* status = nullptr);

// Image download: the whole address, "Accept: */*", redirects followed, no cache; the body as
// bytes, empty on any failure (error status included) or after `timeout_seconds` (0 or less: the
// default).
std::string download_image(std::string_view address, int timeout_seconds = kDefaultImageTimeoutSeconds);

}  // namespace kestrova
