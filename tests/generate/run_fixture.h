#pragma once
// Shared pieces of the Generation run tests: a canned marketplace server for crafted answers.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/shell.h"

namespace kestrova::test {

// A loopback server answering offer.get with crafted documents (by offerId) and serving images
// by path; everything else is 404. Counts requests by raw target.
class CannedMarket {
 public:
  CannedMarket() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~CannedMarket() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }
  CannedMarket(const CannedMarket&) = delete;
  CannedMarket& operator=(const CannedMarket&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // Images on another name of this server, e.g. "img.taobao.localhost".
  std::string host(const std::string& name) const { return name + ":" + std::to_string(port_); }

  // The toReturn fields of an item.
  void set_offer(const std::string& id, const std::string& fields) {
    set_raw(id,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result><toReturn>" +
                fields + "</toReturn></result></Result></Response></Responses></rsp>");
  }
  void set_raw(const std::string& id, const std::string& xml) {
    std::lock_guard lock(mutex_);
    offers_[id] = xml;
  }
  void set_image(const std::string& path, const std::string& bytes) {
    std::lock_guard lock(mutex_);
    images_[path] = bytes;
  }
  int hits(const std::string& target_part) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& t : targets_) n += t.find(target_part) != std::string::npos;
    return n;
  }
  // Image paths starting with `prefix` never answer until the market closes (a trickling host).
  void set_hanging(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    hanging_ = prefix;
  }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }
  // Runs `action` just before the image at `path` is answered (the world changing mid-run).
  void on_serve(const std::string& path, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    actions_[path] = std::move(action);
  }

 private:
  void handle(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock lock(mutex_);
    targets_.push_back(req.target);
    if (!hanging_.empty() && req.path.rfind(hanging_, 0) == 0) {
      release_.wait(lock, [this] { return released_; });
      res.status = 503;
      return;
    }
    if (req.path.rfind("/openapi/", 0) == 0) {
      auto it = offers_.find(req.get_param_value("offerId"));
      if (it != offers_.end()) {
        res.set_content(it->second, "text/xml");
      } else {
        res.set_content("<error_response><msg>offer.NotExist</msg></error_response>", "text/xml");
      }
      return;
    }
    if (auto action = actions_.find(req.path); action != actions_.end()) action->second();
    auto it = images_.find(req.path);
    if (it == images_.end()) {
      res.status = 404;
      return;
    }
    res.set_content(it->second, "image/jpeg");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> offers_;
  std::map<std::string, std::string> images_;
  std::map<std::string, std::function<void()>> actions_;
  std::vector<std::string> targets_;
  std::string hanging_;
  std::condition_variable release_;
  bool released_ = false;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestrova::test
