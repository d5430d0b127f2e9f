#include "text/address_text.h"

namespace kestrova {

std::string address_for_display(std::string_view address) {
  const size_t scheme = address.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t end = address.find_first_of("/?#", start);
  const std::string_view authority = address.substr(start, end == std::string_view::npos ? end : end - start);
  // The last "@" ends the user part: a password may hold "@" of its own.
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(address);
  std::string shown(address.substr(0, start + colon + 1));
  shown += "***";
  shown += address.substr(start + at);
  return shown;
}

}  // namespace kestrova
