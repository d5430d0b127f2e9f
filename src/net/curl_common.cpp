/*
 * Sets up libcurl once per process with a shared cookie store, owns easy handles and header lists,
 * and collects response bodies and header blocks into size-capped sinks. It also turns curl's
 * result codes into transfer outcomes and escapes addresses for servers that expect GBK. For an
 * image download, set_image_options runs once per handle. Then each perform_image_download wires
 * fresh sinks to the handle, runs the transfer, clears curl's pointers to those sinks and passes
 * everything to finish_transfer.
 */
#include "net/curl_common.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "text/codepage.h"
#include "text/escape.h"
#include "text/slicing.h"
#include "text/utf8.h"

namespace kestrova::net_detail {
namespace {

// Makes init_once run exactly once, even when several threads make their first call at the same
// moment.
std::once_flag g_curl_once;

// Deliberately never freed: a detached worker may still lock them while statics are destroyed.
std::mutex* g_share_locks = nullptr;
// Stays null when curl_share_init fails; set_image_options then skips CURLOPT_SHARE, and handles
// go without shared cookies.
CURLSH* g_share = nullptr;

// The modulo keeps the index inside the array of CURL_LOCK_DATA_LAST mutexes. The access kind is
// ignored, so every lock is exclusive, even for reads.
void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) {
  g_share_locks[static_cast<int>(data) % CURL_LOCK_DATA_LAST].lock();
}

void unlock_share(CURL*, curl_lock_data data, void*) {
  g_share_locks[static_cast<int>(data) % CURL_LOCK_DATA_LAST].unlock();
}

// The mutex array exists before the share gets its lock functions, so a callback never indexes a
// null array.
void init_once() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_share_locks = new std::mutex[CURL_LOCK_DATA_LAST];
  CURLSH* share = curl_share_init();
  if (share) {
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  g_share = share;
}

}  // namespace

void ensure_curl_ready() { std::call_once(g_curl_once, init_once); }

CURLSH* shared_cookie_store() {
  ensure_curl_ready();
  return g_share;
}

// handle_ stays null when curl_easy_init fails; callers test the handle through operator bool.
EasyHandle::EasyHandle() {
  ensure_curl_ready();
  handle_ = curl_easy_init();
}

EasyHandle::~EasyHandle() {
  if (handle_) curl_easy_cleanup(handle_);
}

HeaderList::~HeaderList() { curl_slist_free_all(list_); }

// curl_slist_append returns null on failure without touching the old list, so list_ keeps the
// earlier lines and the destructor still frees them.
bool HeaderList::add(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (!grown) return false;
  list_ = grown;
  return true;
}

// Redirects stop after 30 hops. set_image_options later switches connection reuse back on, so it
// must call this first.
void set_common_options(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 30L);
  apply_extra_trust(curl);
}

