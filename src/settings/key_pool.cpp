/*
 * Turns the Configuration file's XML into key pairs and fetches that file. fetch_key_pool passes
 * the answer body to parse_key_pool even after a failed transfer. Only when the pool is empty does
 * it pick one reason: too many elements, then the transfer's failure, then a status other than
 * 200, then no pairs.
 */
#include "settings/key_pool.h"

#include "api/xml_document.h"
#include "base/shell.h"
#include "net/request_client.h"

namespace kestrova {

ApiKeyPool parse_key_pool(std::string_view configuration_bytes, bool* too_large) {
  ApiKeyPool pool;
  if (too_large) *too_large = false;
  if (configuration_bytes.empty()) return pool;
  XmlDocument doc;
  if (doc.load(configuration_bytes) == 0) {
    if (too_large) *too_large = doc.refused_for_size();
    return pool;
  }
  // Children are addressed as "@1/@i", counted from 1.
  int count = doc.child_count("@1");
  pool.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int i = 1; i <= count; ++i) {
    std::string child = "@1/@" + std::to_string(i);
    ApiKeyPair pair;
    doc.get_attribute(child, "appkey", pair.appkey);
    doc.get_attribute(child, "appsecret", pair.appsecret);
    pool.push_back(std::move(pair));
  }
  return pool;
}

std::string configuration_address(const ServerSettings& settings) {
  std::string base = settings.config_endpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/logo.xml";
}

ApiKeyPool fetch_key_pool(const ServerSettings& settings, Shell* shell, std::string* reason,
                          const std::atomic<bool>* interrupt) {
  RequestOptions options;
  options.interrupt = interrupt;
  const TransferResult answer = request_via_object(configuration_address(settings), options);
  // A message is shown when no HTTP client could be made; parsing still runs and yields an empty
  // pool.
  if (answer.outcome == TransferOutcome::Unsupported && shell) shell->show_message("系统不支持本操作");
  bool too_large = false;
  ApiKeyPool pool = parse_key_pool(answer.body, &too_large);
  if (pool.empty() && reason) {
    if (too_large)
      *reason = "the configuration file has more than " + std::to_string(kMaxXmlElements) + " elements";
    else if (!answer.ok())
      *reason = answer.detail.empty() ? "no answer" : answer.detail;
    else if (answer.http_status != 200)
      *reason = "HTTP status " + std::to_string(answer.http_status);
    else
      *reason = "no key pairs in the answer";
  }
  return pool;
}

}  // namespace kestrova
