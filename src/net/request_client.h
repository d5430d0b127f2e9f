#pragma once
// The scripted-request-object client (synchronous, on the calling thread) and the plain image GET.
#include <chrono>
#include <cstddef>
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

// A bound on an image body: one that would pass `max_bytes` ends the download with empty bytes
// and `exceeded` set.
struct ImageBodyLimit {
  size_t max_bytes = 0;  // 0: no bound
  bool exceeded = false;
};

// Image download: the whole address, "Accept: */*", redirects followed, no cache; the body as
// bytes, empty on any failure (error status included) or after `timeout_seconds` (0 or less: the
// default).
std::string download_image(std::string_view address, int timeout_seconds = kDefaultImageTimeoutSeconds);
std::string download_image(std::string_view address, std::chrono::milliseconds timeout,
                           ImageBodyLimit* limit = nullptr);

// The same GET, but the session keeps its handle and its connection between calls, so a second
// image from the same host skips the handshake. One session per thread. `cancelled` is asked while
// the transfer runs; true ends it with empty bytes.
class ImageSession {
 public:
  ImageSession();
  ~ImageSession();
  ImageSession(ImageSession&& other) noexcept;
  ImageSession& operator=(ImageSession&& other) noexcept;
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  std::string download(std::string_view address, std::chrono::milliseconds timeout,
                       const std::function<bool()>& cancelled = {}, ImageBodyLimit* limit = nullptr);

  // Ends the open connection at once, keeping the handle for later downloads: an idle connection
  // would hold a thread of a server that gives one per connection. Call it from the thread that
  // downloads.
  void end_connections();

  struct State;  // the session's source file's own

 private:
  State* state_ = nullptr;  // the curl handle and what it needs, made on first use
};

}  // namespace kestrova
