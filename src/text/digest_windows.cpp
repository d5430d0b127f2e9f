#include <windows.h>

#include "text/digest.h"
// clang-format off: bcrypt.h needs windows.h first.
#include <bcrypt.h>
// clang-format on

namespace kestrova {
namespace {

// One hash with BCrypt; `key` makes it an HMAC.
std::string bcrypt_digest(LPCWSTR algorithm, bool hmac, std::string_view key, std::string_view bytes) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0)))
    return {};
  std::string out;
  DWORD length = 0, got = 0;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // BCrypt takes at most 4 GiB a call; a key or text that big is refused rather than cut.
  const bool fits = key.size() <= 0xFFFFFFFFu && bytes.size() <= 0xFFFFFFFFu;
  if (fits &&
      BCRYPT_SUCCESS(BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                       sizeof length, &got, 0)) &&
      BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0,
                                      reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                      static_cast<ULONG>(key.size()), 0))) {
    out.resize(length);
    if (!BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                       static_cast<ULONG>(bytes.size()), 0)) ||
        !BCRYPT_SUCCESS(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), length, 0)))
      out.clear();
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(provider, 0);
  return out;
}

}  // namespace

std::string md5_digest(std::string_view bytes) {
  return bcrypt_digest(BCRYPT_MD5_ALGORITHM, false, {}, bytes);
}

std::string hmac_sha1_digest(std::string_view key, std::string_view message) {
  return bcrypt_digest(BCRYPT_SHA1_ALGORITHM, true, key, message);
}

}  // namespace kestrova
