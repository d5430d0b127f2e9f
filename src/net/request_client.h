#pragma once
// The scripted-request-object client (synchronous, on the calling thread) and the plain image GET.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/defaults.h"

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
  std::string referrer;            // the Referer line; empty means the address itself
  std::string* failure = nullptr;  // when given: why the exchange broke off (refused, timed out, ...)
  long* http_status = nullptr;     // when given: the answer's status code, 0 without an answer
  // An answer longer than this fails ("answer larger than N MB") instead of filling the memory.
  size_t max_body_bytes = static_cast<size_t>(kDefaultMaxPageMb) << 20;
};

std::string http_request_via_object(std::string_view address, const RequestOptions& options = {},
                                    RequestStatus* status = nullptr);

// Image download: the whole address, "Accept: */*", redirects followed, no cache; the body as
// bytes, empty on any failure (error status included) or after `timeout_seconds` (0 or less: the
// default).
std::string download_image(std::string_view address, int timeout_seconds = kDefaultImageTimeoutSeconds);
std::string download_image(std::string_view address, std::chrono::milliseconds timeout);

// The same GET, but the session keeps its connections open between calls, so a second image from
// the same host skips the handshake. One session per thread. `cancelled` is asked while the
// transfer runs; true ends it with empty bytes.
class ImageSession {
 public:
  ImageSession();
  ~ImageSession();
  ImageSession(ImageSession&& other) noexcept;
  ImageSession& operator=(ImageSession&& other) noexcept;
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  std::string download(std::string_view address, std::chrono::milliseconds timeout,
                       const std::function<bool()>& cancelled = {});

 private:
  void* handle_ = nullptr;  // the CURL easy handle, made on first use
};

}  // namespace kestrova
