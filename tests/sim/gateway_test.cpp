// The offer.get gateway: signed requests answered with the item's document, anything else with
// an error document whose msg is not empty.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "sim/simulator.h"
#include "sim_client.h"

using kestrova::sim::Options;
using kestrova::sim::Simulator;

namespace {

const char* const kFields =
    "offerId,isPrivate,privateProperties,detailsUrl,type,tradeType,postCategryId,offerStatus,memberId,"
    "subject,details,"
    "qualityLevel,imageList,productFeatureList,isOfferSupportOnlineTrade,tradingType,isSupportMix,unit,"
    "priceUnit,amount,"
    "amountOnSale,saledCount,retailPrice,unitPrice,priceRanges,termOfferProcess,freightTemplateId,"
    "sendGoodsId,"
    "productUnitWeight,freightType,isSkuOffer,isSkuTradeSupported,skuArray,gmtCreate,gmtModified,"
    "gmtLastRepost,"
    "gmtApproved,gmtExpire,skuPics";

std::string upper_hmac(const std::string& key, const std::string& message) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), d, &n);
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += "0123456789ABCDEF"[d[i] >> 4];
    out += "0123456789ABCDEF"[d[i] & 15];
  }
  return out;
}

// The signed address as the program builds it.
std::string signed_address(const std::string& host, const std::string& id, const std::string& key,
                           const std::string& secret) {
  const std::string path = "param2/1/cn.alibaba.open/offer.get/" + key;
  const std::string sig =
      upper_hmac(secret, path + "_aop_responseFormat" + "offerId" + id + "returnFields" + kFields);
  return "http://" + host + "/openapi/" + path + "?offerId=" + id + "&returnFields=" + kFields +
         "&_aop_responseFormat&_aop_signature=" + sig;
}

std::string msg_of(const std::string& doc) {
  auto a = doc.find("<msg>"), b = doc.find("</msg>");
  return a == std::string::npos || b == std::string::npos ? "" : doc.substr(a + 5, b - a - 5);
}

class GatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.shops = 2;
    o.items = 6;
    o.keys = 3;
    o.failing_keys = 1;
    sim_ = std::make_unique<Simulator>(o);
    ASSERT_TRUE(sim_->start());
    host_ = sim_->server_settings().api_gateway_host;
  }
  std::unique_ptr<Simulator> sim_;
  std::string host_;
};

}  // namespace

TEST_F(GatewayTest, SignedRequestGetsTheItemDocument) {
  const auto& key = sim_->keys()[1];
  for (const auto* item : sim_->items()) {
    Answer a = sim_get(sim_->port(), signed_address(host_, item->id, key.appkey, key.appsecret));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(msg_of(a.body), "");
    EXPECT_EQ(
        a.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp><Responses><Response><Result>", 0),
        0u);
    EXPECT_NE(a.body.find("<subject>" + item->title + "</subject>"), std::string::npos);
    EXPECT_NE(a.body.find("<offerId>" + item->id + "</offerId>"), std::string::npos);
    EXPECT_EQ(
        a.body.find("</toReturn></result></Result></Response></Responses></rsp>"),
        a.body.size() - std::string("</toReturn></result></Result></Response></Responses></rsp>\n").size());
  }
}

TEST_F(GatewayTest, EverythingElseGetsAMessage) {
  const auto& good = sim_->keys()[2];
  const auto& failing = sim_->keys()[0];
  const std::string id = sim_->items()[0]->id;
  std::string ok = signed_address(host_, id, good.appkey, good.appsecret);
  std::string tampered_id = ok;
  tampered_id.replace(tampered_id.find("offerId=") + 8, id.size(), sim_->items()[1]->id);
  std::string lower_sig = ok.substr(0, ok.size() - 40);
  for (char c : ok.substr(ok.size() - 40))
    lower_sig += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const struct {
    const char* what;
    std::string address;
  } cases[] = {
      {"offer id changed after signing", tampered_id},
      {"wrong secret", signed_address(host_, id, good.appkey, "0123456789")},
      {"lower-case signature", lower_sig},
      {"no signature", ok.substr(0, ok.find("&_aop_signature=")) + "&_aop_signature="},
      {"unknown key", signed_address(host_, id, "1111111", good.appsecret)},
      {"key marked failing", signed_address(host_, id, failing.appkey, failing.appsecret)},
      {"unknown item", signed_address(host_, "123", good.appkey, good.appsecret)},
      {"other method", "http://" + host_ + "/openapi/param2/1/cn.alibaba.open/offer.delete/" + good.appkey},
  };
  for (const auto& c : cases) {
    Answer a = sim_get(sim_->port(), c.address);
    EXPECT_NE(msg_of(a.body), "") << c.what;
    EXPECT_EQ(a.body.find("<toReturn>"), std::string::npos) << c.what;
  }
}
