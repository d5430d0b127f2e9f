/*
 * Checks the signed offer lookup address. First the HMAC-SHA1 hex digest is tested against fixed
 * key, message and digest triples. Then the test pins the exact signature base built from the
 * offer id and app key, and the final address carrying the escaped query and the upper-case
 * signature. build_offer_get_address signs that base with the secret, so pinning both the base
 * text and a full signature catches any change to the field list, the path or the escaping.
 */
#include "api/offer_get.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

// A run of n copies of one byte, from which most of the vector keys and messages are made.
std::string bytes(size_t n, unsigned char b) { return std::string(n, static_cast<char>(b)); }

TEST(HmacSha1, Rfc2202Vectors) {
  std::string key4;
  // key4 holds the bytes 1 through 25, a 25-byte key.
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<char>(i));
  const struct {
    std::string key, message, digest;
  } cases[] = {
      {bytes(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {bytes(20, 0xaa), bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {bytes(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      // Keys longer than the 64-byte block are hashed first.
      {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  // Digests are compared as lower-case hex; the message is printed on failure so the failing case
  // can be told apart.
  for (const auto& c : cases) EXPECT_EQ(hmac_sha1_hex(c.key, c.message), c.digest) << c.message;
  // An empty key is a valid HMAC key (all zero pad).
  EXPECT_EQ(hmac_sha1_hex("", "").size(), 40u);
}

// The returnFields value exactly as the request sends it. It is part of the signed base, so any
// edit to kOfferGetReturnFields changes every signature, and the next test catches that.
constexpr const char* kFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,memberId,"
    "subject,details,qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,tradingType,"
    "isSupportMix,unit,priceUnit,amount,amountOnSale,saledCount,retailPrice,unitPrice,priceRanges,"
    "termOfferProcess,freightTemplateId,sendGoodsId,productUnitWeight,freightType,isSkuOffer,"
    "isSkuTradeSupported,skuArray,gmtCreate,gmtModified,gmtLastRepost,gmtApproved,gmtExpire,skuPics";

TEST(OfferGet, SignatureBaseAndAddress) {
  EXPECT_EQ(std::string(kOfferGetReturnFields), kFields);
  // The base is the API path with the app key, then each parameter name run together with its
  // value in the order _aop_responseFormat, offerId, returnFields; _aop_responseFormat has no
  // value.
  const std::string base = offer_get_signature_base("40581234567", "1012345");
  EXPECT_EQ(base,
            std::string("param2/1/cn.alibaba.open/offer.get/1012345_aop_responseFormatofferId40581234567"
                        "returnFields") +
                kFields);
  // The base holds no query separators: names and values are joined directly, not as a query
  // string.
  EXPECT_EQ(base.find_first_of("=&?"), std::string::npos);

  // Expected signature computed independently (Python hmac) over the base above.
  const std::string address =
      build_offer_get_address("40581234567", "1012345", "Xy7kP9sQ2mLw", "127.0.0.1:8080");
  // The address adds _aop_signature as 40 upper-case hex digits and leaves _aop_responseFormat
  // without an equals sign or value.
  EXPECT_EQ(address, std::string("http://127.0.0.1:8080/openapi/param2/1/cn.alibaba.open/offer.get/1012345"
                                 "?offerId=40581234567&returnFields=") +
                         kFields +
                         "&_aop_responseFormat&_aop_signature=B98BA5D05C1378FC1A68A7E2FD771DFF33B4165A");
}

TEST(OfferGet, OneCharacterOfTheIdChangesTheSignature) {
  const std::string a = build_offer_get_address("40581234567", "1012345", "Xy7kP9sQ2mLw", "gw");
  const std::string b = build_offer_get_address("40581234568", "1012345", "Xy7kP9sQ2mLw", "gw");
  // Changing only the id's last digit from 7 to 8 must give a different signature.
  EXPECT_TRUE(b.ends_with("_aop_signature=C886AA01E9057310918C2A39DEACCB2D149842CB"));
  // The last 40 characters of each address are its signature.
  EXPECT_NE(a.substr(a.size() - 40), b.substr(b.size() - 40));
}

TEST(OfferGet, LongSecretAndOddValues) {
  // A secret beyond the block size is hashed first; the address still carries 40 upper-case digits.
  const std::string secret(100, 's');
  const std::string address = build_offer_get_address("1", "k", secret, "gw");
  // The signature is everything after the last '='; none of the values here hold '=', so rfind
  // lands on the signature's own.
  const std::string signature = address.substr(address.rfind('=') + 1);
  std::string lower = hmac_sha1_hex(secret, offer_get_signature_base("1", "k"));
  // The address carries the digest in upper case, so the lower-case hex is raised before
  // comparing.
  for (char& c : lower) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(signature, lower);

  // Empty values go out unchanged; a value that would add parameters or change the path is escaped
  // in the address while the signature covers the value itself.
  EXPECT_TRUE(build_offer_get_address("", "", "s", "gw")
                  .starts_with("http://gw/openapi/param2/1/cn.alibaba.open/"
                               "offer.get/?offerId=&returnFields="));
  // The app key goes into the path and the id into the query. '/', '?', '&' and '=' are
  // percent-escaped in both places.
  const std::string odd = build_offer_get_address("1&x=2", "a/b?", "s", "gw");
  EXPECT_NE(odd.find("offer.get/a%2Fb%3F?offerId=1%26x%3D2&returnFields="), std::string::npos) << odd;
}

}  // namespace
}  // namespace kestrova
