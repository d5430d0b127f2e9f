#pragma once
// Whether the API gateway accepts a key pair: one signed offer.get request.
#include <string>

#include "base/server_settings.h"
#include "settings/key_pool.h"

namespace kestrova::window_logic {

struct KeyCheck {
  bool accepted = false;
  std::string reason;  // why not, in words a person can act on; "" when accepted
};

// The console's key test in the window's words: one signed request to the gateway of `server`.
KeyCheck check_key_pair(const ServerSettings& server, const ApiKeyPair& pair);

}  // namespace kestrova::window_logic
