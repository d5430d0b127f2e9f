#include "sim/http_server.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrova::sim {
namespace {

constexpr size_t kMaxRequestLine = 16 * 1024;
constexpr int kMaxRequestsPerConnection = 100;

// Winsock (brought in by httplib.h) differs in a few names; it raises no SIGPIPE and no EINTR.
#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kShutBoth = SD_BOTH;
bool interrupted() { return false; }
int poll_one(pollfd& p, int timeout_ms) { return ::WSAPoll(&p, 1, timeout_ms); }
void close_socket(socket_t sock) { ::closesocket(sock); }
#else
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
bool interrupted() { return errno == EINTR; }
int poll_one(pollfd& p, int timeout_ms) { return ::poll(&p, 1, timeout_ms); }
void close_socket(socket_t sock) { ::close(sock); }
#endif

bool wait_for(socket_t fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll_one(p, timeout_ms);
  } while (r < 0 && interrupted());
  return r > 0;
}

void address_of(socket_t fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
               : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (r != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(socket_t fd, std::string head, int timeout_ms)
      : fd_(fd), head_(std::move(head)), timeout_ms_(timeout_ms) {}
  bool is_readable() const override { return pos_ < head_.size() || wait_for(fd_, POLLIN, timeout_ms_); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, timeout_ms_); }
  // Buffered: the library reads header lines a byte at a time.
  ssize_t read(char* ptr, size_t size) override {
    if (pos_ == head_.size()) {
      if (!wait_for(fd_, POLLIN, timeout_ms_)) return -1;
      char chunk[4096];
      ssize_t r;
      do {
        r = ::recv(fd_, chunk, sizeof chunk, 0);
      } while (r < 0 && interrupted());
      if (r <= 0) return r;
      head_.assign(chunk, static_cast<size_t>(r));
      pos_ = 0;
    }
    const size_t n = std::min(size, head_.size() - pos_);
    head_.copy(ptr, n, pos_);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(fd_, POLLOUT, timeout_ms_)) return -1;
    ssize_t r;
    do {
      r = ::send(fd_, ptr, size, kSendFlags);
    } while (r < 0 && interrupted());
    return r;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }
  // What was read past the request just served (a pipelined next one).
  std::string unread() const { return head_.substr(pos_); }

 private:
  socket_t fd_;
  std::string head_;
  size_t pos_ = 0;
  int timeout_ms_;
};

// The request line with every "?" after the first one of its target written as "%3f".
std::string mend_request_line(std::string line) {
  size_t start = line.find(' ');
  if (start == std::string::npos) return line;
  size_t end = line.find(' ', start + 1);
  if (end == std::string::npos) end = line.size();
  size_t q = line.find('?', start);
  if (q == std::string::npos || q >= end) return line;
  std::string target = line.substr(start + 1, end - start - 1);
  std::string mended;
  bool first = true;
  for (char c : target) {
    if (c == '?') {
      mended += first ? "?" : "%3f";
      first = false;
    } else {
      mended += c;
    }
  }
  return line.substr(0, start + 1) + mended + line.substr(end);
}

}  // namespace

std::string restore_target(const std::string& target) {
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target.compare(i, 3, "%3f") == 0) {
      out += '?';
      i += 2;
    } else {
      out += target[i];
    }
  }
  return out;
}

bool SimHttpServer::process_and_close_socket(socket_t sock) {
  // Headers and body go out in separate writes; without this the second waits for a delayed ACK.
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  // A distant host's handshake, in short slices so that stop() is not held up.
  for (int waited = 0; waited < connect_ms && !stopping; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, connect_ms - waited)));
  bool result = false;
  std::string received;
  for (int served = 0; served < kMaxRequestsPerConnection && !stopping; ++served) {
    // Read the request line ourselves so that it can be mended before the library parses it;
    // what came in behind it is handed on with it.
    size_t line_end = received.find('\n');
    // Waited for in short slices, so that stop() is not held up by an idle connection.
    int waited = 0;
    while (line_end == std::string::npos && received.size() < kMaxRequestLine && !stopping &&
           waited < read_timeout_ms) {
      if (!wait_for(sock, POLLIN, 50)) {
        waited += 50;
        continue;
      }
      char chunk[4096];
      ssize_t r = ::recv(sock, chunk, sizeof chunk, 0);
      if (r < 0 && interrupted()) continue;
      if (r <= 0) break;
      const size_t from = received.size();
      received.append(chunk, static_cast<size_t>(r));
      line_end = received.find('\n', from);
    }
    if (line_end == std::string::npos || line_end >= kMaxRequestLine) break;
    ConnectionStream stream(
        sock, mend_request_line(received.substr(0, line_end + 1)) + received.substr(line_end + 1),
        read_timeout_ms);
    bool closed = false;
    result = process_request(stream, served + 1 == kMaxRequestsPerConnection, closed, nullptr);
    if (!result || closed) break;
    received = stream.unread();
  }
  ::shutdown(sock, kShutBoth);
  close_socket(sock);
  return result;
}

}  // namespace kestrova::sim
