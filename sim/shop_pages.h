#pragma once
// HTML of the shop side (UTF-8 here; the server sends it as GBK): listing pages in the four
// layouts with the first-page markers and the pager marker, item pages, a shop's home page.
#include <string>
#include <vector>

#include "sim/catalogue.h"

namespace kestrova::sim {

struct ListingView {
  const CatalogueShop* shop = nullptr;
  const Hosts* hosts = nullptr;
  bool list_mode = false;  // a category / search listing rather than the shop's
  std::string heading;
  std::vector<const CatalogueItem*> items;  // the whole listing
  int page = 1;
  int per_page = 20;
  std::string page_address;  // pager links: this + "pageNum=N"
};

int page_count(size_t items, int per_page);
std::string listing_page(const ListingView& view);
std::string item_page(const CatalogueItem& item, const CatalogueShop* shop);
std::string shop_home_page(const CatalogueShop& shop, const Hosts& hosts);
std::string not_found_page();
std::string html_escape(const std::string& text);

}  // namespace kestrova::sim
