// An image download session: one curl handle, set up once, whose connection is kept between
// downloads until the owner ends it.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "net/curl_common.h"
#include "net/image_download.h"

namespace kestrova {

struct ImageSession::State {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  std::vector<curl_socket_t> sockets;  // open sockets of the handle, for end_connections

  ~State() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
  }
};

namespace {

curl_socket_t open_socket(void* state, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd = platform::open_socket(address->family, address->socktype, address->protocol);
  if (fd == CURL_SOCKET_BAD) return fd;
  try {
    static_cast<ImageSession::State*>(state)->sockets.push_back(fd);
  } catch (...) {
    platform::close_socket(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int close_socket(void* state, curl_socket_t fd) {
  auto& sockets = static_cast<ImageSession::State*>(state)->sockets;
  sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
  return platform::close_socket(fd);
}

}  // namespace

ImageSession::ImageSession() = default;

ImageSession::~ImageSession() { delete state_; }

ImageSession::ImageSession(ImageSession&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}

ImageSession& ImageSession::operator=(ImageSession&& other) noexcept {
  if (this != &other) {
    delete state_;
    state_ = std::exchange(other.state_, nullptr);
  }
  return *this;
}

void ImageSession::end_connections() {
  // The socket stays curl's to close; shut down, it reads as a dead connection the next time.
  if (state_)
    for (curl_socket_t fd : state_->sockets) platform::shut_down_socket(fd);
}

TransferResult ImageSession::download(std::string_view address, std::chrono::milliseconds timeout,
                                      const std::function<bool()>& cancelled, size_t max_bytes) {
  const TransferResult no_memory{{}, 0, TransferOutcome::Failed, "out of memory"};
  try {
    if (timeout.count() <= 0) return TransferResult{{}, 0, TransferOutcome::TimedOut, "timed out"};
    if (!state_) {
      net_detail::ensure_curl_ready();
      auto state = std::make_unique<State>();
      state->headers = curl_slist_append(nullptr, "Accept: */*");
      if (!state->headers) return no_memory;
      state->curl = curl_easy_init();
      if (!state->curl) return TransferResult{{}, 0, TransferOutcome::Failed, "no HTTP client could be made"};
      // Every option but the address, the time-outs and the watchers is the same for all downloads.
      net_detail::set_image_options(state->curl, true, state->headers);
      curl_easy_setopt(state->curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
      curl_easy_setopt(state->curl, CURLOPT_OPENSOCKETDATA, state.get());
      curl_easy_setopt(state->curl, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
      curl_easy_setopt(state->curl, CURLOPT_CLOSESOCKETDATA, state.get());
      state_ = state.release();
    }
    return net_detail::perform_image_download(state_->curl, address, static_cast<long>(timeout.count()),
                                              &cancelled, max_bytes);
  } catch (...) {
    return no_memory;
  }
}

}  // namespace kestrova
