/*
 * Turns the console key test's verdict into an accepted flag and a reason a person can read; only
 * Accepted gives true, and the other verdicts carry the test's own reason.
 */
#include "window_logic/key_check.h"

#include "settings/key_test.h"

namespace kestrova::window_logic {

KeyCheck check_key_pair(const ServerSettings& server, const ApiKeyPair& pair) {
  const KeyTestResult result = test_key_pair(pair, server);
  switch (result.verdict) {
    case KeyTestVerdict::Accepted:
      return {true, ""};
    case KeyTestVerdict::Rejected:
      return {false, result.reason};
    case KeyTestVerdict::NoVerdict:
      return {false, "网关的回答没有说明密钥是否可用（" + result.reason + "）"};
    case KeyTestVerdict::NoAnswer:
      break;
  }
  // Returning after the switch also covers a verdict value that no case names.
  return {false, "网关没有回答（" + result.reason + "）"};
}

}  // namespace kestrova::window_logic
