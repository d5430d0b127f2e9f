// The page fetcher: each call runs one request on a worker thread of its own while the caller waits
// with a time-out. An abandoned request keeps its exchange alive through the worker's shared_ptr and
// stops at the next progress callback; the easy handle is only ever touched by the worker.
#include "net/page_fetcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/defaults.h"
#include "base/log_time.h"
#include "net/address_parts.h"
#include "net/curl_common.h"
#include "text/address_text.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

using net_detail::EasyHandle;
using net_detail::escape_path;
using net_detail::HeaderList;

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// What the caller and its worker share for one call.
struct FetchExchange {
  // Inputs, fixed before the worker starts.
  std::string address, method, body, cookies_to_send, proxy, extra_headers, user, password;
  bool collect_cookies = false;
  bool collect_headers = false;
  bool store_cookies = false;
  size_t max_body = 0;  // bytes; 0 for no limit

  // Read by the progress callback without the lock.
  std::atomic<bool> abandoned{false};

  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;  // the worker has ended, with or without a result
  TransferResult result;
  std::string response_headers, received_cookies;
};

struct WorkerResult {
  TransferResult transfer;
  std::string response_headers, received_cookies;
};

TransferResult failed(TransferOutcome outcome, std::string detail) {
  return TransferResult{{}, 0, outcome, std::move(detail)};
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && find_ignore_case(a, b) == 0;
}

bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The caller's extra headers, then each default line whose name is not there yet.
std::string compose_header_text(const FetchExchange& ex) {
  std::string text = ex.extra_headers;
  if (find_ignore_case(text, "Accept: ") == std::string::npos) text += kAcceptLine;
  if (find_ignore_case(text, "Referer: ") == std::string::npos)
    text += "Referer: " + escape_path(ex.address) + "\r\n";  // the address as the request line sends it
  if (find_ignore_case(text, "Accept-Language: ") == std::string::npos) text += "Accept-Language: zh-cn\r\n";
  return text;
}

bool add_header_lines(HeaderList& list, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !list.add(std::string(line))) return false;
    start = end + 1;
  }
  return true;
}

int on_fetch_progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<FetchExchange*>(data)->abandoned.load() ? 1 : 0;
}

WorkerResult perform(FetchExchange& ex) {
  WorkerResult result;
  const bool is_get = ex.method.empty() || equals_ignore_case(ex.method, "GET");
  const bool is_post = equals_ignore_case(ex.method, "POST");
  if (!is_get && !is_post) {
    result.transfer = failed(TransferOutcome::BadAddress, "method neither GET nor POST");
    return result;
  }

  const std::string host = host_of(ex.address);
  int port = port_of(ex.address);
  if (port == 0) port = is_https(ex.address) ? 443 : 80;  // no number after the colon: the default port
  if (!valid_host(host) || port < 0 || port > 65535) {
    result.transfer = failed(TransferOutcome::BadAddress, "not a usable address");
    return result;
  }

  EasyHandle handle;
  if (!handle) {
    result.transfer = failed(TransferOutcome::Unsupported, "no HTTP client could be made");
    return result;
  }
  CURL* curl = handle.get();
  net_detail::set_common_options(curl);

  const std::string target = escape_path(path_of(ex.address));
  const std::string url =
      (is_https(ex.address) ? "https://" : "http://") + host + ":" + std::to_string(port) + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // curl would cut the address at "#"; the request line carries the whole path as given.
  if (target.find('#') != std::string::npos && trim_blanks(ex.proxy).empty()) {
    curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);

  const std::string proxy = remove_blanks(ex.proxy);
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());

  const bool has_user = !remove_blanks(ex.user).empty();
  const bool has_password = !remove_blanks(ex.password).empty();
  if (has_user || has_password) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, has_user ? ex.user.c_str() : "");
    curl_easy_setopt(curl, CURLOPT_PASSWORD, has_password ? ex.password.c_str() : "");
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }

  // Cookies given and not to be stored: the request neither sends stored cookies nor keeps new ones.
  const bool send_cookies = !trim_blanks(ex.cookies_to_send).empty();
  if (!(send_cookies && !ex.store_cookies)) {
    CURLSH* share = net_detail::shared_cookie_store();
    if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  }
  const std::string cookies = net_detail::header_safe(ex.cookies_to_send);
  if (send_cookies) curl_easy_setopt(curl, CURLOPT_COOKIE, cookies.c_str());

  std::string header_text = compose_header_text(ex);
  HeaderList headers;
  if (is_post) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ex.body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ex.body.data());
    if (!ex.body.empty()) {
      if (find_ignore_case(header_text, "Content-Type: ") == std::string::npos) {
        header_text += "Content-Type: application/x-www-form-urlencoded\r\n";
      }
      // The "Content-Length" line comes last from curl itself, which drops it again when a redirect
      // turns the POST into a GET (a line of ours would make the GET announce a body it lacks).
    } else if (!headers.add("Content-Type:") || !headers.add("Content-Length:")) {
      result.transfer = failed(TransferOutcome::Failed, "out of memory");
      return result;  // curl would announce an empty body with lines of its own
    }
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (!add_header_lines(headers, header_text) || !headers.add("Expect:")) {
    result.transfer = failed(TransferOutcome::Failed, "out of memory");
    return result;
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

  net_detail::BodySink sink;
  sink.limit = ex.max_body;
  net_detail::write_body_into(curl, sink);
  net_detail::HeaderSink header_sink;
  net_detail::read_headers_into(curl, header_sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_fetch_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);

  const CURLcode code = curl_easy_perform(curl);
  // A transfer that broke off gives no body rather than part of one.
  result.transfer = net_detail::finish_transfer(curl, code, sink, header_sink, ex.abandoned.load());
  std::string& header_block = header_sink.block;
  if (ex.collect_cookies && header_block.find("Set-Cookie:") != std::string::npos) {
    net_detail::collect_set_cookies(header_block, result.received_cookies);
  }
  if (ex.collect_headers) result.response_headers = std::move(header_block);
  return result;
}

