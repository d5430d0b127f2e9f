// The plain image GET on a fresh connection.
#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {

std::string download_image(std::string_view address, int timeout_seconds) {
  return download_image(
      address, std::chrono::seconds(timeout_seconds > 0 ? timeout_seconds : kDefaultImageTimeoutSeconds));
}

std::string download_image(std::string_view address, std::chrono::milliseconds timeout,
                           ImageBodyLimit* limit) {
  try {
    net_detail::EasyHandle handle;
    if (!handle || timeout.count() <= 0) return {};
    net_detail::HeaderList headers;
    if (!headers.add("Accept: */*")) return {};
    net_detail::set_image_options(handle.get(), false, headers.get());
    return net_detail::perform_image_download(handle.get(), address, static_cast<long>(timeout.count()),
                                              nullptr, limit);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
