// The request-object client: one synchronous request on the calling thread, with the header set and
// time-out rule of the scripted request objects it stands in for.
#include "net/request_client.h"

#include <algorithm>

#include "net/curl_common.h"

namespace kestrova {
namespace {

using net_detail::EasyHandle;
using net_detail::HeaderList;

// Plain words for the failures a user can do something about; curl's own text for the rest.
std::string describe_failure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return "connection refused";
    case CURLE_OPERATION_TIMEDOUT:
      return "timed out";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "host not found";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return "not a usable address";
    default:
      return curl_easy_strerror(code);
  }
}

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

std::string request_impl(std::string_view address, const RequestOptions& options, RequestStatus& status) {
  status = RequestStatus::Failed;
  EasyHandle handle;
  if (!handle) {
    status = RequestStatus::Unsupported;
    return {};
  }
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
  if (!ok) return {};
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  net_detail::BodySink body;
  body.limit = options.max_body_bytes;
  net_detail::write_body_into(curl, body);
  std::string header_block;
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, net_detail::append_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header_block);

  const CURLcode code = curl_easy_perform(curl);
  if (options.http_status) {
    long answered = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answered);
    *options.http_status = answered;
  }
  if (code != CURLE_OK) {
    if (options.failure) {
      *options.failure = body.past_limit(code)
                             ? "answer larger than " + (body.limit % (1u << 20) == 0
                                                            ? std::to_string(body.limit >> 20) + " MB"
                                                            : std::to_string(body.limit) + " bytes")
                             : describe_failure(code);
    }
    return {};
  }
  if (options.received_cookies && header_block.find("Set-Cookie") != std::string::npos) {
    net_detail::collect_set_cookies(header_block, *options.received_cookies);
  }
  status = RequestStatus::Ok;
  return std::move(body.body);
}

}  // namespace

std::string http_request_via_object(std::string_view address, const RequestOptions& options,
                                    RequestStatus* status) {
  RequestStatus ended = RequestStatus::Failed;
  std::string body;
  try {
    body = request_impl(address, options, ended);
  } catch (...) {
    ended = RequestStatus::Failed;
  }
  if (status) *status = ended;
  return ended == RequestStatus::Ok ? body : std::string();
}

}  // namespace kestrova
