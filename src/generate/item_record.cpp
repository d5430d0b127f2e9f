/*
 * Turns an offer.get response in an XmlDocument into an ItemRecord. read_basic_fields reads the
 * shared fields, then hands the document to the reader that the kind's package format names. Most
 * list readers are destructive: each round reads through the same path and then removes that node,
 * until the list has no children. A second read of a list therefore gives an empty text.
 */
#include "generate/item_record.h"

#include <vector>

#include "api/xml_document.h"
#include "generate/description_cleanup.h"
#include "generate/package_format.h"
#include "text/slicing.h"

namespace kestrova {

namespace {

std::string path(std::string_view tail) {
  std::string p(kOfferPath);
  p.append(tail);
  return p;
}

std::string text_at(const XmlDocument& doc, std::string_view tail) { return doc.get_text(path(tail)); }

// An empty price becomes "0.0000", so a SKU object never has nothing after "price": or
// "retailPrice":.
std::string or_zero_price(std::string value) { return value.empty() ? std::string("0.0000") : value; }

// Each list is read until it is used up; a document that refused to give up a node would loop
// for ever, so a failed removal ends the list.
bool consume(XmlDocument& doc, std::string_view tail) { return doc.remove_node(path(tail)) != 0; }

}  // namespace

// Order matters: "&amp;" becomes a blank before the bare "amp;" is dropped, so "A&amp;B" gives "A
// B"; swapped, it would give "A&B".
std::string clean_title(std::string_view subject) {
  std::string title(subject);
  replace_all(title, "&amp;", " ");
  replace_all(title, "amp;", "");
  replace_all(title, "&apos;", "'");
  for (std::string_view c : {"*", "|", "<", ">", "?"}) replace_all(title, c, " ");
  return title;
}

// Each range gives start,,price; with the start passed through price_range_start, as in
// "s1,,p1;s2,,p2;". No ranges give an empty text.
std::string read_price_ranges(XmlDocument& doc) {
  std::string r;
  while (doc.child_count(path("priceRanges")) != 0) {
    r.append(price_range_start(text_at(doc, "priceRanges/range")))
        .append(",,")
        .append(text_at(doc, "priceRanges/price"))
        .append(";");
    if (!consume(doc, "priceRanges")) break;
  }
  return r;
}

// Double quotes are written twice. The three fixed keys are written even when their values are
// empty. The ranges are consumed here, so read_business_fields takes them through the pointer
// rather than calling read_price_ranges again.
std::string read_feature_text(XmlDocument& doc, std::string* price_ranges) {
  std::string f;
  while (doc.child_count(path("productFeatureList")) != 0) {
    f.append("\"\"").append(text_at(doc, "productFeatureList/fid")).append("\"\":\"\"");
    f.append(text_at(doc, "productFeatureList/value")).append("\"\",");
    if (!consume(doc, "productFeatureList")) break;
  }
  std::string ranges = read_price_ranges(doc);
  if (price_ranges) *price_ranges = ranges;
  f.append("\"\"4341\"\":\"\"").append(ranges).append("\"\",");
  f.append("\"\"1459\"\":\"\"").append(text_at(doc, "unit")).append("\"\",");
  f.append("\"\"8021\"\":\"\"").append(text_at(doc, "retailPrice/amount")).append("\"\"");
  return "{" + f + "}";
}

// An entry with children gives one object per child, carrying the entry's attribute and the
// child's. An entry with its own saleCount gives one object with just its own attribute. Each
// object is followed by a comma, the last one too.
std::string read_sku_array(XmlDocument& doc) {
  std::string s;
  while (doc.child_count(path("skuArray")) != 0) {
    while (doc.child_count(path("skuArray/children")) != 0) {
      s.append("{\"\"specAttributes\"\":{\"\"").append(text_at(doc, "skuArray/fid")).append("\"\":\"\"");
      s.append(text_at(doc, "skuArray/value")).append("\"\",\"\"");
      s.append(text_at(doc, "skuArray/children/fid")).append("\"\":\"\"");
      s.append(text_at(doc, "skuArray/children/value")).append("\"\"},\"\"specId\"\":\"\"");
      s.append(text_at(doc, "skuArray/children/specId")).append("\"\",\"\"price\"\":");
      s.append(or_zero_price(text_at(doc, "skuArray/children/price"))).append(",\"\"retailPrice\"\":");
      s.append(or_zero_price(text_at(doc, "skuArray/children/retailPrice"))).append(",\"\"amountOnSale\"\":");
      s.append(text_at(doc, "skuArray/children/canBookCount")).append(",\"\"saleCount\"\":");
      s.append(text_at(doc, "skuArray/children/saleCount")).append("},");
      if (!consume(doc, "skuArray/children")) break;
    }
    // Consuming saleCount empties it, so this normally emits one object; a failed removal also
    // ends the loop.
    while (!text_at(doc, "skuArray/saleCount").empty()) {
      s.append("{\"\"specAttributes\"\":{\"\"").append(text_at(doc, "skuArray/fid")).append("\"\":\"\"");
      s.append(text_at(doc, "skuArray/value")).append("\"\"},\"\"specId\"\":\"\"");
      s.append(text_at(doc, "skuArray/specId")).append("\"\",\"\"price\"\":");
      s.append(or_zero_price(text_at(doc, "skuArray/price"))).append(",\"\"retailPrice\"\":");
      s.append(or_zero_price(text_at(doc, "skuArray/retailPrice"))).append(",\"\"amountOnSale\"\":");
      s.append(text_at(doc, "skuArray/canBookCount")).append(",\"\"saleCount\"\":");
      s.append(text_at(doc, "skuArray/saleCount")).append("},");
      if (!consume(doc, "skuArray/saleCount")) break;
    }
    if (!consume(doc, "skuArray")) break;
  }
  return "[" + s + "]";
}

// The key is the first child name under skuPics/@1 and the value is the text at skuPics/@1/@1. The
// pairs are wrapped as the array of the fixed key "3216".
std::string read_sku_pics(XmlDocument& doc) {
  std::string q;
  while (doc.child_count(path("skuPics/3216")) != 0) {
    std::vector<std::string> names;
    doc.get_child_names(path("skuPics/@1"), names);
    // A first child without children of its own gives an empty key.
    std::string key = names.empty() ? std::string() : names.front();
    q.append("{\"\"").append(key).append("\"\":\"\"").append(text_at(doc, "skuPics/@1/@1")).append("\"\"},");
    if (!consume(doc, "skuPics/3216")) break;
  }
  return "{\"\"3216\"\":[" + q + "]}";
}

// Goes from the last sku to the first, prepending each entry and trimming, so the entries end in
// document order. Two skus give "p1:q1:o1:r1;p2:q2:o2:r2;;" and none gives ";". Nothing is removed
// from the document.
std::string read_taobao_sku_props(XmlDocument& doc) {
  const std::string base = "item_get_response/item/skus/@";
  int count = doc.child_count("item_get_response/item/skus");
  std::string k;
  for (int i = count; i >= 1; --i) {
    std::string sku = base + std::to_string(i);
    std::string entry = doc.get_text(sku + "/price") + ":" + doc.get_text(sku + "/quantity") + ":" +
                        doc.get_text(sku + "/outer_id") + ":" + doc.get_text(sku + "/properties") + ";";
    k = trim_blanks(entry + k);
  }
  return k + ";";
}

void read_business_fields(XmlDocument& doc, ItemRecord& r) {
  r.product_feature_list = read_feature_text(doc, &r.price_ranges);
  r.sku_array = read_sku_array(doc);
  r.sku_pics = read_sku_pics(doc);
  r.amount_on_sale = text_at(doc, "amountOnSale");
  r.post_categry_id = text_at(doc, "postCategryId");
  r.send_goods_id = text_at(doc, "sendGoodsId");
  r.freight_template_id = text_at(doc, "freightTemplateId");
  r.term_offer_process = text_at(doc, "termOfferProcess");
  // Only the exact text "true" gives "1"; anything else, empty included, gives "0".
  r.is_sku_trade_supported = text_at(doc, "isSkuTradeSupported") == "true" ? "1" : "0";
}

void read_taobao_fields(XmlDocument& doc, ItemRecord& r) {
  r.sku_props = read_taobao_sku_props(doc);
  r.price = read_offer_price(doc);
}

// Any kind that package_format does not know gets the Taobao reader.
ItemRecord read_basic_fields(XmlDocument& doc, OutputKind output_kind, std::string_view id) {
  ItemRecord r;
  r.id = std::string(id);
  r.offer_id = "0";
  r.subject = clean_title(text_at(doc, "subject"));
  r.amount = text_at(doc, "amount");
  r.product_unit_weight = text_at(doc, "productUnitWeight");
  package_format(output_kind).read_fields(doc, r);
  return r;
}

}  // namespace kestrova
