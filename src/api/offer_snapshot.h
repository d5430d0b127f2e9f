#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class XmlDocument;

// Where every item field sits in an offer.get answer.
inline constexpr std::string_view kOfferPath = "rsp/Responses/Response/Result/result/toReturn/";

// One SKU as the marketplace gave it.
struct SkuSnapshot {
  std::string spec_id;
  std::string price;              // as the answer gives it; empty: none given
  long long can_book_count = -1;  // -1: not given
  std::string attributes;         // "颜色:红;尺码:L", for people reading a report
};

// The values of one offer.get answer that a later check compares: what the marketplace said.
struct OfferSnapshot {
  std::string offer_id;
  std::string title;
  std::string price;         // the item price as the Taobao Assistant file's price column holds it
  std::string price_ranges;  // "startQuantity:price;" per range, in the answer's order
  std::string retail_price;
  std::vector<SkuSnapshot> skus;  // in the answer's order
  long long amount_on_sale = -1;  // -1: not given
  std::string offer_status;       // "published" while the offer is on sale
  std::string gmt_modified;
  std::vector<std::string> main_images;  // addresses, in order
};

// Reads the snapshot from a loaded offer.get answer; leaves the document as it was.
OfferSnapshot read_offer_snapshot(const XmlDocument& doc);

// The item price the Taobao Assistant file carries: the retail price's amount.
std::string read_offer_price(const XmlDocument& doc);

// The quantity a price range starts at: "2-9" gives "2", "≥100" gives "100".
std::string price_range_start(std::string_view range);

}  // namespace kestrova
