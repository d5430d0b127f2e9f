#pragma once
// libcurl plumbing shared by the page fetcher, the request client and the image download.
#include <curl/curl.h>

#include <functional>
#include <string>
#include <string_view>

#include "net/transfer.h"

namespace kestrova::net_detail {

// curl_global_init, once per process, before the first handle.
void ensure_curl_ready();

// The process-wide cookie store (a share handle with its own locks); lives until the process ends,
// so abandoned fetch workers can still use it while the program shuts down.
CURLSH* shared_cookie_store();

// One easy handle per call, closed exactly once by its owner.
class EasyHandle {
 public:
  EasyHandle();
  ~EasyHandle();
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CURL* handle_ = nullptr;
};

class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList();
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  bool add(const std::string& line);  // false when out of memory
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// The certificates trusted besides the system's (trusted_certificates.h), when any are set.
void apply_extra_trust(CURL* curl);

// Options every request of ours has: no signals (threads), a fresh connection closed afterwards,
// HTTP/1.1 only (header names keep their case), no proxy from the environment.
void set_common_options(CURL* curl);

// A response body kept to a limit (0: none): one allocation of the declared length when there is
// one (growing by doubling would copy the body and hold up to twice its size), and nothing past
// the limit, so an endless or giant body cannot take the memory of the machine.
struct BodySink {
  size_t limit = 0;
  std::string body;
  bool too_large = false;  // the body passed the limit and was dropped
  CURL* curl = nullptr;    // set by write_body_into
  bool sized = false;

  // After the transfer: whether it ended for the limit (a declared length is refused up front).
  bool past_limit(CURLcode code) const { return too_large || code == CURLE_FILESIZE_EXCEEDED; }
};

// Sends the handle's body to `sink` and refuses a declared length past its limit before the body.
void write_body_into(CURL* curl, BodySink& sink);

// The header block of the last response only (a redirect or "100 Continue" starts over), kept to
// a limit.
struct HeaderSink {
  size_t limit = size_t{256} << 10;  // far past any real answer's header block
  std::string block;
  bool too_large = false;
};

// Sends the handle's header lines to `sink`.
void read_headers_into(CURL* curl, HeaderSink& sink);

// The result of a finished transfer: the body when it went through, else the outcome and why.
// `interrupted` tells a stop the caller asked for from other aborts.
TransferResult finish_transfer(CURL* curl, CURLcode code, BodySink& body, const HeaderSink& headers,
                               bool interrupted = false);

// A header value from outside text: CR, LF and NUL are escaped so that they cannot end the line
// and add header lines of their own.
std::string header_safe(std::string_view value);

// curl refuses blanks and control bytes in an address; other bytes reach the server as their
// GBK bytes, percent-escaped (a character GBK lacks keeps its UTF-8 bytes), as the marketplace's
// servers read them. Escapes already there stay as they are.
std::string escape_path(std::string_view path);
// The same over everything after the host of a whole address; scheme and host stay as given.
std::string escape_address(std::string_view address);

// The name=value pairs of the block's "Set-Cookie" lines (exact case), each appended to
// `collected` behind "; " when it already holds something. Lines whose value is empty and
// lines without ";" add nothing.
void collect_set_cookies(std::string_view header_block, std::string& collected);

// Image GETs: the whole address, "Accept: */*" (`accept_header`, kept alive by the caller as long
// as the handle), redirects followed, an error status a failure (empty bytes). Set up once per
// handle: setting a cookie file again on a reused handle would leave libcurl's list of them behind.
// `reuse_connections` keeps the handle's one connection open for the next download.
void set_image_options(CURL* curl, bool reuse_connections, curl_slist* accept_header);
// One download on a handle set up as above, at most `timeout_ms` in all; `cancelled` (optional)
// ends a transfer in flight, a body past `max_bytes` (0: no bound) fails it.
TransferResult perform_image_download(CURL* curl, std::string_view address, long timeout_ms,
                                      const std::function<bool()>* cancelled, size_t max_bytes);

}  // namespace kestrova::net_detail
