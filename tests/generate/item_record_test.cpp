/*
 * Checks how an offer response becomes an item record: title clean-up, the plain fields of the
 * BusinessAssistant kind, the composite price-range, feature, SKU and SKU-picture texts built from
 * repeated nodes, and the TaobaoAssistant kind's SKU properties. offer wraps fields in the
 * response path the reader expects and load parses the result, so each test reads one document
 * built in place.
 */
#include "generate/item_record.h"

#include <gtest/gtest.h>

#include "api/xml_document.h"

namespace kestrova {
namespace {

std::string offer(const std::string& fields) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsp><Responses><Response><Result><result><toReturn>" +
         fields + "</toReturn></result></Result></Response></Responses></rsp>";
}

// A zero from load means the document did not parse; the check fails the test but the document is
// still returned.
XmlDocument load(const std::string& xml) {
  XmlDocument doc;
  EXPECT_NE(doc.load(xml), 0);
  return doc;
}

// The cases show "&amp;" and each of * ? | < > becoming one blank, a bare lowercase "amp;"
// dropped, "&apos;" becoming an apostrophe, and the uppercase "&AMP;" left untouched.
TEST(TitleCleanUp, EntitiesAndMarkupCharacters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"A&amp;B", "A B"},   {"a*b?c", "a b c"},       {"&apos;x&apos;", "'x'"},
      {"x|y<z>", "x y z "}, {" amp;keep ", " keep "}, {"&AMP;", "&AMP;"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_title(c.in), c.out) << c.in;
}

TEST(ItemRecord, BusinessAssistantFieldsAndCompositeTexts) {
  XmlDocument doc = load(
      offer("<subject>A&amp;amp;B</subject><amount>100</amount><productUnitWeight>0.5</productUnitWeight>"
            "<productFeatureList><fid>287</fid><value>棉</value></productFeatureList>"
            "<productFeatureList><fid>9</fid><value>\"x\"</value></productFeatureList>"
            "<priceRanges><range>2-9</range><price>10.50</price></priceRanges>"
            "<priceRanges><range>≥10</range><price>9.80</price></priceRanges>"
            "<priceRanges><range>5</range><price>9</price></priceRanges>"
            "<priceRanges><range>-3</range><price>8</price></priceRanges>"
            "<unit>件</unit><retailPrice><amount>12.00</amount></retailPrice>"
            "<skuArray><fid>3216</fid><value>红色</value>"
            "<children><fid>450</fid><value>S</value><specId>s1</specId><price>10.5</price><retailPrice/>"
            "<canBookCount>5</canBookCount><saleCount>1</saleCount></children>"
            "<children><fid>450</fid><value>M</value><specId>s2</specId><retailPrice>13</retailPrice>"
            "<canBookCount>6</canBookCount><saleCount>0</saleCount></children></skuArray>"
            "<skuArray><fid>3216</fid><value>蓝色</value><specId>s3</specId><price>11</"
            "price><retailPrice>12</retailPrice>"
            "<canBookCount>3</canBookCount><saleCount>2</saleCount></skuArray>"
            "<skuPics><3216><红色>http://img/r.jpg</红色></3216><3216><蓝色>http://img/b.jpg</蓝色></3216></"
            "skuPics>"
            "<amountOnSale>90</amountOnSale><postCategryId>1031</postCategryId><sendGoodsId>7</sendGoodsId>"
            "<freightTemplateId>8</freightTemplateId><termOfferProcess>30</termOfferProcess>"
            "<isSkuTradeSupported>true</isSkuTradeSupported>"));
  // The XML unescapes "A&amp;amp;B" once to "A&amp;B", which clean_title turns into "A B";
  // offer_id is "0" though the document has no such node.
  ItemRecord r = read_basic_fields(doc, OutputKind::BusinessAssistant, "555");
  EXPECT_EQ(r.id, "555");
  EXPECT_EQ(r.offer_id, "0");
  EXPECT_EQ(r.subject, "A B");
  EXPECT_EQ(r.amount, "100");
  EXPECT_EQ(r.product_unit_weight, "0.5");
  // Each range becomes "start,,price;": "2-9" keeps 2 and "≥10" keeps 10, while the lone "5" and
  // the leading-dash "-3" give an empty start.
  EXPECT_EQ(r.price_ranges, "2,,10.50;10,,9.80;,,9;,,8;");
  // Features come in document order, key and value wrapped in doubled quotes while the value's own
  // quotes are not doubled; then 4341 carries the price ranges, 1459 the unit and 8021 the retail
  // amount.
  EXPECT_EQ(r.product_feature_list,
            "{\"\"287\"\":\"\"棉\"\",\"\"9\"\":\"\"\"x\"\"\",\"\"4341\"\":\"\"2,,10.50;10,,9.80;,,9;,,8;\"\","
            "\"\"1459\"\":\"\"件\"\",\"\"8021\"\":\"\"12.00\"\"}");
  // Each child of a first-level SKU becomes its own entry holding both attributes; a missing price
  // or an empty retailPrice gives 0.0000, canBookCount is written as amountOnSale, and every
  // entry, the last too, ends with a comma.
  EXPECT_EQ(
      r.sku_array,
      "[{\"\"specAttributes\"\":{\"\"3216\"\":\"\"红色\"\",\"\"450\"\":\"\"S\"\"},\"\"specId\"\":\"\"s1\"\","
      "\"\"price\"\":10.5,\"\"retailPrice\"\":0.0000,\"\"amountOnSale\"\":5,\"\"saleCount\"\":1},"
      "{\"\"specAttributes\"\":{\"\"3216\"\":\"\"红色\"\",\"\"450\"\":\"\"M\"\"},\"\"specId\"\":\"\"s2\"\","
      "\"\"price\"\":0.0000,\"\"retailPrice\"\":13,\"\"amountOnSale\"\":6,\"\"saleCount\"\":0},"
      "{\"\"specAttributes\"\":{\"\"3216\"\":\"\"蓝色\"\"},\"\"specId\"\":\"\"s3\"\","
      "\"\"price\"\":11,\"\"retailPrice\"\":12,\"\"amountOnSale\"\":3,\"\"saleCount\"\":2},]");
  EXPECT_EQ(
      r.sku_pics,
      "{\"\"3216\"\":[{\"\"红色\"\":\"\"http://img/r.jpg\"\"},{\"\"蓝色\"\":\"\"http://img/b.jpg\"\"},]}");
  EXPECT_EQ(r.amount_on_sale, "90");
  EXPECT_EQ(r.post_categry_id, "1031");
  EXPECT_EQ(r.send_goods_id, "7");
  EXPECT_EQ(r.freight_template_id, "8");
  EXPECT_EQ(r.term_offer_process, "30");
  // Only the lowercase "true" gives "1"; "True" in the next test gives "0".
  EXPECT_EQ(r.is_sku_trade_supported, "1");
  // The lists are used up.
  EXPECT_EQ(doc.child_count(std::string(kOfferPath) + "skuArray"), 0);
  EXPECT_EQ(doc.child_count(std::string(kOfferPath) + "priceRanges"), 0);
}

