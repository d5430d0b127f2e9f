#pragma once
// The values of one item read from its offer.get response, before they become a data-file row.
#include <string>
#include <string_view>

#include "api/offer_snapshot.h"
#include "base/run_options.h"

namespace kestrova {

class XmlDocument;

struct ItemRecord {
  std::string id;
  std::string offer_id;  // always "0"
  std::string subject;
  std::string amount;
  std::string product_unit_weight;
  std::string product_feature_list;    // kind 4
  std::string price_ranges;            // kind 4
  std::string sku_array;               // kind 4
  std::string sku_pics;                // kind 4
  std::string amount_on_sale;          // kind 4
  std::string post_categry_id;         // kind 4
  std::string send_goods_id;           // kind 4
  std::string freight_template_id;     // kind 4
  std::string term_offer_process;      // kind 4
  std::string is_sku_trade_supported;  // kind 4, "1" or "0"
  std::string sku_props;               // kind 5
  std::string price;                   // kind 5
  std::string details;
  std::string picture;
};

// "&amp;" to a blank, "amp;" dropped, "&apos;" to "'", and * | < > ? to blanks.
std::string clean_title(std::string_view subject);

// Reads the basic fields for the output kind (4 or 5), consuming the lists it reads from `doc`.
// Description and picture text are filled in later by the worker.
ItemRecord read_basic_fields(XmlDocument& doc, OutputKind output_kind, std::string_view id);

// Composite texts, each consuming its list from `doc`.
std::string read_price_ranges(XmlDocument& doc);
// The feature text reads the price ranges too and hands them out through `price_ranges`.
std::string read_feature_text(XmlDocument& doc, std::string* price_ranges = nullptr);
std::string read_sku_array(XmlDocument& doc);
std::string read_sku_pics(XmlDocument& doc);
std::string read_taobao_sku_props(XmlDocument& doc);

// The fields only one kind's columns use; the package format of the kind names its reader.
void read_business_fields(XmlDocument& doc, ItemRecord& record);
void read_taobao_fields(XmlDocument& doc, ItemRecord& record);

}  // namespace kestrova
