/*
 * Drives fetch_page and PageFetcher against loopback servers. The RawServer cases compare the
 * exact bytes the fetcher writes through last_request, or count them through requests(). The
 * HttplibServer cases check redirects, the cookie store, concurrent calls and body limits. Each
 * test builds its own server, points the fetcher at that server's base address, then checks both
 * the returned body and what the server recorded. FetchOptions chooses the method, body, cookies
 * and time-out, and holds pointers that receive the answer's cookies and header text. Where a test
 * sets cookies_to_send only to keep its cookies out of the shared store, it says so.
 */
#include "net/page_fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_servers.h"
#include "support/recording_shell.h"

namespace kestrova {
namespace {

using test::host_line;
using test::http_answer;
using test::HttplibServer;
using test::kAccept;
using test::RawServer;

// The fixed User-Agent line each fetch_page request carries right after Host; the expectations
// splice it between host_line and the rest of the head.
constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";

// Builds a reply that ignores the request and answers 200 with the given body and extra header
// lines; both strings are captured by value, so the lambda outlives the arguments.
RawServer::Reply answer_with(std::string body, std::string headers = "") {
  return [body, headers](const std::string&) { return http_answer(body, headers); };
}

// A flag a server handler waits for, with a give-up far beyond any test's own time-outs so a
// failing test still ends.
class Signal {
 public:
  // The flag is written under the lock and the wakeup is sent after it is released; a waiter reads
  // set_ under the same lock.
  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  // Returns true once set() has run, or false after the 20 seconds; the predicate form also covers
  // a set() that came before the wait began.
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Pins the whole head in order: request line, Host, User-Agent, the shared Accept line, a Referer
// equal to the full address, Accept-Language, then the blank line and no body for a GET.
TEST(FetchPage, DefaultGetSendsExactlyTheComposedHeaders) {
  RawServer server(answer_with("listing"));
  const std::string address = server.base() + "/page/offerlist.htm?&pageNum=2";
  EXPECT_EQ(fetch_page(address), "listing");
  EXPECT_EQ(server.last_request(), "GET /page/offerlist.htm?&pageNum=2 HTTP/1.1\r\n" + host_line(server) +
                                       kAgent + kAccept + "Referer: " + address +
                                       "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// The request line carries the path exactly as the address gives it: a "#" and what follows it
// stay, ideographs go out as percent-escaped GBK bytes.
TEST(FetchPage, RequestLineCarriesThePathAsGiven) {
  // path is what the address holds; request_target is what must appear on the request line.
  struct Case {
    std::string path;
    std::string request_target;
  };
  const Case cases[] = {
      {"/page/offerlist.htm?x=1#top&pageNum=2", "/page/offerlist.htm?x=1#top&pageNum=2"},
      {"/search?keywords=\xE6\x96\x87\xE4\xBB\xB6#a", "/search?keywords=%CE%C4%BC%FE#a"},
      {"/offer/1.html", "/offer/1.html"},
  };
  // A fresh server per case keeps last_request to that case alone; the Referer check shows that
  // the referer is built from the escaped target, not from the raw address.
  for (const Case& c : cases) {
    RawServer server(answer_with("ok"));
    EXPECT_EQ(fetch_page(server.base() + c.path), "ok") << c.path;
    EXPECT_EQ(server.last_request().substr(0, server.last_request().find("\r\n")),
              "GET " + c.request_target + " HTTP/1.1");
    EXPECT_NE(server.last_request().find("\r\nReferer: " + server.base() + c.request_target + "\r\n"),
              std::string::npos)
        << server.last_request();
  }
}

// expected_tail starts after the User-Agent line. Each '@' in it is replaced by the real address
// later, because the port is known only once the server exists.
TEST(FetchPage, ComposesHeadersForEachKindOfRequest) {
  struct Case {
    const char* name;
    FetchOptions options;
    std::string expected_tail;  // everything behind the User-Agent line; "@" stands for the address
  };
  const std::string defaults_after_accept = "Referer: @\r\nAccept-Language: zh-cn\r\n";
  std::vector<Case> cases;
  {
    FetchOptions o;
    // A lower-case accept among the extra headers stands in for the default Accept line, so the
    // name match ignores case; the extra headers come before everything that follows them.
    o.extra_headers = "accept: text/html\r\nX-Shop: 7\r\n";
    cases.push_back({"lower-case accept kept, no second Accept", o,
                     "accept: text/html\r\nX-Shop: 7\r\n" + defaults_after_accept + "\r\n"});
  }
  {
    FetchOptions o;
    // A POST with a body adds the form Content-Type and Content-Length: 3, the byte count of
    // 'a=1', after the default lines and before the body.
    o.method = "POST";
    o.body = "a=1";
    cases.push_back({"post with a three-byte body", o,
                     std::string(kAccept) + defaults_after_accept +
                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\na=1"});
  }
  {
    FetchOptions o;
    // A lower-case 'post' is still expected as POST. The caller's own content-type suppresses the
    // default one, but Content-Length is still added.
    o.method = "post";
    o.body = "a=1";
    o.extra_headers = "content-type: text/plain\r\n";
    cases.push_back({"post keeps the caller's content type", o,
                     "content-type: text/plain\r\n" + std::string(kAccept) + defaults_after_accept +
                         "Content-Length: 3\r\n\r\na=1"});
  }
  {
    FetchOptions o;
    o.method = "POST";
    cases.push_back({"post without a body adds no lines of its own", o,
                     std::string(kAccept) + defaults_after_accept + "\r\n"});
  }
  {
    FetchOptions o;
    // The Cookie line comes before Accept.
    o.cookies_to_send = "a=1; b=2";
    cases.push_back({"cookies go in one Cookie line", o,
                     "Cookie: a=1; b=2\r\n" + std::string(kAccept) + defaults_after_accept + "\r\n"});
  }
  {
    FetchOptions o;
    // A value of only blanks counts as no cookies.
    o.cookies_to_send = "   ";
    cases.push_back(
        {"blank cookies send no Cookie line", o, std::string(kAccept) + defaults_after_accept + "\r\n"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(answer_with("ok"));
    const std::string address = server.base() + "/form?x=1";
    EXPECT_EQ(fetch_page(address, c.options), "ok");
    std::string tail = c.expected_tail;
    for (size_t at = tail.find('@'); at != std::string::npos; at = tail.find('@'))
      tail.replace(at, 1, address);
    // Each case uses the default method or some spelling of POST, so any non-empty method is
    // expected on the wire as POST.
    const std::string method = c.options.method.empty() ? "GET" : "POST";
    EXPECT_EQ(server.last_request(), method + " /form?x=1 HTTP/1.1\r\n" + host_line(server) + kAgent + tail);
  }
}

TEST(FetchPage, PostAnsweredByARedirectGoesOnAsAPlainGet) {
  // POST /form gets a 302 to /done. Any other request is answered with its own method and with
  // whether it carried Content-Length. So 'GET plain' shows that the follow-up dropped both the
  // method and the body lines.
  RawServer server([](const std::string& request) {
    if (request.rfind("POST /form ", 0) == 0) return http_answer("", "Location: /done\r\n", "302 Found");
    const bool body_lines = request.find("Content-Length") != std::string::npos;
    return http_answer(request.substr(0, request.find(' ')) + (body_lines ? " with body lines" : " plain"));
  });
  FetchOptions post;
  post.method = "POST";
  post.body = "a=1";
  post.timeout_seconds = 2;
  EXPECT_EQ(fetch_page(server.base() + "/form", post), "GET plain");
}

// A PUT is refused before connecting, and the https address never reaches this server;
// requests().empty() below confirms that neither opened a connection.
TEST(FetchPage, RefusedRequestsGiveEmptyBytes) {
  RawServer server(answer_with("should not be read"));
  FetchOptions put;
  put.method = "PUT";
  EXPECT_EQ(fetch_page(server.base() + "/x", put), "");
  // "https://..." takes "https" for the host name: nothing is fetched.
  FetchOptions brief;
  brief.timeout_seconds = 2;
  EXPECT_EQ(fetch_page("https://127.0.0.1:" + std::to_string(server.port()) + "/x", brief), "");
  EXPECT_TRUE(server.requests().empty());

  // Connection refused: the port of a server that is gone.
  int closed_port = 0;
  {
    // The server is destroyed at the end of this block, which closes its listening socket, so
    // connecting to its port afterwards is refused.
    RawServer gone(answer_with(""));
    closed_port = gone.port();
  }
  std::string headers = "untouched";
  FetchOptions o;
  // headers starts out non-empty, so the final check shows the fetcher cleared it even though
  // nothing was received.
  o.response_headers = &headers;
  EXPECT_EQ(fetch_page("http://127.0.0.1:" + std::to_string(closed_port) + "/", o), "");
  EXPECT_EQ(headers, "");  // the call completed, with nothing received
}

TEST(FetchPage, ErrorStatusBodiesAndNonAsciiPathsArriveAsSent) {
  RawServer server([](const std::string&) { return http_answer("missing page", "", "404 Not Found"); });
  // A 404 body comes back as it is rather than as a failure.
  EXPECT_EQ(fetch_page(server.base() + "/a b/\xE4\xB8\xAD?q=1"), "missing page");
  // A blank is escaped; 中 goes out as its GBK bytes D6 D0.
  EXPECT_EQ(server.last_request().substr(0, 30), "GET /a%20b/%D6%D0?q=1 HTTP/1.1");
}

TEST(FetchPage, LineBreaksInAnAddressOrCookiesAddNoHeaderLines) {
  RawServer server(answer_with("ok"));
  FetchOptions o;
  // The line break in the cookies must not start a header line of its own, and the one in the path
  // must come out as %0D%0A on the request line.
  o.cookies_to_send = "a=1\r\nX-Injected: 2";
  EXPECT_EQ(fetch_page(server.base() + "/x\r\nX-Injected: 1", o), "ok");
  const std::string request = server.last_request();
  EXPECT_EQ(request.rfind("GET /x%0D%0AX-Injected:%201 HTTP/1.1\r\n", 0), 0u);
  // Searching for '\nX-Injected' covers both sources at once, the path and the cookies.
  EXPECT_EQ(request.find("\nX-Injected"), std::string::npos);
}

TEST(FetchPage, CollectsCookiesAndHeadersOfTheWholeBlock) {
  // One header line of over 3000 bytes pushes the Set-Cookie behind it past the first 2048 bytes
  // of the head.
  const std::string padding = "X-Padding: " + std::string(3000, 'p') + "\r\n";
  struct Case {
    const char* name;
    std::string headers;
    std::string expected_cookies;
  };
  // The expected cookies show the rules. A pair with an empty value is dropped, as is a Set-Cookie
  // with no semicolon. Blanks around a pair are trimmed, so '  b=2 ' becomes 'b=2'. Attributes are
  // cut at the semicolon, and pairs are joined with '; ' in header order.
  const Case cases[] = {
      {"value with path, empty value, no semicolon",
       "Set-Cookie: sid=abc; path=/\r\nSet-Cookie: empty=; path=/\r\nSet-Cookie: nosemi=1\r\n", "sid=abc"},
      {"two pairs in header order", "Set-Cookie: a=1; path=/\r\nSet-Cookie:  b=2 ;path=/\r\n", "a=1; b=2"},
      {"cookies behind a header block longer than 2048 bytes", padding + "Set-Cookie: late=1; path=/\r\n",
       "late=1"},
      {"no Set-Cookie line", "X-Other: 1\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(answer_with("body", c.headers));
    // Starts as 'stale' to show it is overwritten, and is left empty when the answer has no
    // Set-Cookie.
    std::string cookies = "stale";
    std::string headers;
    FetchOptions o;
    o.received_cookies = &cookies;
    o.response_headers = &headers;
    o.cookies_to_send = "probe=1";  // keeps these cookies out of the shared store
    EXPECT_EQ(fetch_page(server.base() + "/", o), "body");
    EXPECT_EQ(cookies, c.expected_cookies);
    // The header text runs from the status line to the closing blank line and holds the served
    // lines verbatim.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(headers.find(c.headers), std::string::npos);
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
  }
}

TEST(FetchPage, FollowsRedirectsAndKeepsCookiesInTheSharedStore) {
  HttplibServer http;
  // /old redirects and sets one cookie; /new sets another and echoes the Cookie header it
  // received; /echo brackets each Cookie header separately, so one combined line can be told apart
  // from several lines.
  http.server.Get("/old", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/new");
    res.set_header("Set-Cookie", "redirect_seen=1; path=/");
  });
  http.server.Get("/new", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "landed=2; path=/");
    res.set_content("new page, cookies: " + req.get_header_value("Cookie"), "text/html");
  });
  http.server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    std::string cookies;
    for (auto [it, end] = req.headers.equal_range("Cookie"); it != end; ++it)
      cookies += "[" + it->second + "]";
    res.set_content(cookies, "text/plain");
  });
  ASSERT_TRUE(http.start());

  // The redirect's cookie is kept and sent on; the collected cookies are the final answer's.
  std::string received;
  FetchOptions collect;
  collect.received_cookies = &received;
  // The /new hop already carried redirect_seen from the 302, yet received holds only the final
  // answer's cookie.
  EXPECT_EQ(fetch_page(http.base() + "/old", collect), "new page, cookies: redirect_seen=1");
  EXPECT_EQ(received, "landed=2");

  // Another thread sees the same store.
  std::string seen;
  // A fresh thread with no cookie options still sends both stored cookies in a single line.
  std::thread([&] { seen = fetch_page(http.base() + "/echo"); }).join();
  EXPECT_EQ(seen, "[redirect_seen=1; landed=2]");

  // Own cookies without storing: only they are sent.
  FetchOptions own;
  own.cookies_to_send = "mine=1";
  // One bracket holding only mine=1 means the store was left out entirely.
  EXPECT_EQ(fetch_page(http.base() + "/echo", own), "[mine=1]");
  // Own cookies with storing: the store's cookies come along in the same line.
  own.store_received_cookies = true;
  // With storing on, the store's cookies come first and the caller's last, joined by '; ' within
  // one line.
  EXPECT_EQ(fetch_page(http.base() + "/echo", own), "[redirect_seen=1; landed=2; mine=1]");
}

TEST(FetchPage, AnswersForLocalhostSubdomains) {
  HttplibServer http;
  http.server.Get("/host", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Host"), "text/plain");
  });
  ASSERT_TRUE(http.start());
  const std::string host = "shop7.localhost:" + std::to_string(http.port());
  // The host is given in upper case but arrives in lower case, and the localhost subdomain still
  // reaches the loopback server.
  EXPECT_EQ(fetch_page("http://SHOP7.localhost:" + std::to_string(http.port()) + "/host"), host);
}

TEST(FetchPage, FiveThreadsFetchAtOnce) {
  // Every answer waits until all five requests are in: the five calls are in flight together.
  std::mutex mutex;
  std::condition_variable arrived_changed;
  int arrived = 0;
  HttplibServer http;
  // Each handler counts itself in and holds its answer until all five have arrived; the 20-second
  // wait_for only bounds a run in which the calls are not in flight together.
  http.server.Get(R"(/item/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::unique_lock lock(mutex);
      ++arrived;
      arrived_changed.notify_all();
      arrived_changed.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == 5; });
    }
    // The item number from the regex group shows that each thread got its own answer; the 50000
    // dots make every body span several reads.
    res.set_content("item " + req.matches[1].str() + std::string(50000, '.'), "text/html");
  });
  ASSERT_TRUE(http.start());
  std::vector<std::string> bodies(5);
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] { bodies[i] = fetch_page(http.base() + "/item/" + std::to_string(i)); });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bodies[i], "item " + std::to_string(i) + std::string(50000, '.'));
  EXPECT_EQ(arrived, 5);
}