TEST(ItemRecord, MissingFieldsGiveEmptyTextsAndEmptyLists) {
  XmlDocument doc = load(offer("<subject>x</subject><isSkuTradeSupported>True</isSkuTradeSupported>"));
  ItemRecord r = read_basic_fields(doc, OutputKind::BusinessAssistant, "1");
  // The three keys that follow the features are written even with nothing to carry.
  EXPECT_EQ(r.product_feature_list, "{\"\"4341\"\":\"\"\"\",\"\"1459\"\":\"\"\"\",\"\"8021\"\":\"\"\"\"}");
  EXPECT_EQ(r.price_ranges, "");
  EXPECT_EQ(r.sku_array, "[]");
  EXPECT_EQ(r.sku_pics, "{\"\"3216\"\":[]}");
  EXPECT_EQ(r.is_sku_trade_supported, "0");
}

TEST(ItemRecord, TaobaoKindFromOfferGetHasEmptySkuPropsAndRetailPrice) {
  XmlDocument doc =
      load(offer("<subject>T</subject><amount>3</amount><retailPrice><amount>9.9</amount></retailPrice>"
                 "<skuArray><fid>1</fid></skuArray>"));
  ItemRecord r = read_basic_fields(doc, OutputKind::TaobaoAssistant, "9");
  // For this kind the offer response yields no SKU properties beyond the lone ";", the price comes
  // from retailPrice's amount, and skuArray is not read.
  EXPECT_EQ(r.sku_props, ";");
  EXPECT_EQ(r.price, "9.9");
  EXPECT_EQ(r.sku_array, "");
  // The item_get_response form lists its SKUs in document order, trimmed.
  XmlDocument taobao = load(
      "<item_get_response><item><skus><sku><price>1</price><quantity>2</quantity><outer_id>a</outer_id>"
      "<properties>p:1</properties></sku><sku><price>3</price><quantity>4</quantity><outer_id/><properties/"
      "></sku>"
      "</skus></item></item_get_response>");
  // Each SKU becomes price:quantity:outer_id:properties and a ";", empty nodes leave empty fields,
  // and one more ";" closes the list.
  EXPECT_EQ(read_taobao_sku_props(taobao), "1:2:a:p:1;3:4::;;");
}

TEST(ItemRecord, ErrorResponseHasNoTitle) {
  XmlDocument doc = load("<rsp><msg>bad key</msg></rsp>");
  // Without the offer path both kinds yield an empty subject, which is how an error response
  // shows.
  EXPECT_EQ(read_basic_fields(doc, OutputKind::BusinessAssistant, "1").subject, "");
  EXPECT_EQ(read_basic_fields(doc, OutputKind::TaobaoAssistant, "1").subject, "");
}

}  // namespace
}  // namespace kestrova
