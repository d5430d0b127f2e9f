/*
 * Builds the JSON text that GET / answers: the endpoints, what images and connections cost (taken
 * from the options), and for each shop its address, layout, counts, lists and first item pages.
 * Every string value goes through json_string, which quotes and escapes it while leaving UTF-8
 * bytes such as Chinese titles as they are.
 */
#include "sim/summary_json.h"

#include <algorithm>
#include <cstdio>

namespace kestrova::sim {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string summary_json(const Catalogue& cat, const Options& options, const std::string& config_endpoint,
                         const std::string& api_gateway_host) {
  // Only the first three items of each shop are listed as sample item pages, so the summary stays
  // short even for large shops.
  const size_t kItemPages = 3;
  std::string j = "{\n  \"config_endpoint\": " + json_string(config_endpoint) +
                  ",\n  \"api_gateway_host\": " + json_string(api_gateway_host) + ",\n  \"serves\": {";
  j += "\"main_images_per_item\": " + std::to_string(options.images_per_item);
  j += ", \"description_images_per_item\": ";
  // A negative desc_images means descriptions keep the catalogue's own images, so the count is
  // reported as a string instead of a number.
  j += options.desc_images >= 0 ? std::to_string(options.desc_images) : std::string("\"catalogue mix\"");
  j += ", \"image_kb\": ";
  // The lower bound is clamped to the upper one: image_min_kb 500 with image_max_kb 200 is
  // reported as [200, 200].
  j += options.image_max_kb > 0 ? "[" + std::to_string(std::min(options.image_min_kb, options.image_max_kb)) +
                                      ", " + std::to_string(options.image_max_kb) + "]"
                                : std::string("\"small\"");
  j += ", \"latency_ms\": " + std::to_string(options.faults.latency_ms) +
       ", \"connect_ms\": " + std::to_string(options.connect_ms) + ", \"keep_alive\": true},\n  \"shops\": [";
  for (size_t s = 0; s < cat.shops.size(); ++s) {
    const CatalogueShop& shop = cat.shops[s];
    j += s ? ",\n    {" : "\n    {";
    j += "\"address\": " + json_string(shop.address) + ", \"layout\": " + json_string(shop.layout) +
         ", \"items\": " + std::to_string(shop.item_ids.size()) +
         ", \"pages\": " + std::to_string(shop.pages) + ",\n     \"lists\": [";
    for (size_t l = 0; l < shop.lists.size(); ++l) {
      j += l ? ", " : "";
      j += "{\"address\": " + json_string(shop.lists[l].address) +
           ", \"items\": " + std::to_string(shop.lists[l].item_ids.size()) + "}";
    }
    j += "],\n     \"item_pages\": [";
    for (size_t i = 0; i < shop.item_ids.size() && i < kItemPages; ++i) {
      const CatalogueItem* item = cat.find(shop.item_ids[i]);
      if (!item) continue;
      j += i ? ", " : "";
      j += "{\"address\": " + json_string(item->item_page) + ", \"id\": " + json_string(item->id) +
           ", \"title\": " + json_string(item->title) + "}";
    }
    j += "]}";
  }
  // With no shops the array closes as "shops": [] and has no newline between the brackets.
  j += cat.shops.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return j;
}

}  // namespace kestrova::sim
