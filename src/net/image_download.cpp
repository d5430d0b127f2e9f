// The plain image GET on a fresh connection.
#include "net/image_download.h"

#include "net/curl_common.h"

namespace kestrova {

TransferResult fetch_image(std::string_view address, std::chrono::milliseconds timeout, size_t max_bytes) {
  try {
    net_detail::EasyHandle handle;
    if (!handle) return TransferResult{{}, 0, TransferOutcome::Failed, "no HTTP client could be made"};
    // A time-out of 0 or less ends here as TimedOut, before any header is built or request sent; a
    // failed handle is checked first and so wins.
    if (timeout.count() <= 0) return TransferResult{{}, 0, TransferOutcome::TimedOut, "timed out"};
    net_detail::HeaderList headers;
    if (!headers.add("Accept: */*")) return TransferResult{{}, 0, TransferOutcome::Failed, "out of memory"};
    net_detail::set_image_options(handle.get(), false, headers.get());
    // The time-out goes to the download as whole milliseconds, and nullptr stands for no cancel
    // check, unlike the session's call.
    return net_detail::perform_image_download(handle.get(), address, static_cast<long>(timeout.count()),
                                              nullptr, max_bytes);
  } catch (...) {
    // Every exception, from allocation or elsewhere, is reported as this one Failed result.
    return TransferResult{{}, 0, TransferOutcome::Failed, "out of memory"};
  }
}

std::string download_image(std::string_view address, int timeout_seconds) {
  // A time-out of 0 or less becomes kDefaultImageTimeoutSeconds, so it never reaches the TimedOut
  // shortcut; the outcome is dropped and only the body is kept.
  return fetch_image(address, std::chrono::seconds(timeout_seconds > 0 ? timeout_seconds
                                                                       : kDefaultImageTimeoutSeconds))
      .body;
}

}  // namespace kestrova