// Serves `size` bytes of page in chunks without a length, or without end when `size` is 0, a
// block every millisecond, until the reader goes away.
void serve_chunked(httplib::Response& res, size_t size) {
  // offset is the count of bytes already written. For size kLimit+1 (1048577) this gives 16 blocks
  // of 64 KiB and then one block of 1 byte. With size 0 the writes go on until sink.write reports
  // failure.
  res.set_chunked_content_provider("text/html", [size](size_t offset, httplib::DataSink& sink) {
    if (size && offset >= size) {
      sink.done();
      return true;
    }
    const size_t block = size ? std::min<size_t>(64 * 1024, size - offset) : 64 * 1024;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The temporary string lives until the end of the full expression, so data() stays valid
    // during the write.
    return sink.write(std::string(block, 'x').data(), block);
  });
}

TEST(FetchPage, BodiesPastTheLimitAreAFailedFetchWithALogLine) {
  // 1 << 20 is 1048576 bytes. A body of exactly that size passes; one byte more fails, whether the
  // size is declared up front or streamed; the endless stream must stop at the limit.
  constexpr size_t kLimit = 1 << 20;
  HttplibServer http;
  http.server.Get("/at-limit", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kLimit, 'x'), "text/html");
  });
  http.server.Get("/declared", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kLimit + 1, 'x'), "text/html");
  });
  http.server.Get("/chunked",
                  [](const httplib::Request&, httplib::Response& res) { serve_chunked(res, kLimit + 1); });
  http.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) { serve_chunked(res, 0); });
  ASSERT_TRUE(http.start());
  struct Case {
    const char* path;
    bool refused;
  };
  const Case cases[] = {{"/at-limit", false}, {"/declared", true}, {"/chunked", true}, {"/endless", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh shell for each case records log lines: exactly one line when the page is refused,
    // none when it is accepted.
    test::RecordingShell shell;
    // The time-out is far off: an endless body must end at the limit, not at the time-out.
    PageFetcher fetcher(60);
    fetcher.set_max_body_bytes(kLimit);
    fetcher.set_log(&shell);
    const std::string address = http.base() + c.path;
    const std::string body = fetcher.fetch(address);
    if (c.refused) {
      EXPECT_EQ(body, "");
      EXPECT_EQ(shell.log_texts(),
                std::vector<std::string>{"  页面过大（超过 1 MB），已放弃：" + address + "\r\n"});
    } else {
      EXPECT_EQ(body.size(), kLimit);
      EXPECT_TRUE(shell.log().empty());
    }
  }
  // The settings' limit reaches the fetcher; a limit that is no whole MB is told in bytes.
  ServerSettings server;
  server.max_page_mb = 3;
  // 3 MB becomes 3 << 20, which is 3145728 bytes.
  EXPECT_EQ(page_fetcher_for(server).max_body_bytes(), size_t{3} << 20);
  EXPECT_EQ(PageFetcher().max_body_bytes(), static_cast<size_t>(kDefaultMaxPageMb) << 20);
  // 1500 is not a multiple of 1 << 20, so the line states the limit in bytes; the CR LF in the
  // address is written as two blanks, so the log entry stays on one line.
  EXPECT_EQ(page_too_large_line("http://a/\r\nb", 1500),
            "  页面过大（超过 1500 字节），已放弃：http://a/  b\r\n");
}

