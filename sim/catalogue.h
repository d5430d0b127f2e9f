#pragma once
// The seeded catalogue behind every page, document and summary the simulator serves.
#include <map>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace kestrova::sim {

// Cents as the marketplace writes a price: "12.50".
std::string money(int cents);

// Host names (with ":PORT") of the simulator's services.
struct Hosts {
  int port = 0;
  std::string scheme = "http://";  // "https://" when the simulator serves TLS
  std::string loopback;            // "127.0.0.1:PORT": configuration endpoint, gateway, summary
  std::string detail;              // item pages, refused by shop mode
  std::string tmall_detail;
  std::string taobao_detail;
  std::string images;         // ordinary image server
  std::string taobao_images;  // image space whose addresses contain "taobao"
  std::string shop(int number) const;
};
Hosts hosts_for_port(int port, bool tls = false);

struct Catalogue {
  Hosts hosts;
  std::vector<CatalogueShop> shops;
  std::vector<CatalogueItem> items;  // shop by shop, in listing order
  std::map<std::string, size_t> by_id;
  std::vector<KeyPairText> keys;
  std::map<std::string, size_t> list_index;  // list_key(...) -> index in its shop's lists

  const CatalogueItem* find(const std::string& id) const;
  const CatalogueShop* shop(int number) const;
  // kind: "catId", "scid", "offerlist" or "keywords" (value: the UTF-8 word)
  const CatalogueList* list(int shop, const std::string& kind, const std::string& value) const;
};

std::string list_key(int shop, const std::string& kind, const std::string& value);

extern const char* const kLayouts[4];  // "普通", "旺铺", "店铺街", "新天猫"

Catalogue build_catalogue(const Options& options, int port);

}  // namespace kestrova::sim
