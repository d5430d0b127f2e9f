// The plain image GET on a fresh connection.
#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {

std::string download_image(std::string_view address, int timeout_seconds) {
  return download_image(
      address, std::chrono::seconds(timeout_seconds > 0 ? timeout_seconds : kDefaultImageTimeoutSeconds));
}

std::string download_image(std::string_view address, std::chrono::milliseconds timeout) {
  try {
    net_detail::EasyHandle handle;
    if (!handle || timeout.count() <= 0) return {};
    return net_detail::download_into_handle(handle.get(), false, address, static_cast<long>(timeout.count()),
                                            nullptr);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
