#pragma once
// The page fetcher: one HTTP GET/POST over plain HTTP on a worker thread, the caller waiting with
// a time-out. Returns the response body as bytes; empty bytes on any failure or time-out.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/defaults.h"
#include "base/server_settings.h"
#include "base/shell.h"

namespace kestrova {

// What a call may ask for besides the address; the defaults make a plain GET. The two outputs are
// written only when the call completed within its time-out.
struct FetchOptions {
  std::string method;                       // HTTP method, GET or POST; empty means GET
  std::string body;                         // request body, sent with a POST
  std::string cookies_to_send;              // the Cookie line's value: "a=1; b=2"
  std::string* received_cookies = nullptr;  // when given: the answer's cookies, "a=1; b=2"
  std::string proxy;                        // "host:port", empty for a direct connection
  int timeout_seconds = 0;                  // 0 means the fetcher's default time-out
  bool keep_processing_messages = false;    // run the fetcher's message pump while waiting
  std::string extra_headers;                // request header lines, each ending "\r\n"
  std::string user;                         // credentials for the server
  std::string password;
  std::string* response_headers = nullptr;  // when given: the answer's raw header block
  bool store_received_cookies = false;      // keep the answer's cookies in the process-wide store
};

// A fetcher is a value: the default time-out, body limit and message pump its calls use, built by
// the front end from the SERVER settings and handed to whoever fetches pages.
class PageFetcher {
 public:
  // A time-out of 0 or less means kDefaultFetchTimeoutSeconds. `message_pump` runs on the waiting
  // thread while a call that asks for it waits.
  explicit PageFetcher(int default_timeout_seconds = kDefaultFetchTimeoutSeconds,
                       std::function<void()> message_pump = {});

  std::string fetch(std::string_view address, const FetchOptions& options = {}) const;
  int default_timeout_seconds() const { return default_timeout_seconds_; }

  // When the flag turns true, a waiting call abandons its transfer and returns empty bytes within
  // a few tens of milliseconds, and later calls return empty at once (the console's Ctrl-C). The
  // flag must outlive every copy of the fetcher.
  void set_interrupt(const std::atomic<bool>* flag) { interrupt_ = flag; }

  // A body longer than this many bytes stops its transfer where it passes the limit (or before it
  // starts, when its declared length is longer) and the call returns empty bytes, like any failed
  // fetch; 0 means no limit. kDefaultMaxPageMb MB unless set.
  void set_max_body_bytes(size_t bytes) { max_body_bytes_ = bytes; }
  size_t max_body_bytes() const { return max_body_bytes_; }

  // Where a body refused for its size is reported, one Operation log line naming the address; the
  // shell must outlive every copy of the fetcher. Without one the refusal is silent.
  void set_log(Shell* shell) { log_ = shell; }
  Shell* log() const { return log_; }

 private:
  int default_timeout_seconds_;
  std::function<void()> message_pump_;
  const std::atomic<bool>* interrupt_ = nullptr;
  size_t max_body_bytes_ = static_cast<size_t>(kDefaultMaxPageMb) << 20;
  Shell* log_ = nullptr;
};

// A fetcher with the SERVER settings' time-out and page limit.
PageFetcher page_fetcher_for(const ServerSettings& server, std::function<void()> message_pump = {});

// The Operation log line of a body refused for its size.
std::string page_too_large_line(std::string_view address, size_t limit_bytes);

// One call with kDefaultFetchTimeoutSeconds as the default time-out and no message pump.
std::string fetch_page(std::string_view address, const FetchOptions& options = {});

// Whether the address asks for TLS ("https://"); the port then defaults to 443.
bool is_https(std::string_view address);
std::string host_of(std::string_view address);
int port_of(std::string_view address);
std::string path_of(std::string_view address);

}  // namespace kestrova
