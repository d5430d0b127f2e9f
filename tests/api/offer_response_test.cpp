// Reading an offer.get response the way a Generation run does.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/xml_document.h"
#include "test_data.h"

namespace kestrova {
namespace {

// Reads a fixture from the api test data folder in binary mode, so its bytes reach the loader
// unchanged; a missing file yields an empty string.
std::string fixture(const char* name) {
  std::ifstream in(std::string(KESTROVA_TEST_DATA) + "/api/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Path of the offer element inside the gateway's wrapper; every field below is read relative to
// it.
const std::string kItem = "rsp/Responses/Response/Result/result/toReturn";

// Drains a repeated element: read the first one's children, remove it, until none is left.
std::vector<std::string> drain(XmlDocument& doc, const std::string& path,
                               const std::vector<std::string>& fields) {
  std::vector<std::string> rows;
  // get_text and remove_node act on the first element of that name. Each pass reads the first
  // entry and deletes it, so the next pass sees the following one. For example, two
  // productFeatureList entries give two rows and two removals, and the loop stops when child_count
  // reaches 0.
  while (doc.child_count(path) != 0) {
    std::string row;
    // The fields of one entry are joined with '|', with no separator in front of the first.
    for (const std::string& f : fields) row += (row.empty() ? "" : "|") + doc.get_text(path + "/" + f);
    rows.push_back(row);
    EXPECT_EQ(doc.remove_node(path), 1);
  }
  return rows;
}

TEST(OfferResponse, ReadEveryFieldOnce) {
  XmlDocument doc;
  // Status 1 is a successful load.
  ASSERT_EQ(doc.load(fixture("offer_get_response.xml"), true, true), 1);
  // @1 names the root's first child by position; an empty msg marks an answer without a gateway
  // error.
  EXPECT_EQ(doc.get_text("@1/msg"), "");
  EXPECT_EQ(doc.get_text(kItem + "/subject"), "2015夏季新款 纯棉短袖T恤 男士圆领");
  EXPECT_EQ(doc.get_text(kItem + "/retailPrice/amount"), "39.00");
  EXPECT_EQ(doc.get_text(kItem + "/isSkuTradeSupported"), "true");
  EXPECT_EQ(doc.get_text(kItem + "/skuPics/3216/白色"), "http://img.example/sku-white.jpg");
  // The same picture is reached by position: @1/@1 is the first child of skuPics' first child.
  EXPECT_EQ(doc.get_text(kItem + "/skuPics/@1/@1"), "http://img.example/sku-white.jpg");
  EXPECT_EQ(doc.get_text(kItem + "/skuPics/@1/@2"), "http://img.example/sku-black.jpg");
  EXPECT_TRUE(doc.get_text(kItem + "/details").starts_with("<p style=\"text-align:center\">纯棉面料"));

  EXPECT_EQ(drain(doc, kItem + "/productFeatureList", {"fid", "value"}),
            (std::vector<std::string>{"287|棉", "346|圆领"}));
  EXPECT_EQ(drain(doc, kItem + "/priceRanges", {"range", "price"}),
            (std::vector<std::string>{"2-9|18.50", "10-99|16.80", "100|15.00"}));
  std::vector<std::string> skus;
  // Each colour entry is read (its value), its sizes are drained, and then the entry itself is
  // removed so the next pass sees the next colour.
  while (doc.child_count(kItem + "/skuArray") != 0) {
    skus.push_back(doc.get_text(kItem + "/skuArray/value"));
    for (const std::string& c :
         drain(doc, kItem + "/skuArray/children", {"value", "specId", "canBookCount"})) {
      skus.push_back("  " + c);
    }
    doc.remove_node(kItem + "/skuArray");
  }
  EXPECT_EQ(skus, (std::vector<std::string>{"白色", "  L|a1l|100", "  XL|a1xl|80", "黑色", "  L|a2l|60"}));
  EXPECT_EQ(drain(doc, kItem + "/imageList", {"originalImageURI"}),
            (std::vector<std::string>{"http://img.example/1.jpg", "http://img.example/2.jpg",
                                      "http://img.example/3.jpg"}));
  // Everything read is gone; the rest of the item is still there.
  EXPECT_EQ(doc.child_count(kItem), 14);
}

TEST(OfferResponse, GatewayErrorAndEmptyAnswer) {
  XmlDocument doc;
  ASSERT_EQ(doc.load(fixture("offer_get_error.xml"), true, true), 1);
  EXPECT_EQ(doc.get_text("@1/msg"), "签名无效 (signature mismatch)");
  // Loading an empty text still returns 1 and replaces the earlier tree, so the error message is
  // gone.
  EXPECT_EQ(doc.load("", true, true), 1);  // a fetch that returned nothing
  EXPECT_EQ(doc.get_text("@1/msg"), "");
  EXPECT_EQ(doc.child_count(kItem + "/imageList"), 0);
}

}  // namespace
}  // namespace kestrova