namespace {

// Never more ahead of the bytes than this when no limit bounds a declared length.
constexpr size_t kMaxReserve = size_t{64} << 20;

// Worked limit check: with limit 100, 90 bytes held and a 20-byte chunk, 20 > 100 - 90, so the
// chunk is refused. The min keeps the subtraction from wrapping. The first chunk reserves the
// declared length, capped by the limit or else by kMaxReserve: a declared 200 MiB with no limit
// reserves 64 MiB. bad_alloc becomes a 0 return, so the exception never crosses curl's C callback.
size_t append_to_sink(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const size_t bytes = size * count;
  if (sink->limit && bytes > sink->limit - std::min(sink->limit, sink->body.size())) {
    sink->too_large = true;
    return 0;  // curl stops with a write error
  }
  try {
    if (!sink->sized) {
      sink->sized = true;
      curl_off_t declared = -1;
      if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
          declared > 0)
        sink->body.reserve(std::min(static_cast<size_t>(declared), sink->limit ? sink->limit : kMaxReserve));
    }
    sink->body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

}  // namespace

// A limit of 0 reaches CURLOPT_MAXFILESIZE_LARGE as "no maximum". The sink must outlive the
// transfer because curl keeps its address.
void write_body_into(CURL* curl, BodySink& sink) {
  sink.curl = curl;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_to_sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
}

namespace {

// A line starting "HTTP/" opens a new response, so after a 301 then a 200 only the 200's headers
// remain. The size check comes before the append.
size_t append_header_line(char* data, size_t size, size_t count, void* target) {
  const size_t bytes = size * count;
  auto* sink = static_cast<HeaderSink*>(target);
  try {
    if (bytes >= 5 && std::string_view(data, 5) == "HTTP/") sink->block.clear();
    if (sink->block.size() + bytes > sink->limit) {
      sink->too_large = true;
      return 0;
    }
    sink->block.append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

}  // namespace

void read_headers_into(CURL* curl, HeaderSink& sink) {
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append_header_line);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
}

// The status is read even for failed transfers. On success the body is moved out, leaving the
// sink's body empty.
TransferResult finish_transfer(CURL* curl, CURLcode code, BodySink& body, const HeaderSink& headers,
                               bool interrupted) {
  TransferResult result;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.http_status);
  if (code == CURLE_OK) {
    result.outcome = TransferOutcome::Ok;
    result.body = std::move(body.body);
    return result;
  }
  const auto set = [&result](TransferOutcome outcome, std::string detail) {
    result.outcome = outcome;
    result.detail = std::move(detail);
  };
  // curl refuses a header line past its own limit as if memory had run out: an answer whose header
  // block never ended is that, not a machine out of memory.
  const bool header_too_large =
      headers.too_large || (code == CURLE_OUT_OF_MEMORY && !headers.block.ends_with("\r\n\r\n"));
  // A body refused by append_to_sink surfaces as a write error, so the limit checks come first;
  // otherwise the default case would report a generic failure. Size limits also take precedence
  // over an interruption.
  if (body.past_limit(code)) {
    set(TransferOutcome::TooLarge, "answer larger than " + size_limit_text(body.limit));
  } else if (header_too_large) {
    set(TransferOutcome::TooLarge,
        "answer header larger than " +
            size_limit_text(headers.too_large ? headers.limit : CURL_MAX_HTTP_HEADER));
  } else if (interrupted) {
    set(TransferOutcome::Interrupted, "interrupted");
  } else {
    switch (code) {
      case CURLE_COULDNT_CONNECT:
        set(TransferOutcome::Refused, "connection refused");
        break;
      case CURLE_OPERATION_TIMEDOUT:
        set(TransferOutcome::TimedOut, "timed out");
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        set(TransferOutcome::HostNotFound, "host not found");
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
        set(TransferOutcome::BadAddress, "not a usable address");
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
        set(TransferOutcome::Failed, "the server's certificate is not trusted");
        break;
      case CURLE_SSL_CONNECT_ERROR:
        set(TransferOutcome::Failed, "the TLS handshake failed");
        break;
      case CURLE_HTTP_RETURNED_ERROR:
        set(TransferOutcome::HttpError, "HTTP status " + std::to_string(result.http_status));
        break;
      // on_image_progress returning 1 ends here, so a cancel is reported even though
      // perform_image_download never passes `interrupted`.
      case CURLE_ABORTED_BY_CALLBACK:
        set(TransferOutcome::Interrupted, "interrupted");
        break;
      default:
        set(TransferOutcome::Failed, curl_easy_strerror(code));
    }
  }
  return result;
}

// Bytes for which the predicate holds pass unchanged; CR, LF and NUL are escaped.
std::string header_safe(std::string_view value) {
  return percent_escape(value, [](unsigned char c) { return c != '\r' && c != '\n' && c != '\0'; });
}

// Printable ASCII other than space passes as is, "%" included, which is how existing escapes
// survive. Space, ASCII control bytes and bytes that start no valid UTF-8 sequence are escaped one
// at a time. Example: "/a b" becomes "/a", the escaped space, then "b".
std::string escape_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t pos = 0; pos < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[pos]);
    if (c > 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    if (c < 0x80) {
      append_percent_escaped(out, path.substr(pos, 1));
      ++pos;
      continue;
    }
    const size_t len = utf8_sequence_length(path, pos);
    if (len == 0) {
      append_percent_escaped(out, path.substr(pos, 1));
      ++pos;
      continue;
    }
    const std::string_view character = path.substr(pos, len);
    const std::string gbk = utf8_to_gbk(character);
    // An empty conversion or a lone "?" is taken as a character GBK lacks, so its UTF-8 bytes are
    // escaped instead.
    append_percent_escaped(out, gbk.empty() || gbk == "?" ? std::string(character) : gbk);
    pos += len;
  }
  return out;
}

