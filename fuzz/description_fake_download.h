#pragma once
// The image download the description target runs against: no network, an answer fixed by the
// address (nothing, or a few bytes of one of several image types). It replaces the library's
// fetch_image and download_image at link time, so include it in exactly one file of a binary, and
// only in binaries that must not reach the network (the fuzz target, the corpus replay). A unity
// build keeps src/net/image_download.cpp out of its batches for this.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "net/image_download.h"

namespace kestrova {

std::string fake_image_bytes(std::string_view address) {
  switch (std::hash<std::string_view>{}(address) % 5) {
    case 0:
      return {};
    case 1:
      return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    case 2:
      return std::string("\x89PNG\r\n\x1a\n\x00\x00", 10);
    case 3:
      return "GIF89a\x01\x00\x01\x00";
    default:
      return "<html>not an image</html>";
  }
}

TransferResult fetch_image(std::string_view address, std::chrono::milliseconds /*timeout*/,
                           size_t /*max_bytes*/) {
  std::string bytes = fake_image_bytes(address);
  if (bytes.empty()) return TransferResult{{}, 404, TransferOutcome::HttpError, "HTTP status 404"};
  return TransferResult{std::move(bytes), 200, TransferOutcome::Ok, {}};
}

std::string download_image(std::string_view address, int /*timeout_seconds*/) {
  return fake_image_bytes(address);
}

}  // namespace kestrova
