#pragma once
// A page address split the way the page fetcher connects: the host after the first "http://" or
// "https://" (lower case), the port (80, or 443 for https, when none is given) and the path from the
// first "/" behind the host; and the check an address passes before a browser is given it.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {

// Whether the address asks for TLS ("https://").
bool is_https(std::string_view address);
std::string host_of(std::string_view address);
int port_of(std::string_view address);
std::string path_of(std::string_view address);

// The address to hand to the desktop's browser: http and https with a host only, a bare host
// getting "http://"; nullopt for anything else (a list file could carry any text in that cell).
std::optional<std::string> web_address(std::string_view text);

}  // namespace kestrova