std::string escape_address(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t host_start = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t path_start = address.find_first_of("/?#", host_start);
  if (path_start == std::string_view::npos) path_start = address.size();
  return std::string(address.substr(0, path_start)) + escape_path(address.substr(path_start));
}

void collect_set_cookies(std::string_view header_block, std::string& collected) {
  size_t start = 0;
  // "<=" lets the last line be read even without a trailing CRLF; end + 2 then moves start past
  // the size and ends the loop.
  while (start <= header_block.size()) {
    size_t end = header_block.find("\r\n", start);
    if (end == std::string_view::npos) end = header_block.size();
    const std::string_view line = header_block.substr(start, end - start);
    if (line.find("Set-Cookie") != std::string_view::npos && !text_between_exact(line, "=", ";").empty()) {
      // Example: "Set-Cookie: sid=42; Path=/" contributes "sid=42".
      const std::string pair = trim_blanks(text_between_exact(line, "Set-Cookie:", ";"));
      if (!pair.empty()) {
        if (!collected.empty()) collected += "; ";
        collected += pair;
      }
    }
    start = end + 2;
  }
}

namespace {

// A nonzero return makes curl abort with CURLE_ABORTED_BY_CALLBACK; the data pointer is the
// caller's std::function.
int on_image_progress(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return (*static_cast<const std::function<bool()>*>(cancelled))() ? 1 : 0;
}

}  // namespace

// COOKIEFILE "" turns on curl's cookie engine without reading any file; with the share attached,
// cookies one download receives go out with later ones. The progress function is only installed
// here; each download switches it on or off through NOPROGRESS.
void set_image_options(CURL* curl, bool reuse_connections, curl_slist* accept_header) {
  set_common_options(curl);
  if (reuse_connections) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 0L);
    // One open connection per session: a connection left idle to another host would hold a
    // thread of a server that gives one per connection.
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
  }
  // Addresses come from item descriptions: never let one reach a local file or another protocol.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);  // an error status is a failed download
  CURLSH* share = shared_cookie_store();
  if (share) curl_easy_setopt(curl, CURLOPT_SHARE, share);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, accept_header);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_image_progress);
}

TransferResult perform_image_download(CURL* curl, std::string_view address, long timeout_ms,
                                      const std::function<bool()>* cancelled, size_t max_bytes) {
  // Progress stays off unless a non-empty function is given, so the callback never calls an empty
  // std::function.
  const bool watched = cancelled && *cancelled;
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, watched ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, watched ? cancelled : nullptr);
  const std::string url = escape_address(address);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // The same value bounds both the connection phase and the whole transfer.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  BodySink body;
  body.limit = max_bytes;
  write_body_into(curl, body);
  HeaderSink headers;
  read_headers_into(curl, headers);
  const CURLcode code = curl_easy_perform(curl);
  // body and headers die when this returns; clearing curl's pointers keeps a reused handle from
  // later writing through them.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
  return finish_transfer(curl, code, body, headers);
}

}  // namespace kestrova::net_detail
