/*
 * Makes a self-signed certificate and its private key, both as PEM, for the simulator's https.
 * make_tls_identity generates the key, then fills in the serial, validity, names and extensions,
 * signs, and finally serialises both through pem_of. Freer turns the OpenSSL free functions into
 * unique_ptr deleters, so each early return releases whatever was made.
 */
#include "sim/tls_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace kestrova::sim {
namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

// This certificate is both the issuer and the subject in the context, so extensions that look at
// the issuer, such as the subject key identifier hash, resolve against the certificate itself. The
// extension is freed afterwards because X509_add_ext keeps its own copy.
bool add_extension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Writes the object into a memory BIO and copies its bytes out; an empty result means the write
// failed.
std::string pem_of(int (*write)(BIO*, void*), void* object) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get(), object) != 1) return "";
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

bool make_tls_identity(const std::vector<std::string>& dns_names, TlsIdentity& out, std::string& error) {
  Key key(EVP_EC_gen("P-256"));
  Certificate cert(X509_new());
  if (!key || !cert) {
    error = "cannot make a key";
    return false;
  }
  // The version value 2 stands for X.509 v3, which the extensions below need.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 16-byte serial a positive integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kestrova-sim"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                             -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  std::string names = "IP:127.0.0.1";
  for (const std::string& dns : dns_names) names += ",DNS:" + dns;
  // Its own issuer: trusted as it stands, the chain is this one certificate.
  const bool extended = add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") &&
                        add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") &&
                        add_extension(cert.get(), NID_ext_key_usage, "serverAuth") &&
                        add_extension(cert.get(), NID_subject_key_identifier, "hash") &&
                        add_extension(cert.get(), NID_subject_alt_name, names);
  // A failed extension or a failed signature ends with an error; the key and the certificate are
  // freed by their owners.
  if (!extended || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    error = "cannot make the certificate";
    return false;
  }
  out.certificate_pem =
      pem_of([](BIO* b, void* c) { return PEM_write_bio_X509(b, static_cast<X509*>(c)); }, cert.get());
  out.key_pem = pem_of(
      [](BIO* b, void* k) {
        return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
      },
      key.get());
  if (out.certificate_pem.empty() || out.key_pem.empty()) {
    error = "cannot write the certificate";
    return false;
  }
  return true;
}

}  // namespace kestrova::sim
