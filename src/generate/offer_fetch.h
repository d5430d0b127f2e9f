#pragma once
// One offer.get call with the key pool's rotation: the pair after the worker's last one first,
// then each following pair while the answer is refused, until every pair has been tried. Shared
// by the Generation run and the check of catalogued items.
#include <functional>
#include <string>
#include <string_view>

#include "net/page_fetcher.h"
#include "net/transfer.h"
#include "settings/key_pool.h"

namespace kestrova {

class XmlDocument;

struct OfferFetchSteps {
  // Before every request; false stops the call (a paused run waits in it).
  std::function<bool()> checkpoint;
  // Whether an answer is refused (the next pair is tried); default: its "@1/msg" is not empty.
  std::function<bool(const XmlDocument&)> refused;
  std::function<void()> on_retry;        // after each request made with a following pair
  std::function<void()> on_all_refused;  // every pair was refused
  std::function<void()> on_too_large;    // an answer with more elements than a document holds
};

struct OfferFetchResult {
  bool stopped = false;      // the checkpoint said stop; `doc` holds whatever came last
  bool all_refused = false;  // every pair was tried and refused
  TransferResult transfer;   // the last request's exchange (its body is moved into `doc`)
};

// `key_index` is the worker's pair (1-based, 0 before its first) and moves on with the calls.
OfferFetchResult fetch_offer_with_keys(const PageFetcher& fetcher, std::string_view gateway_host,
                                       const ApiKeyPool& pool, const std::string& offer_id, int& key_index,
                                       XmlDocument& doc, const OfferFetchSteps& steps);

// The pair after `key_index`, wrapping round the pool.
void advance_key_index(int& key_index, size_t pool_size);

}  // namespace kestrova