void run_worker(std::shared_ptr<FetchExchange> ex) {
  WorkerResult result;
  if (!ex->abandoned.load()) {
    try {
      result = perform(*ex);
    } catch (...) {
      result = WorkerResult{};
      result.transfer = failed(TransferOutcome::Failed, "out of memory");
    }
  }
  std::lock_guard<std::mutex> lock(ex->mutex);
  if (!ex->abandoned.load()) {
    ex->result = std::move(result.transfer);
    ex->response_headers = std::move(result.response_headers);
    ex->received_cookies = std::move(result.received_cookies);
  }
  ex->finished = true;
  ex->done.notify_all();
}

TransferResult fetch_page_impl(std::string_view address, const FetchOptions& options,
                               int default_timeout_seconds, const std::atomic<bool>* interrupt,
                               size_t max_body, Shell* log) {
  const auto interrupted = [interrupt] { return interrupt && interrupt->load(); };
  if (interrupted()) return failed(TransferOutcome::Interrupted, "interrupted");
  auto ex = std::make_shared<FetchExchange>();
  ex->address = std::string(address);
  ex->method = options.method;
  ex->body = options.body;
  ex->cookies_to_send = options.cookies_to_send;
  ex->proxy = options.proxy;
  ex->extra_headers = options.extra_headers;
  ex->user = options.user;
  ex->password = options.password;
  ex->collect_cookies = options.received_cookies != nullptr;
  ex->collect_headers = options.response_headers != nullptr;
  ex->store_cookies = options.store_received_cookies;
  ex->max_body = max_body;

  const int seconds = options.timeout_seconds > 0 ? options.timeout_seconds : default_timeout_seconds;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

  net_detail::ensure_curl_ready();  // before the first worker thread touches curl
  try {
    std::thread(run_worker, ex).detach();
  } catch (const std::system_error&) {
    return failed(TransferOutcome::Failed, "no thread for the request");
  }

  std::unique_lock<std::mutex> lock(ex->mutex);
  const auto finished = [&ex] { return ex->finished; };
  if (!interrupt) {
    ex->done.wait_until(lock, deadline, finished);
  } else {
    // Short slices, so an interrupt is seen soon after it comes.
    while (!ex->finished && !interrupted() && std::chrono::steady_clock::now() < deadline) {
      const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
      if (ex->done.wait_until(lock, slice, finished)) break;
    }
  }
  if (interrupted()) {
    ex->abandoned.store(true);
    return failed(TransferOutcome::Interrupted, "interrupted");
  }
  if (!ex->finished) {
    ex->abandoned.store(true);
    return failed(TransferOutcome::TimedOut, "timed out");
  }
  TransferResult result = std::move(ex->result);
  if (result.outcome == TransferOutcome::TooLarge && result.detail.rfind("answer larger", 0) == 0) {
    lock.unlock();
    if (log) log_line(*log, page_too_large_line(address, max_body));
    return result;
  }
  // A finished exchange hands over what it received, failed or not.
  if (options.response_headers) *options.response_headers = std::move(ex->response_headers);
  if (options.received_cookies) *options.received_cookies = std::move(ex->received_cookies);
  return result;
}

}  // namespace

PageFetcher::PageFetcher(int default_timeout_seconds)
    : default_timeout_seconds_(default_timeout_seconds > 0 ? default_timeout_seconds
                                                           : kDefaultFetchTimeoutSeconds) {}

TransferResult PageFetcher::transfer(std::string_view address, const FetchOptions& options) const {
  try {
    return fetch_page_impl(address, options, default_timeout_seconds_, interrupt_, max_body_bytes_, log_);
  } catch (...) {
    return failed(TransferOutcome::Failed, "out of memory");
  }
}

std::string fetch_page(std::string_view address, const FetchOptions& options) {
  return PageFetcher().fetch(address, options);
}

PageFetcher page_fetcher_for(const ServerSettings& server) {
  PageFetcher fetcher(server.fetch_timeout);
  if (server.max_page_mb > 0) fetcher.set_max_body_bytes(static_cast<size_t>(server.max_page_mb) << 20);
  return fetcher;
}

std::string page_too_large_line(std::string_view address, size_t limit_bytes) {
  constexpr size_t kMb = size_t{1} << 20;
  const std::string limit = limit_bytes % kMb == 0 ? std::to_string(limit_bytes / kMb) + " MB"
                                                   : std::to_string(limit_bytes) + " 字节";
  std::string line = "  页面过大（超过 " + limit + "），已放弃：" + address_for_display(address);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line + "\r\n";
}

}  // namespace kestrova