TEST(FetchPage, ServerThatNeverAnswersTimesOut) {
  RawServer silent([](const std::string&) { return std::string(); });
  struct Case {
    const char* name;
    int given;
    int default_seconds;
  };
  // All three cases end after 1 s: once by the option itself, once by falling back from 0 to the
  // fetcher's default of 1, and once by leaving the option unset.
  const Case cases[] = {{"given one second", 1, kDefaultFetchTimeoutSeconds},
                        {"zero means the default", 0, 1},
                        {"omitted", -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageFetcher fetcher(c.default_seconds);
    std::string cookies = "untouched";
    std::string headers = "untouched";
    FetchOptions o;
    // A given value of -1 leaves timeout_seconds untouched, which is the 'omitted' case.
    if (c.given >= 0) o.timeout_seconds = c.given;
    o.received_cookies = &cookies;
    o.response_headers = &headers;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetcher.fetch(silent.base() + "/", o), "");
    // Returns at the time-out, not at some later network event (a generous bound, not a timing).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // On a time-out both outputs are left as they were, unlike a refused connection, which clears
    // the headers.
    EXPECT_EQ(cookies, "untouched");
    EXPECT_EQ(headers, "untouched");
  }
  // The silent server keeps each connection open and records one request per case, 3 in all.
  EXPECT_EQ(silent.requests().size(), 3u);
}

