/*
 * Computes HMAC-SHA1 through Windows CNG. It opens the SHA-1 provider in HMAC mode, creates a hash
 * keyed with key, feeds message into it and finishes into a 20-byte buffer. It returns hex_upper
 * of that buffer, or an empty string if any step fails.
 */
#include <windows.h>

#include "sim/gateway_signature.h"
#include "text/escape.h"
// clang-format off: bcrypt.h needs windows.h first.
#include <bcrypt.h>
// clang-format on

namespace kestrova::sim {

std::string hmac_sha1_upper(std::string_view key, std::string_view message) {
  // BCrypt takes at most 4 GiB a call; the gateway never sees that much.
  if (key.size() > 0xFFFFFFFFu || message.size() > 0xFFFFFFFFu) return {};
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA1_ALGORITHM, nullptr,
                                                  BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return {};
  // A SHA-1 digest is 20 bytes, and BCryptFinishHash is given exactly this size.
  unsigned char digest[20];
  bool done = false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The const_cast is needed only because the API parameter is not const.
  if (BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0,
                                      reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                      static_cast<ULONG>(key.size()), 0))) {
    done = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())),
                                         static_cast<ULONG>(message.size()), 0)) &&
           BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    // Runs whether or not hashing succeeded. The provider is closed after it even if the hash was
    // never created.
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(provider, 0);
  if (!done) return {};
  return kestrova::hex_upper(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace kestrova::sim
