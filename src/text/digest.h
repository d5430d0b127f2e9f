#pragma once
// Message digests as raw bytes (16 for MD5, 20 for HMAC-SHA1); empty when the system refuses.
// OpenSSL on Linux, BCrypt on Windows.
#include <string>
#include <string_view>

namespace kestrova {

std::string md5_digest(std::string_view bytes);
std::string hmac_sha1_digest(std::string_view key, std::string_view message);

}  // namespace kestrova
