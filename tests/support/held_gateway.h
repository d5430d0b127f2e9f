#pragma once
// An HTTP server on loopback in front of another one (or of none): each request is first told to
// `on_request`, then, while holding is on, waits until the test releases it, then is passed on.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrova::test {

class HeldGateway {
 public:
  // `forward_to` is "host:port"; "" answers nothing (the request is dropped once released).
  explicit HeldGateway(std::string forward_to, bool hold = true)
      : forward_to_(std::move(forward_to)), hold_(hold) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      int n;
      {
        std::unique_lock lock(mutex_);
        n = ++requests_;
        changed_.notify_all();
      }
      if (on_request) on_request(n);
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !hold_ || released_; });
      }
      if (forward_to_.empty()) return;
      httplib::Client real("http://" + forward_to_);
      auto answer = real.Get(req.target.c_str());
      if (!answer) return;
      res.status = answer->status;
      res.set_content(answer->body, answer->get_header_value("Content-Type").c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HeldGateway() {
    release();
    server_.stop();
    serving_.join();
  }
  HeldGateway(const HeldGateway&) = delete;
  HeldGateway& operator=(const HeldGateway&) = delete;

  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool wait_for_request(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_ > 0; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  // Called on the server's thread, before the request waits; set before the first request.
  std::function<void(int request_number)> on_request;

 private:
  const std::string forward_to_;
  const bool hold_;
  httplib::Server server_;
  int port_ = 0;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int requests_ = 0;
  bool released_ = false;
};

}  // namespace kestrova::test
