/*
 * Builds the gateway's XML answers as plain strings. offer_document walks one CatalogueItem into a
 * fixed rsp/Responses/Response/Result/result/toReturn tree, and element() wraps each text field
 * with full escaping. SKUs go through sku_fields, so only SKUs that hold their own stock carry
 * price and count fields. The description goes through the escape that leaves quotes alone, and
 * error_document wraps a code and a message under error_response. No state is kept between calls.
 */
#include "sim/offer_document.h"

namespace kestrova::sim {
namespace {

// Every text value passes through xml_escape with quotes escaped, but the name is inserted raw, so
// callers must pass a valid element name.
std::string element(const std::string& name, const std::string& text) {
  return "<" + name + ">" + xml_escape(text) + "</" + name + ">";
}

// The gateway sends description markup as entities but keeps attribute quotes as they are, which
// is what the description clean-up and its link and background passes expect.
std::string details_element(const std::string& html) {
  return "<details>" + xml_escape(html, false) + "</details>";
}

// When own is false, as for a parent SKU with children, only fid and value are written; the spec,
// the prices and the stock counts belong to leaf SKUs.
std::string sku_fields(const CatalogueSku& s, bool own) {
  std::string x = element("fid", s.fid) + element("value", s.value);
  if (own) {
    x += element("specId", s.spec_id) + element("price", s.price) + element("retailPrice", s.retail_price) +
         element("canBookCount", std::to_string(s.can_book)) +
         element("saleCount", std::to_string(s.sale_count));
  }
  return x;
}

}  // namespace

// Only &, <, > and, when asked, " are replaced; all other bytes are copied one at a time, so
// multi-byte UTF-8 passes through unchanged. For example a<"b" becomes a&lt;&quot;b&quot;, or
// a&lt;"b" with escape_quotes false. Apostrophes are never replaced.
std::string xml_escape(const std::string& text, bool escape_quotes) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += escape_quotes ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string offer_document(const CatalogueItem& item) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp><Responses><Response><Result>";
  x += element("success", "true");
  x += "<result>" + element("total", "1") + "<toReturn>";
  x += element("offerId", item.id) + element("isPrivate", "false") + element("detailsUrl", item.item_page);
  x += element("type", "SALE") + element("tradeType", "1") + element("postCategryId", item.post_category_id);
  // substr stops at the end of a shorter id, so the id "12345" gives memberId "b2b-12345".
  x += element("offerStatus", item.offer_status) + element("memberId", "b2b-" + item.id.substr(0, 10));
  x += element("subject", item.title);
  x += details_element(item.details);
  x += element("qualityLevel", "3");
  for (const auto& url : item.image_urls) {
    x += "<imageList>" + element("originalImageURI", url) + element("summImageURI", url) + "</imageList>";
  }
  for (const auto& f : item.features)
    x += "<productFeatureList>" + element("fid", f.fid) + element("value", f.value) + "</productFeatureList>";
  x += element("isOfferSupportOnlineTrade", "true") + element("tradingType", "1") +
       element("isSupportMix", "true");
  x += element("unit", item.unit) + element("priceUnit", "元");
  x += element("amount", item.amount) + element("amountOnSale", item.amount_on_sale) +
       element("saledCount", "0");
  x += "<retailPrice>" + element("amount", item.retail_price) + element("currency", "CNY") + "</retailPrice>";
  x += "<unitPrice>" + element("amount", item.price) + element("currency", "CNY") + "</unitPrice>";
  for (const auto& r : item.price_ranges)
    x += "<priceRanges>" + element("range", r.range) + element("price", r.price) + "</priceRanges>";
  x += element("termOfferProcess", item.term_offer_process);
  x += element("freightTemplateId", item.freight_template_id) + element("sendGoodsId", item.send_goods_id);
  x += element("productUnitWeight", item.weight) + element("freightType", "T");
  // isSkuOffer follows the SKU list alone, while isSkuTradeSupported comes from the item's own
  // flag, so the two can disagree.
  x += element("isSkuOffer", item.skus.empty() ? "false" : "true");
  x += element("isSkuTradeSupported", item.sku_trade_supported ? "true" : "false");
  for (const auto& s : item.skus) {
    x += "<skuArray>";
    // A top-level SKU without children is a leaf and gets full fields; with children it gets only
    // fid and value, and each child is written in full.
    x += sku_fields(s, s.children.empty());
    for (const auto& c : s.children) x += "<children>" + sku_fields(c, true) + "</children>";
    x += "</skuArray>";
  }
  x += element("gmtCreate", "20240301120000000+0800") + element("gmtModified", item.gmt_modified);
  x += element("gmtLastRepost", "20240512093000000+0800") + element("gmtApproved", "20240301121500000+0800");
  x += element("gmtExpire", "20250301120000000+0800");
  if (!item.sku_pics.empty()) {
    // one "3216" element per colour, holding one element named after the colour
    x += "<skuPics>";
    // p.name becomes an element name as it stands, unescaped, so the document parses only when
    // each colour name is a valid XML name.
    for (const auto& p : item.sku_pics) x += "<3216>" + element(p.name, p.url) + "</3216>";
    x += "</skuPics>";
  }
  x += "</toReturn></result></Result></Response></Responses></rsp>\n";
  return x;
}

// Unlike offer_document, there is no rsp wrapper, so a reader tells the two answers apart by their
// root element.
std::string error_document(const std::string& code, const std::string& message) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<error_response>" + element("code", code) +
         element("msg", message) + "</error_response>\n";
}

}  // namespace kestrova::sim
