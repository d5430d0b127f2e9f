#include "settings/key_test.h"

#include "api/offer_get.h"
#include "api/xml_document.h"
#include "net/page_fetcher.h"

namespace kestrova {
namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

KeyTestResult test_key_pair(const ApiKeyPair& pair, const ServerSettings& server,
                            const std::atomic<bool>* interrupt) {
  PageFetcher fetcher = page_fetcher_for(server);
  fetcher.set_interrupt(interrupt);
  const TransferResult answer = fetcher.transfer(
      build_offer_get_address(kKeyTestOfferId, pair.appkey, pair.appsecret, server.api_gateway_host));
  KeyTestResult result;
  result.http_status = answer.http_status;
  if (!answer.ok()) {
    result.reason = answer.detail.empty() ? "no answer" : answer.detail;
    return result;
  }
  XmlDocument doc;
  if (doc.load(answer.body, true, true) == 0) {
    result.verdict = KeyTestVerdict::NoVerdict;
    result.reason = answer.http_status == 200 ? "the answer is no XML document"
                                              : "HTTP status " + std::to_string(answer.http_status);
    return result;
  }
  const std::string message = doc.get_text("@1/msg");
  const std::string code = doc.get_text("@1/code");
  if (message.empty() && answer.http_status == 200) {
    result.verdict = KeyTestVerdict::Accepted;
    return result;
  }
  result.reason = message.empty() ? "HTTP status " + std::to_string(answer.http_status) : message;
  // The gateway checks the key and the signature first; its codes for those start with "gw." and
  // name them, and it answers them with 401 or 403. An error about the item comes after both.
  const bool about_key = answer.http_status == 401 || answer.http_status == 403 || contains(code, "AppKey") ||
                         contains(code, "Signature") || contains(code, "Permission");
  if (about_key)
    result.verdict = KeyTestVerdict::Rejected;
  else if (!code.empty() && !code.starts_with("gw."))
    result.verdict = KeyTestVerdict::Accepted;
  else
    result.verdict = KeyTestVerdict::NoVerdict;
  if (result.verdict == KeyTestVerdict::Accepted) result.reason.clear();
  // A gateway that quotes what it was sent must not put the secret on a screen.
  for (size_t at; !pair.appsecret.empty() && (at = result.reason.find(pair.appsecret)) != std::string::npos;)
    result.reason.replace(at, pair.appsecret.size(), "***");
  return result;
}

}  // namespace kestrova
