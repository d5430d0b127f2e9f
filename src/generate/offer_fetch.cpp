/*
 * Sends offer.get with successive key pairs until an answer is not refused or the pool has been
 * cycled, reporting through the optional steps.
 */
#include "generate/offer_fetch.h"

#include <utility>

#include "api/offer_get.h"
#include "api/xml_document.h"

namespace kestrova {

// Here key_index is 1-based and wraps round. In a pool of 3, 0 gives 1, 1 gives 2 and 3 gives 1.
void advance_key_index(int& key_index, size_t pool_size) {
  if (key_index == static_cast<int>(pool_size)) key_index = 0;
  ++key_index;
}

OfferFetchResult fetch_offer_with_keys(const PageFetcher& fetcher, std::string_view gateway_host,
                                       const ApiKeyPool& pool, const std::string& offer_id, int& key_index,
                                       XmlDocument& doc, const OfferFetchSteps& steps) {
  OfferFetchResult result;
  auto refused = [&steps](const XmlDocument& d) {
    return steps.refused ? steps.refused(d) : !d.get_text("@1/msg").empty();
  };
  auto request = [&]() {
    if (steps.checkpoint && !steps.checkpoint()) {
      result.stopped = true;
      return false;
    }
    const ApiKeyPair& pair = pool[static_cast<size_t>(key_index - 1)];
    result.transfer =
        fetcher.transfer(build_offer_get_address(offer_id, pair.appkey, pair.appsecret, gateway_host));
    // The body is moved out and the moved-from string cleared, so the result does not keep the
    // text once `doc` has loaded it.
    const std::string body = std::move(result.transfer.body);
    result.transfer.body.clear();
    if (doc.load(body, true, true) == 0 && doc.refused_for_size() && steps.on_too_large) steps.on_too_large();
    return true;
  };
  advance_key_index(key_index, pool.size());
  if (!request()) return result;
  int retries = 0;
  while (refused(doc)) {
    advance_key_index(key_index, pool.size());
    ++retries;
    if (!request()) return result;
    if (steps.on_retry) steps.on_retry();
    // At most pool.size()+1 requests are made, so the starting pair is asked twice. The reset to 0
    // makes the next call start at pair 1.
    if (retries == static_cast<int>(pool.size())) {
      key_index = 0;
      result.all_refused = refused(doc);
      if (steps.on_all_refused) steps.on_all_refused();
      break;
    }
  }
  return result;
}

}  // namespace kestrova
