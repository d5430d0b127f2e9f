#pragma once
// The gateway's own signature check, independent of the client's signing code.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::sim {

// HMAC-SHA1 (OpenSSL on Linux, BCrypt on Windows) of `message` under `key`, as 40 upper-case
// hex digits; empty if the hash fails.
std::string hmac_sha1_upper(std::string_view key, std::string_view message);

// The query of a request split into (name, value) pairs in their order; values percent-decoded,
// a parameter without "=" has an empty value.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);

// The gateway's signature over an API path ("param2/1/cn.alibaba.open/offer.get/KEY") and the
// request parameters other than _aop_signature: the path, then each name immediately followed by
// its value, names in byte order.
std::string gateway_signature(std::string_view secret, std::string_view api_path,
                              std::vector<std::pair<std::string, std::string>> params);

}  // namespace kestrova::sim