TEST(FetchPage, LateAnswerOfAnAbandonedRequestIsDiscarded) {
  Signal given_up;  // the answer comes only once the caller has stopped waiting for it
  RawServer slow([&](const std::string&) {
    // This server thread blocks until set(). RawServer handles one connection at a time, so a
    // second request waits unanswered behind this one.
    given_up.wait();
    return http_answer("late", "Set-Cookie: late_abandoned=1; path=/\r\n");
  });
  FetchOptions o;
  o.timeout_seconds = 1;
  o.cookies_to_send = "probe=1";  // keeps the late cookie out of the shared store
  std::string cookies = "untouched";
  o.received_cookies = &cookies;
  // Gives up after 1 s; only after that does set() let the handler answer a connection nobody
  // reads any more.
  EXPECT_EQ(fetch_page(slow.base() + "/", o), "");
  given_up.set();
  // Still 'untouched': the late cookie of the abandoned answer never reached the output.
  EXPECT_EQ(cookies, "untouched");
  // The server is still busy with the first request; the next call gets its own answer.
  o.timeout_seconds = 0;
  EXPECT_EQ(fetch_page(slow.base() + "/again", o), "late");
  EXPECT_EQ(cookies, "late_abandoned=1");
}

}  // namespace
}  // namespace kestrova
