#include "window_logic/key_check.h"

#include "api/offer_get.h"
#include "api/xml_document.h"

namespace kestrova::window_logic {
namespace {

// Any offer number will do: the gateway checks the key and the signature before it looks for it.
constexpr const char* kProbeOfferId = "1";

}  // namespace

KeyCheck check_key_pair(const ServerSettings& server, const PageFetcher& fetcher, const ApiKeyPair& pair) {
  const TransferResult answer = fetcher.transfer(
      build_offer_get_address(kProbeOfferId, pair.appkey, pair.appsecret, server.api_gateway_host));
  if (!answer.ok()) return {false, "网关没有回答（" + answer.detail + "）"};
  XmlDocument doc;
  const std::string status = "HTTP " + std::to_string(answer.http_status);
  if (doc.load(answer.body) == 0) return {false, "网关的回答不是 XML（" + status + "）"};
  const std::string msg = doc.get_text("@1/msg");
  if (msg.empty()) return {true, ""};
  const std::string code = doc.get_text("@1/code");
  const bool gateway_error =
      code.rfind("gw.", 0) == 0 || answer.http_status == 401 || answer.http_status == 403;
  if (!gateway_error) return {true, ""};
  return {false, msg + "（" + (code.empty() ? status : code) + "）"};
}

}  // namespace kestrova::window_logic
