#pragma once
// The page fetcher: one HTTP GET/POST over plain HTTP on a worker thread, the caller waiting with
// a time-out. Returns the response body as bytes; empty bytes on any failure or time-out.
#include <functional>
#include <string>
#include <string_view>

namespace kestrova {

// The optional arguments 2..13, in their order, with their defaults.
struct FetchOptions {
  std::string method;                       // 2: empty means GET
  std::string body;                         // 3
  std::string cookies_to_send;              // 4: "a=1; b=2"
  std::string* received_cookies = nullptr;  // 5: written only when given and completed in time
  std::string proxy;                        // 6: "host:port", empty for a direct connection
  int timeout_seconds = 0;                  // 7: 0 means the default time-out
  bool keep_processing_messages = false;    // 8: run the message pump hook while waiting
  std::string extra_headers;                // 9: lines each ending "\r\n"
  std::string user;                         // 10
  std::string password;                     // 11
  std::string* response_headers = nullptr;  // 12: raw header block when given
  bool store_received_cookies = false;      // 13: into the process-wide cookie store
};

std::string fetch_page(std::string_view address, const FetchOptions& options = {});

// The default time-out (kDefaultFetchTimeoutSeconds unless the SERVER setting fetch_timeout says
// otherwise).
void set_default_fetch_timeout(int seconds);
int default_fetch_timeout();

// The GUI fills this in so a waiting UI thread keeps its window messages flowing (argument 8).
void set_message_pump_hook(std::function<void()> pump);

std::string host_of(std::string_view address);
int port_of(std::string_view address);
std::string path_of(std::string_view address);

}  // namespace kestrova
