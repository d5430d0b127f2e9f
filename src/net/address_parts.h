#pragma once
// A page address split the way the page fetcher connects: the host after the first "http://" or
// "https://" (lower case), the port (80, or 443 for https, when none is given) and the path from the
// first "/" behind the host.
#include <string>
#include <string_view>

namespace kestrova {

// Whether the address asks for TLS ("https://").
bool is_https(std::string_view address);
std::string host_of(std::string_view address);
int port_of(std::string_view address);
std::string path_of(std::string_view address);

}  // namespace kestrova
