#pragma once
// Image GETs: the whole address, "Accept: */*", redirects followed, no cache, an error status a
// failed download.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/defaults.h"
#include "net/transfer.h"

namespace kestrova {

// One download on a fresh connection, at most `timeout` in all; a body past `max_bytes` (0: no
// bound) fails it.
TransferResult fetch_image(std::string_view address, std::chrono::milliseconds timeout, size_t max_bytes = 0);

// The body as bytes, empty on any failure or after `timeout_seconds` (0 or less: the default).
std::string download_image(std::string_view address, int timeout_seconds = kDefaultImageTimeoutSeconds);

// The same GET, but the session keeps its handle and its connection between calls, so a second
// image from the same host skips the handshake. One session per thread. `cancelled` is asked while
// the transfer runs; true ends it (outcome Interrupted).
class ImageSession {
 public:
  ImageSession();
  ~ImageSession();
  ImageSession(ImageSession&& other) noexcept;
  ImageSession& operator=(ImageSession&& other) noexcept;
  ImageSession(const ImageSession&) = delete;
  ImageSession& operator=(const ImageSession&) = delete;

  TransferResult download(std::string_view address, std::chrono::milliseconds timeout,
                          const std::function<bool()>& cancelled = {}, size_t max_bytes = 0);

  // Ends the open connection at once, keeping the handle for later downloads: an idle connection
  // would hold a thread of a server that gives one per connection. Call it from the thread that
  // downloads.
  void end_connections();

  struct State;  // the session's source file's own

 private:
  State* state_ = nullptr;  // the curl handle and what it needs, made on first use
};

}  // namespace kestrova
