#pragma once
// Whether the API gateway accepts a key pair: one signed offer.get request.
#include <string>

#include "base/server_settings.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"

namespace kestrova::window_logic {

struct KeyCheck {
  bool accepted = false;
  std::string reason;  // why not, in words a person can act on; "" when accepted
};

// Asks the gateway for an item with the pair. An answer about the item (found or not) means the
// gateway took the key and the signature; a gateway error ("gw." code, 401, 403) or no answer does not.
KeyCheck check_key_pair(const ServerSettings& server, const PageFetcher& fetcher, const ApiKeyPair& pair);

}  // namespace kestrova::window_logic
