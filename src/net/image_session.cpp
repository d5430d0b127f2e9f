// An image download session: one curl handle, set up once, whose connection is kept between
// downloads.
#include <utility>

#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {

ImageSession::ImageSession() = default;

ImageSession::~ImageSession() { close(); }

void ImageSession::close() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
  curl_slist_free_all(static_cast<curl_slist*>(headers_));
  handle_ = nullptr;
  headers_ = nullptr;
}

ImageSession::ImageSession(ImageSession&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), headers_(std::exchange(other.headers_, nullptr)) {}

ImageSession& ImageSession::operator=(ImageSession&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    headers_ = std::exchange(other.headers_, nullptr);
  }
  return *this;
}

std::string ImageSession::download(std::string_view address, std::chrono::milliseconds timeout,
                                   const std::function<bool()>& cancelled, ImageBodyLimit* limit) {
  try {
    if (timeout.count() <= 0) return {};
    if (!handle_) {
      net_detail::ensure_curl_ready();
      curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
      CURL* curl = headers ? curl_easy_init() : nullptr;
      if (!curl) {
        curl_slist_free_all(headers);
        return {};
      }
      // Every option but the address, the time-outs and the watchers is the same for all downloads.
      net_detail::set_image_options(curl, true, headers);
      handle_ = curl;
      headers_ = headers;
    }
    return net_detail::perform_image_download(static_cast<CURL*>(handle_), address,
                                              static_cast<long>(timeout.count()), &cancelled, limit);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
