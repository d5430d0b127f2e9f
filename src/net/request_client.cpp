// The request-object client: one synchronous request on the calling thread, with the header set and
// time-out rule of the scripted request objects it stands in for.
#include "net/request_client.h"

#include <algorithm>

#include "net/curl_common.h"

namespace kestrova {
namespace {

using net_detail::EasyHandle;
using net_detail::HeaderList;

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

int on_request_progress(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

TransferResult request_impl(std::string_view address, const RequestOptions& options) {
  EasyHandle handle;
  if (!handle) return TransferResult{{}, 0, TransferOutcome::Unsupported, "no request client"};
  if (options.interrupt && options.interrupt->load())
    return TransferResult{{}, 0, TransferOutcome::Interrupted, "interrupted"};
  CURL* curl = handle.get();
  net_detail::set_common_options(curl);

  const std::string url(address);
  const std::string method = options.method.empty() ? "GET" : options.method;
  const std::string referrer = options.referrer.empty() ? url : options.referrer;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  // Cookies live for this one exchange (redirects included), as in a fresh request object.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

  if (!options.proxy.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    if (!options.proxy_user.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, options.proxy_user.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, options.proxy_password.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
  }

  // The limit applies to each phase on its own, not to the whole exchange: resolving and connecting
  // together, then any stretch of sending or receiving in which not one byte moves. A slow answer
  // that keeps coming is read to its end. 0 (or a negative value) means the default.
  const long timeout_ms = static_cast<long>(options.timeout_seconds > 0 ? options.timeout_seconds
                                                                        : kDefaultRequestTimeoutSeconds) *
                          1000L;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeout_ms / 1000L));
  // ... and the whole exchange a few of them: a trickle of bytes keeps each phase alive for ever.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms * kRequestExchangeTimeouts);
  if (options.interrupt) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_request_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.interrupt);
  }

  std::string upper = method;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "GET" && options.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (upper == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body.data());
    // A GET with a body, or any other method, keeps its verb.
    if (upper == "GET")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
    else if (upper != "POST")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  HeaderList headers;
  bool ok = headers.add("Referrer: " + net_detail::header_safe(referrer)) &&
            headers.add(std::string("Accept: ") + kAccept) && headers.add("Accept-Language: zh-cn") &&
            headers.add("Content-Type: application/x-www-form-urlencoded") && headers.add("Expect:");
  if (ok && !options.cookies_to_send.empty())
    ok = headers.add("Cookie: " + net_detail::header_safe(options.cookies_to_send));
  if (!ok) return TransferResult{{}, 0, TransferOutcome::Failed, "out of memory"};
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  net_detail::BodySink body;
  body.limit = options.max_body_bytes;
  net_detail::write_body_into(curl, body);
  net_detail::HeaderSink header_sink;
  net_detail::read_headers_into(curl, header_sink);

  const CURLcode code = curl_easy_perform(curl);
  TransferResult result = net_detail::finish_transfer(curl, code, body, header_sink,
                                                      options.interrupt && options.interrupt->load());
  if (result.ok() && options.received_cookies && header_sink.block.find("Set-Cookie") != std::string::npos) {
    net_detail::collect_set_cookies(header_sink.block, *options.received_cookies);
  }
  return result;
}

}  // namespace

TransferResult request_via_object(std::string_view address, const RequestOptions& options) {
  try {
    return request_impl(address, options);
  } catch (...) {
    return TransferResult{{}, 0, TransferOutcome::Failed, "out of memory"};
  }
}

std::string http_request_via_object(std::string_view address, const RequestOptions& options,
                                    RequestStatus* status) {
  TransferResult result = request_via_object(address, options);
  if (status) {
    *status = result.ok()                                      ? RequestStatus::Ok
              : result.outcome == TransferOutcome::Unsupported ? RequestStatus::Unsupported
                                                               : RequestStatus::Failed;
  }
  return std::move(result.body);
}

}  // namespace kestrova
