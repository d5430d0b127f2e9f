#include "api/offer_get.h"

#include "text/digest.h"
#include "text/escape.h"

namespace kestrova {

const char* const kOfferGetReturnFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,memberId,"
    "subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,tradingType,"
    "isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,priceRanges,"
    "termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,isSkuOffer,"
    "isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,gmtExpire,skuPics";

namespace {

constexpr std::string_view kApiPath = "param2/1/cn.alibaba.open/offer.get/";

// IDs and keys are digits and letters, which stand unchanged; anything else is escaped so that
// an odd value cannot add parameters or change the path.
std::string escape_component(std::string_view s) { return percent_escape(s, is_unreserved); }

}  // namespace

std::string hmac_sha1_hex(std::string_view key, std::string_view message) {
  const std::string digest = hmac_sha1_digest(key, message);
  return digest.empty() ? std::string() : hex_lower(digest);
}

std::string offer_get_signature_base(std::string_view offer_id, std::string_view app_key) {
  std::string base(kApiPath);
  base += app_key;
  base += "_aop_responseFormat";
  base += "offerId";
  base += offer_id;
  base += "returnFields";
  base += kOfferGetReturnFields;
  return base;
}

std::string build_offer_get_address(std::string_view offer_id, std::string_view app_key,
                                    std::string_view app_secret, std::string_view gateway_host) {
  std::string signature = hmac_sha1_hex(app_secret, offer_get_signature_base(offer_id, app_key));
  for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A host alone is reached over http; a host written with its scheme keeps it (an https gateway).
  std::string address;
  if (!gateway_host.starts_with("http://") && !gateway_host.starts_with("https://")) address = "http://";
  address += gateway_host;
  while (address.ends_with('/')) address.pop_back();
  address += "/openapi/";
  address += kApiPath;
  address += escape_component(app_key);
  address += "?offerId=";
  address += escape_component(offer_id);
  address += "&returnFields=";
  address += kOfferGetReturnFields;
  address += "&_aop_responseFormat&_aop_signature=";
  address += signature;
  return address;
}

}  // namespace kestrova
