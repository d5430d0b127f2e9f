/*
 * Exercises http_request_via_object and request_via_object against loopback servers. The first
 * returns only the body text, which is empty on failure. The second returns a TransferResult whose
 * outcome and detail tell why a transfer failed. RequestOptions supplies the method, body,
 * cookies, referrer, proxy and credentials, time-out and body limit. The tests check the exact
 * request bytes, how cookies are collected into a caller's string, error bodies, refused
 * connections, proxy authentication, time-outs per phase and per exchange, and body limits.
 */
#include "net/request_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_servers.h"

namespace kestrova {
namespace {

using test::host_line;
using test::http_answer;
using test::HttplibServer;
using test::kAccept;
using test::RawServer;

TEST(RequestClient, SendsTheHeadersInOrder) {
  RawServer server([](const std::string&) { return http_answer("<keys/>"); });
  const std::string address = server.base() + "/logo.xml";
  EXPECT_EQ(http_request_via_object(address), "<keys/>");
  // This client writes a Referrer line, not Referer, and it defaults to the address. It sends no
  // User-Agent and adds the form Content-Type even on a GET.
  EXPECT_EQ(server.last_request(), "GET /logo.xml HTTP/1.1\r\n" + host_line(server) + "Referrer: " + address +
                                       "\r\n" + kAccept +
                                       "Accept-Language: zh-cn\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n\r\n");

  RequestOptions o;
  o.method = "POST";
  o.body = "k=v";
  o.cookies_to_send = "a=1; b=2";
  // A given referrer replaces the address; on a POST the Cookie and Content-Length lines follow
  // Content-Type.
  o.referrer = "http://elsewhere.example/";
  EXPECT_EQ(http_request_via_object(address, o), "<keys/>");
  EXPECT_EQ(server.last_request(), "POST /logo.xml HTTP/1.1\r\n" + host_line(server) +
                                       "Referrer: http://elsewhere.example/\r\n" + kAccept +
                                       "Accept-Language: zh-cn\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "Cookie: a=1; b=2\r\n"
                                       "Content-Length: 3\r\n\r\nk=v");
}

TEST(RequestClient, LineBreaksAddNoHeaderLines) {
  RawServer server([](const std::string&) { return http_answer("ok"); });
  RequestOptions o;
  o.referrer = "http://r.example/\r\nX-Injected: 1";
  o.cookies_to_send = "a=1\r\nX-Injected: 2";
  // The line breaks in referrer and cookies must not start header lines of their own.
  EXPECT_EQ(http_request_via_object(server.base() + "/", o), "ok");
  EXPECT_EQ(server.last_request().find("\nX-Injected"), std::string::npos);
  // An address with a line break is no address.
  EXPECT_EQ(http_request_via_object(server.base() + "/\r\nX-Injected: 3"), "");
  // Still one request: the call with a line break in the address never connected.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(RequestClient, AppendsReceivedCookiesToWhatTheVariableHeld) {
  RawServer server([](const std::string&) {
    // Only a=1 qualifies: b has an empty value and c=3 has no semicolon.
    return http_answer("ok", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=; path=/\r\nSet-Cookie: c=3\r\n");
  });
  struct Case {
    const char* before;
    const char* after;
  };
  // An empty variable simply receives 'a=1'; one holding 'x=9' gets '; a=1' appended.
  for (const Case& c : {Case{"", "a=1"}, Case{"x=9", "x=9; a=1"}}) {
    std::string cookies = c.before;
    RequestOptions o;
    o.received_cookies = &cookies;
    EXPECT_EQ(http_request_via_object(server.base() + "/", o), "ok");
    EXPECT_EQ(cookies, c.after);
  }
}

TEST(RequestClient, BodiesOfErrorStatusesAndFailures) {
  RawServer missing([](const std::string&) { return http_answer("no such page", "", "404 Not Found"); });
  // A 404 still returns its body text.
  EXPECT_EQ(http_request_via_object(missing.base() + "/logo.xml"), "no such page");

  int closed_port = 0;
  {
    RawServer gone([](const std::string&) { return std::string(); });
    closed_port = gone.port();
  }
  // A refused connection gives empty text.
  EXPECT_EQ(http_request_via_object("http://127.0.0.1:" + std::to_string(closed_port) + "/"), "");

  // One limit for the whole exchange: a server that never answers ends the call.
  RawServer silent([](const std::string&) { return std::string(); });
  RequestOptions o;
  o.timeout_seconds = 1;
  const auto start = std::chrono::steady_clock::now();
  // The silent server keeps the connection open; the 1-second time-out must end the call well
  // inside the 10-second bound.
  EXPECT_EQ(http_request_via_object(silent.base() + "/", o), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(RequestClient, GoesThroughTheProxyWithItsCredentials) {
  // A proxy that asks for credentials and then answers itself.
  RawServer proxy([](const std::string& request) {
    // A request without Proxy-Authorization is answered with 407, so 'via proxy' means a request
    // carrying the credentials did reach the proxy.
    if (request.find("Proxy-Authorization: ") == std::string::npos) {
      return http_answer("who are you", "Proxy-Authenticate: Basic realm=\"p\"\r\n",
                         "407 Proxy Authentication Required");
    }
    return http_answer("via proxy");
  });
  RequestOptions o;
  o.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  o.proxy_user = "user";
  o.proxy_password = "secret";
  // The target host is never contacted; the request line carries the absolute address, which is
  // the form a proxy receives.
  EXPECT_EQ(http_request_via_object("http://config.example.invalid/logo.xml", o), "via proxy");
  const std::string request = proxy.last_request();
  EXPECT_EQ(request.rfind("GET http://config.example.invalid/logo.xml HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(request.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// The time-out bounds each phase, and a few of them the whole exchange: an answer that trickles
// in for longer than the time-out is read whole, one that stops for longer than the time-out fails,
// and one that never ends fails after kRequestExchangeTimeouts time-outs.
TEST(RequestClient, TheTimeOutBoundsEachPhaseAndAFewOfThemTheExchange) {
  struct Case {
    const char* what;
    int bytes;           // bytes sent one at a time
    int gap_ms;          // pause before each byte
    int stall_after;     // byte after which the server goes silent for good (-1: never)
    bool want_complete;  // the whole body comes back
  };
  // With a 1 s time-out, the first case takes 2.5 s but never pauses for a full second, so it is
  // read whole. The second stalls for 30 s after 3 bytes. The third never pauses for long but
  // never ends, so only the kRequestExchangeTimeouts limit stops it.
  const Case cases[] = {
      {"one byte every 0.1 s for 2.5 s, time-out 1 s", 25, 100, -1, true},
      {"three bytes, then silence", 40, 100, 3, false},
      {"two bytes a second without end", 1000000, 500, -1, false},
  };
  for (const Case& c : cases) {
    test::HttplibServer server;
    std::atomic<bool> stopping{false};
    server.server.Get("/logo.xml", [&](const httplib::Request&, httplib::Response& res) {
      // sent counts the bytes written so far; when it equals stall_after, the pause becomes 30 s
      // instead of gap_ms.
      res.set_chunked_content_provider("text/xml", [&, sent = 0](size_t, httplib::DataSink& sink) mutable {
        const int pause = sent == c.stall_after ? 30000 : c.gap_ms;
        // The pause is slept in 10 ms steps so that stopping ends it soon after the client has
        // returned.
        for (int waited = 0; waited < pause && !stopping; waited += 10) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Returning false ends the chunked answer, so the server thread can be joined when the
        // server goes out of scope.
        if (stopping) return false;
        sink.write("x", 1);
        if (++sent == c.bytes) sink.done();
        return true;
      });
    });
    ASSERT_TRUE(server.start());
    RequestOptions o;
    o.timeout_seconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const TransferResult got = request_via_object(server.base() + "/logo.xml", o);
    // Set right after the call, so any provider still pausing or streaming quits.
    stopping = true;
    if (c.want_complete) {
      EXPECT_EQ(got.body, std::string(static_cast<size_t>(c.bytes), 'x')) << c.what;
    } else {
      EXPECT_EQ(got.body, "") << c.what;
      EXPECT_EQ(got.outcome, TransferOutcome::TimedOut) << c.what;
      // The 15-second bound allows for the exchange limit without measuring time exactly.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << c.what;
    }
  }
}

// With max_body_bytes at 4096, a declared 5000-byte body and an endless stream both fail as
// TooLarge, with an empty body and a detail naming the limit; exactly 4096 bytes is Ok.
TEST(RequestClient, AnswersPastTheBodyLimitFail) {
  test::HttplibServer server;
  std::atomic<bool> stopping{false};
  server.server.Get("/declared", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/xml");
  });
  server.server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/xml", [&](size_t, httplib::DataSink& sink) {
      const std::string block(1024, 'x');
      // Writes 1 KiB blocks until stopping is set or a write fails; nothing else ends /endless.
      return !stopping && sink.write(block.data(), block.size());
    });
  });
  server.server.Get("/fits", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(4096, 'x'), "text/xml");
  });
  ASSERT_TRUE(server.start());
  for (const char* path : {"/declared", "/endless", "/fits"}) {
    SCOPED_TRACE(path);
    RequestOptions o;
    o.max_body_bytes = 4096;
    const TransferResult got = request_via_object(server.base() + path, o);
    if (std::string(path) == "/fits") {
      EXPECT_EQ(got.outcome, TransferOutcome::Ok);
      EXPECT_EQ(got.body.size(), 4096u);
    } else {
      EXPECT_EQ(got.outcome, TransferOutcome::TooLarge);
      EXPECT_EQ(got.body, "");
      EXPECT_EQ(got.detail, "answer larger than 4096 bytes");
    }
  }
  // Set only after the loop, so /endless streams for the whole run; it lets the provider return
  // false before the server is stopped.
  stopping = true;
}

}  // namespace
}  // namespace kestrova
