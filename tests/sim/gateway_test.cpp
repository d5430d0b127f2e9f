// The offer.get gateway: signed requests answered with the item's document, anything else with
// an error document whose msg is not empty.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "api/offer_get.h"
#include "api/xml_document.h"
#include "sim/simulator.h"
#include "sim_client.h"

using kestrova::sim::Options;
using kestrova::sim::Simulator;

namespace {

// The returnFields list is sent in the query and also signed, so both copies must match exactly.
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

// HMAC-SHA1 of message under key, written as upper-case hex with the high nibble first: 20 digest
// bytes give 40 characters, and a byte 0x3F gives "3F".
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
  // The signature covers the path followed by each parameter name joined to its value with no
  // separators, in the order _aop_responseFormat, offerId, returnFields. An id of 42, for example,
  // adds "offerId42". In the query, _aop_responseFormat has no value and the signature comes last.
  const std::string path = "param2/1/cn.alibaba.open/offer.get/" + key;
  const std::string sig =
      upper_hmac(secret, path + "_aop_responseFormat" + "offerId" + id + "returnFields" + kFields);
  return "http://" + host + "/openapi/" + path + "?offerId=" + id + "&returnFields=" + kFields +
         "&_aop_responseFormat&_aop_signature=" + sig;
}

// Returns the text between the first <msg> and </msg> (5 is the length of "<msg>"), or empty when
// either tag is missing.
std::string msg_of(const std::string& doc) {
  auto a = doc.find("<msg>"), b = doc.find("</msg>");
  return a == std::string::npos || b == std::string::npos ? "" : doc.substr(a + 5, b - a - 5);
}

// The simulator has 2 shops, 6 items and 3 keys, one of them failing. host_ is the gateway host it
// reports after a successful start.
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
  // The key at index 1 is used here; the next test treats index 0 as the failing key.
  const auto& key = sim_->keys()[1];
  for (const auto* item : sim_->items()) {
    Answer a = sim_get(sim_->port(), signed_address(host_, item->id, key.appkey, key.appsecret));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(msg_of(a.body), "");
    // rfind from position 0 checks that the body starts with this declaration and wrapper.
    EXPECT_EQ(
        a.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp><Responses><Response><Result>", 0),
        0u);
    EXPECT_NE(a.body.find("<subject>" + item->title + "</subject>"), std::string::npos);
    EXPECT_NE(a.body.find("<offerId>" + item->id + "</offerId>"), std::string::npos);
    // The body must end with these closing tags followed by exactly one newline.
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
  // The query's offerId is swapped for another item after signing, so the signature no longer
  // matches the request.
  tampered_id.replace(tampered_id.find("offerId=") + 8, id.size(), sim_->items()[1]->id);
  // The last 40 characters are the hex signature; lowering their case changes nothing else, so the
  // gateway must compare case.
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
  // Every case must give a document with a non-empty msg and no item body; the HTTP status is not
  // checked.
  for (const auto& c : cases) {
    Answer a = sim_get(sim_->port(), c.address);
    EXPECT_NE(msg_of(a.body), "") << c.what;
    EXPECT_EQ(a.body.find("<toReturn>"), std::string::npos) << c.what;
  }
}

