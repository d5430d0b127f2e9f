/*
 * Reads an offer.get answer, held as an XmlDocument, into an OfferSnapshot: title, price, price
 * ranges, SKUs, stock, status, modification time and main images. Repeated elements are reached
 * through the positional paths children_named returns. Counts that are missing or are not integers
 * become -1.
 */
#include "api/offer_snapshot.h"

#include "api/xml_document.h"
#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {

namespace {

// The offer element itself, without the trailing "/".
std::string offer_path() { return std::string(kOfferPath.substr(0, kOfferPath.size() - 1)); }

// -1 marks a count that is empty or not a whole number, so it stays distinct from a real zero.
long long count_or_unknown(const std::string& text) {
  const auto value = read_integer<long long>(text);
  return value ? *value : -1;
}

// The paths of `parent`'s children named `name`, by position, so repeated elements are read
// without removing them.
std::vector<std::string> children_named(const XmlDocument& doc, const std::string& parent,
                                        std::string_view name) {
  std::vector<std::string> names;
  doc.get_child_names(parent, names);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Positions count all children from 1, so for children a, b, a the matches for a are @1 and
    // @3.
    if (names[i] == name) paths.push_back(parent + "/@" + std::to_string(i + 1));
  }
  return paths;
}

SkuSnapshot read_sku(const XmlDocument& doc, const std::string& sku, std::string attributes) {
  SkuSnapshot s;
  s.spec_id = doc.get_text(sku + "/specId");
  s.price = doc.get_text(sku + "/price");
  const std::string can_book = doc.get_text(sku + "/canBookCount");
  s.can_book_count = count_or_unknown(can_book);
  s.attributes = std::move(attributes);
  return s;
}

// Gives a dimension as "fid:value", the form the SKU attributes are joined from.
std::string attribute(const XmlDocument& doc, const std::string& element) {
  return doc.get_text(element + "/fid") + ":" + doc.get_text(element + "/value");
}

}  // namespace

std::string read_offer_price(const XmlDocument& doc) {
  return doc.get_text(std::string(kOfferPath) + "retailPrice/amount");
}

// "2-9" gives "2". When there is no text before a dash, "≥10" gives the text after the sign, "10".
std::string price_range_start(std::string_view range) {
  std::string lower = text_before(range, "-");
  if (lower.empty()) lower = text_after_last(range, "≥");
  return lower;
}

OfferSnapshot read_offer_snapshot(const XmlDocument& doc) {
  const std::string offer = offer_path();
  const auto text = [&](std::string_view tail) { return doc.get_text(offer + "/" + std::string(tail)); };
  OfferSnapshot o;
  o.offer_id = text("offerId");
  o.title = text("subject");
  o.price = read_offer_price(doc);
  o.retail_price = o.price;
  // Each range adds "start:price;", so ranges 2-9 at 1.50 and ≥10 at 1.20 give "2:1.50;10:1.20;".
  for (const auto& range : children_named(doc, offer, "priceRanges")) {
    o.price_ranges.append(price_range_start(doc.get_text(range + "/range")))
        .append(":")
        .append(doc.get_text(range + "/price"))
        .append(";");
  }
  // A SKU of two dimensions is a child of its first dimension's entry; a SKU of one dimension is
  // the entry itself.
  for (const auto& entry : children_named(doc, offer, "skuArray")) {
    const auto children = children_named(doc, entry, "children");
    if (children.empty()) {
      // A one-dimension entry without a specId is not a SKU and is skipped.
      if (!doc.get_text(entry + "/specId").empty())
        o.skus.push_back(read_sku(doc, entry, attribute(doc, entry)));
      continue;
    }
    for (const auto& child : children) {
      // A two-dimension SKU gets both dimensions' attributes, joined with ";".
      o.skus.push_back(read_sku(doc, child, attribute(doc, entry) + ";" + attribute(doc, child)));
    }
  }
  o.amount_on_sale = count_or_unknown(text("amountOnSale"));
  o.offer_status = text("offerStatus");
  o.gmt_modified = text("gmtModified");
  for (const auto& image : children_named(doc, offer, "imageList")) {
    std::string address = doc.get_text(image + "/originalImageURI");
    if (!address.empty()) o.main_images.push_back(std::move(address));
  }
  return o;
}

}  // namespace kestrova
