#pragma once
// The four listing layouts in the order the crawler tries them. The whitespace inside the first
// layout's expressions (line feeds, tabs, eight blanks) and the two blanks before "href" in the
// third are what the marketplace's markup holds.

namespace kestrova {

// What the link group of a layout's item expression holds.
enum class ListingLink {
  OfferAddress,       // the item page address; the id is what stands between "offer/" and ".html"
  Id,                 // the item id itself
  IdBeforeAmpersand,  // the id followed by "&" and more query text
};

struct ListingLayout {
  const char* name;
  const char* items;   // item expression
  const char* prices;  // price expression
  ListingLink link;
  int link_group;   // capture group of `items` holding the link
  int title_group;  // capture group of `items` holding the item's title
  int price_group;  // capture group of `prices` holding the price
};

inline constexpr ListingLayout kListingLayouts[] = {
    {.name = "普通",
     .items = "<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" target=\"_blank\">\n\t\t<",
     .prices = "\">&yen;</span>\n        \t<em>(.*?)</em>",
     .link = ListingLink::OfferAddress,
     .link_group = 1,
     .title_group = 2,
     .price_group = 1},
    {.name = "旺铺",
     .items = "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     .prices = "<span class=\"c-price\">(.*?)</span>",
     .link = ListingLink::Id,
     .link_group = 1,
     .title_group = 2,
     .price_group = 1},
    {.name = "店铺街",
     .items = "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">",
     .prices = "<strong>(.*?) 元</strong>",
     .link = ListingLink::Id,
     .link_group = 2,
     .title_group = 1,
     .price_group = 1},
    {.name = "新天猫",
     .items = "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     .prices = "<span class=\"c-price\">(.*?)</span>",
     .link = ListingLink::IdBeforeAmpersand,
     .link_group = 1,
     .title_group = 2,
     .price_group = 1},
};

}  // namespace kestrova
