// The plain image GET: the whole address, "Accept: */*", redirects followed, nothing cached.
#include <utility>

#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {
namespace {

int on_progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(cancelled))() ? 1 : 0;
}

std::string download_impl(CURL* curl, bool reuse_connections, std::string_view address, long timeout_ms,
                          const std::function<bool()>* cancelled) {
  net_detail::set_common_options(curl);
  if (reuse_connections) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 0L);
    // One open connection per session: a connection left idle to another host would hold a
    // thread of a server that gives one per connection.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
  }
  if (cancelled && *cancelled) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
  }

  const std::string url(address);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Addresses come from item descriptions: never let one reach a local file or another protocol.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // an error status is a failed download

  CURLSH* share = net_detail::shared_cookie_store();
  if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);

  net_detail::HeaderList headers;
  if (!headers.add("Accept: */*")) return {};
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, net_detail::append_to_string);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl) != CURLE_OK) return {};
  return body;
}

}  // namespace

std::string download_image(std::string_view address, int timeout_seconds) {
  return download_image(
      address, std::chrono::seconds(timeout_seconds > 0 ? timeout_seconds : kDefaultImageTimeoutSeconds));
}

std::string download_image(std::string_view address, std::chrono::milliseconds timeout) {
  try {
    net_detail::EasyHandle handle;
    if (!handle || timeout.count() <= 0) return {};
    return download_impl(handle.get(), false, address, static_cast<long>(timeout.count()), nullptr);
  } catch (...) {
    return {};
  }
}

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
    return download_impl(curl, true, address, static_cast<long>(timeout.count()), &cancelled);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
