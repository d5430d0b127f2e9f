#pragma once
#include <string>
#include <string_view>

namespace kestrova {

// HMAC-SHA1 of `message` under `key`, 40 lower-case hex digits.
std::string hmac_sha1_hex(std::string_view key, std::string_view message);

// The signed offer.get address on "http://" + gateway_host + "/openapi/"; a gateway_host given
// with its scheme ("https://host:port") keeps it.
std::string build_offer_get_address(std::string_view offer_id, std::string_view app_key,
                                    std::string_view app_secret, std::string_view gateway_host);

// The signature base the address is signed over (exposed for the simulator and tests).
std::string offer_get_signature_base(std::string_view offer_id, std::string_view app_key);

extern const char* const kOfferGetReturnFields;

}  // namespace kestrova
