#include "net/trusted_certificates.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "base/platform.h"
#include "net/curl_common.h"

namespace kestrova {
namespace {

struct CertificateSet {
  std::vector<X509*> certificates;
  ~CertificateSet() {
    for (X509* c : certificates) X509_free(c);
  }
};

// A set in use by a transfer must outlive it, so every set ever taken stays until the process
// ends; there is one per setting, so a handful at most.
std::mutex sets_mutex;
std::vector<std::unique_ptr<CertificateSet>> all_sets;
std::atomic<const CertificateSet*> current_set{nullptr};

// Called by libcurl once the system's certificates are in the context's store.
CURLcode add_to_store(CURL*, void* ssl_ctx, void* data) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  const auto* set = static_cast<const CertificateSet*>(data);
  // A store that libcurl kept from an earlier connection already holds them; that is no error.
  for (X509* c : set->certificates) X509_STORE_add_cert(store, c);
  ERR_clear_error();
  return CURLE_OK;
}

std::string read_certificates(const std::filesystem::path& file, CertificateSet& set) {
  std::FILE* f = platform::open_file(file, "rb");
  if (!f) return "cannot open " + file.string();
  while (X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr)) set.certificates.push_back(c);
  std::fclose(f);
  ERR_clear_error();
  if (set.certificates.empty()) return "no PEM certificate in " + file.string();
  return "";
}

}  // namespace

namespace net_detail {

void apply_extra_trust(CURL* curl) {
  const CertificateSet* set = current_set.load();
  if (!set) return;
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, add_to_store);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<CertificateSet*>(set));
}

}  // namespace net_detail

std::string trust_extra_certificates(const std::filesystem::path& file) {
  if (file.empty()) {
    current_set = nullptr;
    return "";
  }
  auto set = std::make_unique<CertificateSet>();
  const std::string error = read_certificates(file, *set);
  if (!error.empty()) {
    current_set = nullptr;
    return error;
  }
  // Only a TLS library whose store libcurl hands out can take them (OpenSSL here).
  net_detail::ensure_curl_ready();
  net_detail::EasyHandle probe;
  if (!probe || curl_easy_setopt(probe.get(), CURLOPT_SSL_CTX_FUNCTION, add_to_store) != CURLE_OK) {
    current_set = nullptr;
    return "this build's TLS library cannot add certificates to the system's; ca_file is not used";
  }
  std::lock_guard lock(sets_mutex);
  current_set = set.get();
  all_sets.push_back(std::move(set));
  return "";
}

}  // namespace kestrova
