// An image download session: one curl handle whose connection is kept between downloads.
#include <utility>

#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {

ImageSession::ImageSession() = default;

ImageSession::~ImageSession() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

ImageSession::ImageSession(ImageSession&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

ImageSession& ImageSession::operator=(ImageSession&& other) noexcept {
  if (this != &other) {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

std::string ImageSession::download(std::string_view address, std::chrono::milliseconds timeout,
                                   const std::function<bool()>& cancelled) {
  try {
    if (timeout.count() <= 0) return {};
    if (!handle_) {
      net_detail::ensure_curl_ready();
      handle_ = curl_easy_init();
      if (!handle_) return {};
    }
    CURL* curl = static_cast<CURL*>(handle_);
    // Reset keeps the open connections; every other option is set afresh below.
    curl_easy_reset(curl);
    return net_detail::download_into_handle(curl, true, address, static_cast<long>(timeout.count()),
                                            &cancelled);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
