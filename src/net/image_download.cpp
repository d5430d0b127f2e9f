// The plain image GET: the whole address, "Accept: */*", redirects followed, nothing cached.
#include "net/curl_common.h"
#include "net/request_client.h"

namespace kestrova {
namespace {

std::string download_impl(std::string_view address, int timeout_seconds) {
  net_detail::EasyHandle handle;
  if (!handle) return {};
  CURL* curl = handle.get();
  net_detail::set_common_options(curl);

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

  const long timeout_ms =
      static_cast<long>(timeout_seconds > 0 ? timeout_seconds : kDefaultImageTimeoutSeconds) * 1000L;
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
  try {
    return download_impl(address, timeout_seconds);
  } catch (...) {
    return {};
  }
}

}  // namespace kestrova
