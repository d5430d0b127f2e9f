#include "settings/key_pool.h"

#include "api/xml_document.h"
#include "base/shell.h"
#include "net/request_client.h"

namespace kestrova {

ApiKeyPool parse_key_pool(std::string_view configuration_bytes) {
  ApiKeyPool pool;
  if (configuration_bytes.empty()) return pool;
  XmlDocument doc;
  if (doc.load(configuration_bytes) == 0) return pool;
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

ApiKeyPool fetch_key_pool(const ServerSettings& settings, Shell* shell, std::string* reason) {
  RequestStatus status = RequestStatus::Failed;
  std::string failure;
  long http_status = 0;
  RequestOptions options;
  options.failure = &failure;
  options.http_status = &http_status;
  std::string bytes = http_request_via_object(configuration_address(settings), options, &status);
  if (status == RequestStatus::Unsupported && shell) shell->show_message("系统不支持本操作");
  ApiKeyPool pool = parse_key_pool(bytes);
  if (pool.empty() && reason) {
    if (status == RequestStatus::Unsupported)
      *reason = "no request client";
    else if (status != RequestStatus::Ok)
      *reason = failure.empty() ? "no answer" : failure;
    else if (http_status != 200)
      *reason = "HTTP status " + std::to_string(http_status);
    else
      *reason = "no key pairs in the answer";
  }
  return pool;
}

}  // namespace kestrova