// The program's own signing and its XML reader against the gateway: every field the record
// assembly reads comes back as the catalogue holds it.
TEST_F(GatewayTest, ProgramSignsAndReadsWhatTheGatewayAnswers) {
  // The path prefix under which the item's fields sit in the answer.
  const std::string P = "rsp/Responses/Response/Result/result/toReturn/";
  const auto& key = sim_->keys()[2];
  int with_children = 0, without_children = 0;
  for (const auto* item : sim_->items()) {
    const std::string address = kestrova::build_offer_get_address(item->id, key.appkey, key.appsecret, host_);
    Answer a = sim_get(sim_->port(), address);
    kestrova::XmlDocument doc;
    ASSERT_NE(doc.load(a.body, true, true), 0) << item->id;
    // A good answer carries an empty message.
    EXPECT_EQ(doc.get_text("@1/msg"), "");
    EXPECT_EQ(doc.get_text(P + "subject"), item->title);
    EXPECT_EQ(doc.get_text(P + "amount"), item->amount);
    EXPECT_EQ(doc.get_text(P + "productUnitWeight"), item->weight);
    EXPECT_EQ(doc.get_text(P + "unit"), item->unit);
    EXPECT_EQ(doc.get_text(P + "retailPrice/amount"), item->retail_price);
    EXPECT_EQ(doc.get_text(P + "isSkuTradeSupported"), item->sku_trade_supported ? "true" : "false");
    // get_text reads the first of repeated elements, so each pass checks the first
    // productFeatureList and then removes it. The next pass then reads the next one, and the count
    // of zero afterwards shows there were no extra entries.
    for (const auto& f : item->features) {
      EXPECT_EQ(doc.get_text(P + "productFeatureList/fid"), f.fid);
      EXPECT_EQ(doc.get_text(P + "productFeatureList/value"), f.value);
      doc.remove_node(P + "productFeatureList");
    }
    EXPECT_EQ(doc.child_count(P + "productFeatureList"), 0);
    for (const auto& r : item->price_ranges) {
      EXPECT_EQ(doc.get_text(P + "priceRanges/range"), r.range);
      EXPECT_EQ(doc.get_text(P + "priceRanges/price"), r.price);
      doc.remove_node(P + "priceRanges");
    }
    // Each sku is read and removed in the same way, with its children first. A sku with children
    // has no saleCount text of its own, while one without children has its count. The two tallies
    // must both be above zero over all the items.
    for (const auto& s : item->skus) {
      ASSERT_NE(doc.child_count(P + "skuArray"), 0);
      EXPECT_EQ(doc.get_text(P + "skuArray/value"), s.value);
      for (const auto& c : s.children) {
        EXPECT_EQ(doc.get_text(P + "skuArray/children/value"), c.value);
        EXPECT_EQ(doc.get_text(P + "skuArray/children/specId"), c.spec_id);
        EXPECT_EQ(doc.get_text(P + "skuArray/children/saleCount"), std::to_string(c.sale_count));
        doc.remove_node(P + "skuArray/children");
      }
      EXPECT_EQ(doc.get_text(P + "skuArray/saleCount"),
                s.children.empty() ? std::to_string(s.sale_count) : "");
      (s.children.empty() ? without_children : with_children) += 1;
      doc.remove_node(P + "skuArray");
    }
    // Each sku picture is checked by its first child name and its URL, then removed so the next
    // one comes first.
    for (const auto& pic : item->sku_pics) {
      ASSERT_NE(doc.child_count(P + "skuPics/3216"), 0);
      std::vector<std::string> names;
      doc.get_child_names(P + "skuPics/@1", names);
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(names[0], pic.name);
      EXPECT_EQ(doc.get_text(P + "skuPics/@1/@1"), pic.url);
      doc.remove_node(P + "skuPics/3216");
    }
    for (const auto& url : item->image_urls) {
      EXPECT_EQ(doc.get_text(P + "imageList/originalImageURI"), url);
      doc.remove_node(P + "imageList");
    }
    EXPECT_EQ(doc.child_count(P + "imageList"), 0);
    // the description arrives with its markup as entities, read without decoding
    std::string details = doc.get_text(P + "details");
    EXPECT_NE(details.find("&lt;img src=\"http://"), std::string::npos);
    EXPECT_NE(details.find("background=\"http://"), std::string::npos);
  }
  EXPECT_GT(with_children, 0);
  EXPECT_GT(without_children, 0);

  // Signed with a wrong secret, the answer must hold a message and no subject.
  std::string tampered =
      kestrova::build_offer_get_address(sim_->items()[0]->id, key.appkey, "WRONGWRONG", host_);
  kestrova::XmlDocument doc;
  doc.load(sim_get(sim_->port(), tampered).body, true, true);
  EXPECT_NE(doc.get_text("@1/msg"), "");
  EXPECT_EQ(doc.get_text(P + "subject"), "");
}
