/*
 * Computes MD5 and HMAC-SHA1 with OpenSSL and returns the raw digest bytes, or an empty string
 * when the library reports a failure.
 */
#include "text/digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace kestrova {

std::string md5_digest(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest writes the digest's size into length, 16 for MD5, so the returned string holds
  // exactly those bytes and nothing from the rest of the buffer.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string hmac_sha1_digest(std::string_view key, std::string_view message) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  static const char kEmpty[1] = {0};
  const char* key_bytes = key.empty() ? kEmpty : key.data();  // some OpenSSL builds refuse a null key
  const unsigned char* result =
      HMAC(EVP_sha1(), key_bytes, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  if (!result) return {};
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace kestrova
