#pragma once
// "Is this pair accepted?": one signed offer.get to the gateway with the pair, for the console's
// `keys test` and the window's setup dialog. The secret goes into the signature only; no result
// or reason ever carries it.
#include <atomic>
#include <string>

#include "base/server_settings.h"
#include "settings/key_pool.h"

namespace kestrova {

enum class KeyTestVerdict {
  Accepted,   // the gateway took the key and its signature (an answer about the item is enough)
  Rejected,   // the gateway refused the key or the signature
  NoVerdict,  // the gateway answered, but said nothing about the key (busy, a broken answer)
  NoAnswer,   // no answer at all: refused, no such host, timed out, an untrusted certificate
};

struct KeyTestResult {
  KeyTestVerdict verdict = KeyTestVerdict::NoAnswer;
  std::string reason;  // the gateway's own message, or why no answer came; empty when accepted
  long http_status = 0;
};

// The item asked for; any answer about it (found or not) means the key got through.
inline constexpr const char* kKeyTestOfferId = "1";

// Sends one request signed with `pair` to the gateway of `server`, with its fetch time-out; when
// `interrupt` turns true the request ends at once (NoAnswer, "interrupted").
KeyTestResult test_key_pair(const ApiKeyPair& pair, const ServerSettings& server,
                            const std::atomic<bool>* interrupt = nullptr);

}  // namespace kestrova
