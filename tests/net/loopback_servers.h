#pragma once
// Small loopback servers for the net tests: a raw socket server that records the request bytes
// exactly as they arrive, and a cpp-httplib server running on its own thread.
#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::test {

// Winsock (brought in by httplib.h, which also starts it) differs in a few names.
#ifdef _WIN32
inline int poll_one(pollfd& p, int timeout_ms) { return ::WSAPoll(&p, 1, timeout_ms); }
inline void close_socket(socket_t fd) { ::closesocket(fd); }
constexpr int kSendFlags = 0;
constexpr int kShutWrite = SD_SEND;
#else
inline int poll_one(pollfd& p, int timeout_ms) { return ::poll(&p, 1, timeout_ms); }
inline void close_socket(socket_t fd) { ::close(fd); }
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutWrite = SHUT_WR;
#endif

// Answers each request with reply(request bytes); an empty reply keeps the connection open and
// silent until the server stops (a server that never answers).
class RawServer {
 public:
  using Reply = std::function<std::string(const std::string& request)>;

  explicit RawServer(Reply reply) : reply_(std::move(reply)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawServer() {
    stop_ = true;
    thread_.join();
    for (socket_t fd : held_) close_socket(fd);
    close_socket(listen_fd_);
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string last_request() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll_one(p, 20) <= 0) continue;
      const socket_t fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd == INVALID_SOCKET) continue;
      const std::string request = read_request(fd);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      const std::string answer = reply_(request);
      if (answer.empty()) {
        held_.push_back(fd);
        continue;
      }
      size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, kSendFlags);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::shutdown(fd, kShutWrite);
      close_socket(fd);
    }
  }

  // The head up to the blank line, then as many body bytes as Content-Length says.
  std::string read_request(socket_t fd) {
    std::string data;
    size_t need = std::string::npos;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!stop_ && std::chrono::steady_clock::now() < give_up) {
      if (need == std::string::npos) {
        const size_t head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          need = head_end + 4;
          const std::string head = data.substr(0, head_end);
          for (const char* name : {"\r\nContent-Length: ", "\r\ncontent-length: "}) {
            const size_t at = head.find(name);
            if (at != std::string::npos) need += std::stoul(head.substr(at + std::strlen(name)));
          }
        }
      }
      if (need != std::string::npos && data.size() >= need) break;
      pollfd p{fd, POLLIN, 0};
      if (poll_one(p, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
    return data;
  }

  Reply reply_;
  socket_t listen_fd_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<socket_t> held_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// The Accept line both request paths send, and the Host line of a request to a server here.
inline constexpr const char* kAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
inline std::string host_line(const RawServer& server) {
  return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
}

// A canned answer with the given status line, extra header lines and body.
inline std::string http_answer(const std::string& body, const std::string& headers = "",
                               const std::string& status = "200 OK") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

// A cpp-httplib server on 127.0.0.1 and a free port, listening on its own thread.
class HttplibServer {
 public:
  httplib::Server server;

  bool start() {
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return server.is_running();
  }

  ~HttplibServer() {
    server.stop();
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::thread thread_;
};

}  // namespace kestrova::test
