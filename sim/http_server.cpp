/*
 * Takes over cpp-httplib's per-connection handling: each accepted socket may first wait
 * connect_ms, then may complete a TLS handshake, then serves up to 100 requests in turn. For each
 * request the request line is read here, its extra "?" characters are rewritten by
 * mend_request_line, and that line plus any bytes already received go to the library through a
 * ConnectionStream. Bytes the stream read past one request become the start of the next. Link
 * hides whether bytes travel raw or through OpenSSL, and restore_target lets handlers turn the
 * rewritten "%3f" back into "?". TLS is built only off Windows.
 */
#include "sim/http_server.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/tls_certificate.h"

namespace kestrova::sim {
namespace {

// A request line whose newline is not found within the first 16 KiB ends the connection with no
// reply.
constexpr size_t kMaxRequestLine = 16 * 1024;
// The 100th request on a connection is passed to the library as its last, and the connection
// closes after it.
constexpr int kMaxRequestsPerConnection = 100;

// Winsock (brought in by httplib.h) differs in a few names; it raises no SIGPIPE and no EINTR.
#ifdef _WIN32
constexpr int kSendFlags = 0;
constexpr int kShutBoth = SD_BOTH;
bool interrupted() { return false; }
int poll_one(pollfd& p, int timeout_ms) { return ::WSAPoll(&p, 1, timeout_ms); }
void close_socket(socket_t sock) { ::closesocket(sock); }
#else
// With MSG_NOSIGNAL, a send to a peer that has gone returns an error instead of raising SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
bool interrupted() { return errno == EINTR; }
int poll_one(pollfd& p, int timeout_ms) { return ::poll(&p, 1, timeout_ms); }
void close_socket(socket_t sock) { ::close(sock); }
#endif

// Restarts poll with the full timeout after each EINTR. Returns true only when the event is ready,
// and false on timeout or on a poll error.
bool wait_for(socket_t fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = poll_one(p, timeout_ms);
  } while (r < 0 && interrupted());
  return r > 0;
}

// When the lookup fails, ip and port are left as they were. For an address family other than IPv4
// or IPv6, ip becomes empty and port is unchanged.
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

// One connection's bytes: the socket itself, or TLS over it.
struct Link {
  // Owned by process_and_close_socket, which shuts the socket down and closes it; Link never
  // closes it.
  socket_t fd;
#ifndef _WIN32
  SSL* ssl = nullptr;
#endif
  // Bytes already decrypted wait inside TLS, where poll cannot see them.
  bool buffered() const {
#ifndef _WIN32
    return ssl && SSL_pending(ssl) > 0;
#else
    return false;
#endif
  }
  // The TLS buffer is checked before polling, because decrypted bytes already held there never
  // make the socket readable again.
  bool readable(int timeout_ms) const { return buffered() || wait_for(fd, POLLIN, timeout_ms); }
  ssize_t receive(char* buf, size_t size) const {
#ifndef _WIN32
    if (ssl) {
      // The length is capped at 1 GiB because SSL_read takes an int.
      const int r = SSL_read(ssl, buf, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      if (r > 0) return r;
      // A clean TLS close reports 0, like recv at end of stream. Any other failure, including a
      // want-read, reports -1.
      return SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
#endif
    ssize_t r;
    do {
      r = ::recv(fd, buf, size, 0);
    } while (r < 0 && interrupted());
    return r;
  }
  ssize_t send(const char* buf, size_t size) const {
#ifndef _WIN32
    if (ssl) {
      const int r = SSL_write(ssl, buf, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      return r > 0 ? r : -1;
    }
#endif
    ssize_t r;
    do {
      r = ::send(fd, buf, size, kSendFlags);
    } while (r < 0 && interrupted());
    return r;
  }
};

// Serves head_ from pos_ first, then refills head_ with chunks of up to 4096 bytes from the link.
// Because it holds the Link by reference, the Link must outlive the stream.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(const Link& link, std::string head, int timeout_ms)
      : link_(link), fd_(link.fd), head_(std::move(head)), timeout_ms_(timeout_ms) {}
  bool is_readable() const override { return pos_ < head_.size() || link_.readable(timeout_ms_); }
  bool is_writable() const override { return wait_for(fd_, POLLOUT, timeout_ms_); }
  // Buffered: the library reads header lines a byte at a time.
  ssize_t read(char* ptr, size_t size) override {
    // Once head_ is used up it is replaced by the next chunk rather than appended to, so after the
    // first refill it never holds more than one chunk.
    if (pos_ == head_.size()) {
      // A timeout reports -1, which the library treats as a read failure.
      if (!link_.readable(timeout_ms_)) return -1;
      char chunk[4096];
      const ssize_t r = link_.receive(chunk, sizeof chunk);
      // End of stream (0) and errors (negative) are passed through unchanged, leaving head_ as it
      // was.
      if (r <= 0) return r;
      head_.assign(chunk, static_cast<size_t>(r));
      pos_ = 0;
    }
    // For example, with head_ of 10 bytes, pos_ at 4 and a request for 100, six bytes are copied.
    const size_t n = std::min(size, head_.size() - pos_);
    head_.copy(ptr, n, pos_);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!wait_for(fd_, POLLOUT, timeout_ms_)) return -1;
    return link_.send(ptr, size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }
  // What was read past the request just served (a pipelined next one).
  std::string unread() const { return head_.substr(pos_); }

 private:
  const Link& link_;
  socket_t fd_;
  std::string head_;
  size_t pos_ = 0;
  int timeout_ms_;
};

// The request line with every "?" after the first one of its target written as "%3f".
std::string mend_request_line(std::string line) {
  // For example, "GET /a?x=1?p=2 HTTP/1.1" becomes "GET /a?x=1%3fp=2 HTTP/1.1". A line with no
  // space, or with no "?" in its target, comes back unchanged.
  size_t start = line.find(' ');
  if (start == std::string::npos) return line;
  size_t end = line.find(' ', start + 1);
  if (end == std::string::npos) end = line.size();
  size_t q = line.find('?', start);
  // A "?" found only after the target, in the version part, leaves the line unchanged.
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

#ifndef _WIN32
// The TLS handshake on a non-blocking socket, in short waits so that stop() is not held up; the
// socket is blocking again afterwards.
SSL* accept_tls(SSL_CTX* ctx, socket_t sock, int timeout_ms, const std::atomic<bool>& stopping) {
  SSL* ssl = SSL_new(ctx);
  if (!ssl) return nullptr;
  SSL_set_fd(ssl, sock);
  const int flags = ::fcntl(sock, F_GETFL, 0);
  ::fcntl(sock, F_SETFL, flags | O_NONBLOCK);
  bool done = false;
  // Only 50 ms waits that end without the socket becoming ready count toward timeout_ms. The loop
  // also ends as soon as stopping is set.
  for (int waited = 0; !stopping && waited < timeout_ms;) {
    const int r = SSL_accept(ssl);
    if (r == 1) {
      done = true;
      break;
    }
    const int e = SSL_get_error(ssl, r);
    // Any error other than want-read or want-write ends the handshake as a failure.
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) break;
    if (!wait_for(sock, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, 50)) waited += 50;
  }
  ::fcntl(sock, F_SETFL, flags);
  // Clears OpenSSL's per-thread error queue so that a failed handshake leaves nothing for later
  // calls on this thread to misread.
  ERR_clear_error();
  if (done) return ssl;
  SSL_free(ssl);
  return nullptr;
}
#endif

}  // namespace

SimHttpServer::~SimHttpServer() {
#ifndef _WIN32
  // The pointer is null when https was never enabled, and SSL_CTX_free does nothing with null.
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
#endif
}

// Builds a new context from the PEM texts. An existing context is replaced only on success, so a
// refused identity leaves the previous setting in force.
bool SimHttpServer::use_tls(const TlsIdentity& identity, std::string& error) {
#ifndef _WIN32
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  BIO* cert_bio =
      BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(identity.key_pem.data(), static_cast<int>(identity.key_pem.size()));
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  const bool ok = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
  // The context keeps its own references to the certificate and key, so the local ones are
  // released whether or not setup succeeded.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  ERR_clear_error();
  if (!ok) {
    SSL_CTX_free(ctx);
    error = "the TLS library refused the certificate";
    return false;
  }
  SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
  tls_context_ = ctx;
  return true;
#else
  (void)identity;
  error = "the simulator serves https on Linux only";
  return false;
#endif
}

std::string restore_target(const std::string& target) {
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    // Only the lower-case "%3f" written by mend_request_line is matched, so a client's own "%3F"
    // stays encoded. For example, "/a?x=1%3fp=2" becomes "/a?x=1?p=2".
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
  // Link starts without TLS; ssl is set below only when a context exists.
  Link link{sock};
#ifndef _WIN32
  if (tls_context_) {
    link.ssl = accept_tls(static_cast<SSL_CTX*>(tls_context_), sock, read_timeout_ms, stopping);
    // A failed or stopped handshake closes the connection without sending any reply.
    if (!link.ssl) {
      ::shutdown(sock, kShutBoth);
      close_socket(sock);
      return false;
    }
  }
#endif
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
      // Only empty 50 ms polls count toward read_timeout_ms, so a client that keeps sending bytes
      // is not timed out while its line is still arriving.
      if (!link.readable(50)) {
        waited += 50;
        continue;
      }
      char chunk[4096];
      const ssize_t r = link.receive(chunk, sizeof chunk);
      // End of stream or an error stops reading, and the check below then ends the connection
      // unless a full line has already arrived.
      if (r <= 0) break;
      const size_t from = received.size();
      received.append(chunk, static_cast<size_t>(r));
      line_end = received.find('\n', from);
    }
    // A newline found only past 16 KiB, which one large chunk can bring in, is refused like a
    // missing newline.
    if (line_end == std::string::npos || line_end >= kMaxRequestLine) break;
    ConnectionStream stream(
        link, mend_request_line(received.substr(0, line_end + 1)) + received.substr(line_end + 1),
        read_timeout_ms);
    bool closed = false;
    // The second argument marks the 100th request as the connection's last. The library sets
    // closed when it decides the connection ends.
    result = process_request(stream, served + 1 == kMaxRequestsPerConnection, closed, nullptr);
    if (!result || closed) break;
    // Bytes already read past this request, such as a pipelined next request, seed the next
    // request line search.
    received = stream.unread();
  }
#ifndef _WIN32
  if (link.ssl) {
    // Sends the TLS close once, without waiting for the peer's reply, before the socket is shut
    // down.
    SSL_shutdown(link.ssl);
    SSL_free(link.ssl);
    ERR_clear_error();
  }
#endif
  ::shutdown(sock, kShutBoth);
  close_socket(sock);
  return result;
}

}  // namespace kestrova::sim
