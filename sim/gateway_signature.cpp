/*
 * Splits a request's query into percent-decoded name/value pairs and rebuilds the gateway's
 * HMAC-SHA1 signature from an API path and such pairs, so a request's signature can be checked
 * without the client's signing code.
 */
#include "sim/gateway_signature.h"

#include <algorithm>

#include "text/escape.h"

namespace kestrova::sim {

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // The "<=" gives a trailing "&" its empty final part, which is then skipped; for example
  // "a=1&&b" yields (a,"1") and (b,""), and an empty query yields nothing.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(start, end - start);
    if (!part.empty()) {
      size_t eq = part.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(kestrova::percent_decode(part), std::string());
      else
        out.emplace_back(kestrova::percent_decode(part.substr(0, eq)),
                         kestrova::percent_decode(part.substr(eq + 1)));
    }
    start = end + 1;
  }
  return out;
}

std::string gateway_signature(std::string_view secret, std::string_view api_path,
                              std::vector<std::pair<std::string, std::string>> params) {
  // The sort is stable, so repeated names keep their query order; for example, path "p" with b=2
  // then a=1 signs "pa1b2".
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string base(api_path);
  for (const auto& [name, value] : params) {
    if (name == "_aop_signature") continue;
    base += name;
    base += value;
  }
  return hmac_sha1_upper(secret, base);
}

}  // namespace kestrova::sim
