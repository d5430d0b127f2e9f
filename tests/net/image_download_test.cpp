#include "net/image_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "loopback_servers.h"

namespace kestrova {
namespace {

using test::http_answer;
using test::HttplibServer;
using test::RawServer;

TEST(DownloadImage, BytesOnSuccessEmptyOnAnyFailure) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  HttplibServer http;
  http.server.Get("/img.png", [&png](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Accept") != "*/*") {
      res.status = 406;
      return;
    }
    res.set_content(png, "image/png");
  });
  http.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/img.png");
  });
  http.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("<html>not found</html>", "text/html");
  });
  http.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("oops", "text/plain");
  });
  http.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  ASSERT_TRUE(http.start());

  EXPECT_EQ(download_image(http.base() + "/img.png"), png);
  EXPECT_EQ(download_image(http.base() + "/moved"), png);
  for (const char* path : {"/missing", "/broken", "/empty"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(download_image(http.base() + path), "");
  }
  const TransferResult missing = fetch_image(http.base() + "/missing", std::chrono::seconds(5));
  EXPECT_EQ(missing.outcome, TransferOutcome::HttpError);
  EXPECT_EQ(missing.http_status, 404);
  EXPECT_EQ(missing.detail, "HTTP status 404");
  // Only web addresses are fetched.
  EXPECT_EQ(download_image("file:///etc/hostname"), "");
  EXPECT_EQ(download_image(""), "");

  RawServer silent([](const std::string&) { return std::string(); });
  EXPECT_EQ(download_image(silent.base() + "/slow.jpg", 1), "");
  EXPECT_NE(silent.last_request().find("\r\nAccept: */*\r\n"), std::string::npos);
}

// A body past the limit gives no bytes and says so, whether its length is announced or not; one
// that fits is whole. Both ways of downloading, and a session goes on after a refused body.
TEST(DownloadImage, BodiesPastTheLimitAreRefused) {
  const std::string big(5000, 'x');
  HttplibServer http;
  http.server.Get("/sized", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_content(big, "image/jpeg");
  });
  http.server.Get("/chunked", [&big](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("image/jpeg", [&big](size_t offset, httplib::DataSink& sink) {
      if (offset >= big.size()) {
        sink.done();
        return true;
      }
      sink.write(big.data() + offset, 1000);
      return true;
    });
  });
  ASSERT_TRUE(http.start());
  struct Case {
    size_t max_bytes;
    bool refused;
  };
  ImageSession session;
  for (const char* path : {"/sized", "/chunked"}) {
    for (const Case c : {Case{4999, true}, Case{5000, false}, Case{0, false}, Case{100, true}}) {
      SCOPED_TRACE(std::string(path) + " " + std::to_string(c.max_bytes));
      for (const TransferResult& got :
           {fetch_image(http.base() + path, std::chrono::seconds(5), c.max_bytes),
            session.download(http.base() + path, std::chrono::seconds(5), {}, c.max_bytes)}) {
        EXPECT_EQ(got.body, c.refused ? "" : big);
        EXPECT_EQ(got.outcome, c.refused ? TransferOutcome::TooLarge : TransferOutcome::Ok);
        EXPECT_EQ(got.detail,
                  c.refused ? "answer larger than " + std::to_string(c.max_bytes) + " bytes" : "");
      }
    }
  }
}

// A session keeps its connection between downloads. Once it ends them, a server with one thread
// for all its connections serves the next client within its keep-alive wait, and the session goes
// on with the same handle on a new connection.
TEST(ImageSessionTest, EndedConnectionsFreeTheServerAtOnce) {
  HttplibServer http;
  http.server.new_task_queue = [] { return new httplib::ThreadPool(1); };
  std::mutex mutex;
  std::vector<int> ports;
  http.server.Get("/i.jpg", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      ports.push_back(req.remote_port);
    }
    res.set_content("jpeg", "image/jpeg");
  });
  ASSERT_TRUE(http.start());
  const std::string url = http.base() + "/i.jpg";
  ImageSession session;
  EXPECT_EQ(session.download(url, std::chrono::seconds(5)).body, "jpeg");
  EXPECT_EQ(session.download(url, std::chrono::seconds(5)).body, "jpeg");
  session.end_connections();
  EXPECT_EQ(fetch_image(url, std::chrono::seconds(2)).body, "jpeg");  // the keep-alive wait is 5 s
  EXPECT_EQ(session.download(url, std::chrono::seconds(5)).body, "jpeg");
  std::lock_guard lock(mutex);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_NE(ports[3], ports[0]);
}

// Characters of an image address reach the server as GBK escapes, whichever way it is fetched: a
// server that reads GBK answers only those.
TEST(DownloadImage, CharactersGoOutAsGbkEscapes) {
  const std::string gif = "GIF89a-bytes";
  RawServer gbk_only([&gif](const std::string& request) {
    return request.rfind("GET /d/%D6%D0%A3%E1%20x.gif?k=%D6%D0&amp;b=1 HTTP/1.1\r\n", 0) == 0
               ? http_answer(gif)
               : http_answer("no", "", "404 Not Found");
  });
  const std::string address = gbk_only.base() + "/d/中ａ x.gif?k=中&amp;b=1";
  EXPECT_EQ(download_image(address), gif) << gbk_only.last_request();
  ImageSession session;
  EXPECT_EQ(session.download(address, std::chrono::seconds(5)).body, gif) << gbk_only.last_request();
  // Escapes already made are sent as they stand.
  EXPECT_EQ(
      session.download(gbk_only.base() + "/d/%D6%D0ａ x.gif?k=中&amp;b=1", std::chrono::seconds(5)).body,
      gif);
  EXPECT_EQ(gbk_only.requests().size(), 3u);
}

}  // namespace
}  // namespace kestrova
