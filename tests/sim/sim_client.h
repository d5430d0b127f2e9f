#pragma once
// Test helpers: plain GETs to the simulator with the Host header of the address, so shop and
// image hosts reach the right part of it without name resolution.
#include <httplib.h>

#include <string>

struct Answer {
  int status = 0;  // 0 when no answer came
  std::string body;
  std::string content_type;
};

inline Answer sim_get(int port, const std::string& url, double timeout_seconds = 5) {
  std::string rest = url.substr(url.find("://") == std::string::npos ? 0 : url.find("://") + 3);
  std::string host = rest.substr(0, rest.find('/'));
  std::string target = rest.find('/') == std::string::npos ? "/" : rest.substr(rest.find('/'));
  httplib::Client client("127.0.0.1", port);
  auto usec = static_cast<time_t>(timeout_seconds * 1e6);
  client.set_read_timeout(usec / 1000000, usec % 1000000);
  client.set_connection_timeout(2);
  auto res = client.Get(target.c_str(), httplib::Headers{{"Host", host}});
  Answer a;
  if (!res) return a;
  a.status = res->status;
  a.body = res->body;
  a.content_type = res->get_header_value("Content-Type");
  return a;
}
