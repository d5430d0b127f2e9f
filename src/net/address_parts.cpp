// Splitting a page address into host, port and path, the way the page fetcher connects.
#include "net/address_parts.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/number.h"

namespace kestrova {
namespace {

struct HostPart {
  size_t begin = 0;
  size_t end = 0;  // one past the last byte: the next "/" or the end of the address
};

// Where the first "http://" or "https://" (exact case) begins, and its length; npos when neither.
std::pair<size_t, size_t> scheme_part(std::string_view address) {
  const size_t secure = address.find("https://");
  const size_t plain = address.find("http://");
  if (secure < plain) return {secure, 8};
  return {plain, 7};
}

// Starts right after the first scheme, else at the first byte.
HostPart host_part(std::string_view address) {
  HostPart part;
  const auto [scheme, length] = scheme_part(address);
  part.begin = scheme == std::string_view::npos ? 0 : scheme + length;
  const size_t slash = address.find('/', part.begin);
  part.end = slash == std::string_view::npos ? address.size() : slash;
  return part;
}

}  // namespace

bool is_https(std::string_view address) {
  const auto [scheme, length] = scheme_part(address);
  return scheme != std::string_view::npos && length == 8;
}

std::string host_of(std::string_view address) {
  const HostPart part = host_part(address);
  std::string_view host = address.substr(part.begin, part.end - part.begin);
  host = host.substr(0, host.find(':'));
  std::string lower(host);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

int port_of(std::string_view address) {
  const HostPart part = host_part(address);
  const std::string_view host = address.substr(part.begin, part.end - part.begin);
  const size_t colon = host.find(':');
  if (colon == std::string_view::npos) return is_https(address) ? 443 : 80;
  // The numeric value of the text: leading blanks, an optional sign, then digits; anything else ends it.
  return clamp_to_int(leading_integer(host.substr(colon + 1), " "));
}

std::string path_of(std::string_view address) {
  // The first "/" behind the host part. Searching for the host from the host part on (and not
  // from the start of the address) keeps a host like "p" from being found inside "http://".
  const HostPart part = host_part(address);
  if (part.end >= address.size()) return "/";
  return std::string(address.substr(part.end));
}

std::optional<std::string> web_address(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string address(text);
  const size_t scheme_end = address.find("://");
  if (scheme_end == std::string::npos) {
    // A bare host ("detail.example/offer/1.html"); a colon before the path must start a port.
    const size_t path = address.find_first_of("/?#");
    const std::string host = address.substr(0, path);
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
      for (size_t i = colon + 1; i < host.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(host[i]))) return std::nullopt;
      }
    }
    address = "http://" + address;
  } else {
    std::string scheme = address.substr(0, scheme_end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http" && scheme != "https") return std::nullopt;
  }
  const size_t host_begin = address.find("://") + 3;
  std::string host = address.substr(host_begin, address.find_first_of("/?#", host_begin) - host_begin);
  if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  if (const size_t colon = host.find(':'); colon != std::string::npos) host.erase(colon);
  if (host.empty()) return std::nullopt;
  return address;
}

}  // namespace kestrova
