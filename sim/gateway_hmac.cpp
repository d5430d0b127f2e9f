/*
 * Computes HMAC-SHA1 of message under key with OpenSSL and returns hex_upper of the digest, whose
 * length HMAC reports. An empty string means HMAC failed.
 */
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "sim/gateway_signature.h"
#include "text/escape.h"

namespace kestrova::sim {

std::string hmac_sha1_upper(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length))
    return {};
  return kestrova::hex_upper(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace kestrova::sim
