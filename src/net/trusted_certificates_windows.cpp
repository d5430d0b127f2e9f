#include "net/curl_common.h"
#include "net/trusted_certificates.h"

namespace kestrova {

namespace net_detail {

void apply_extra_trust(CURL*) {}

}  // namespace net_detail

// Schannel checks against the Windows store; libcurl can only replace that store with a file,
// never add to it, so the setting is refused rather than quietly breaking every other address.
std::string trust_extra_certificates(const std::filesystem::path& file) {
  if (file.empty()) return "";
  return "ca_file is not supported on Windows (Schannel checks the Windows certificate store only); "
         "import the certificate into the Windows store instead";
}

}  // namespace kestrova
