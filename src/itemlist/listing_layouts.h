#pragma once
// The four listing layouts in the order the crawler tries them. The whitespace inside the first
// layout's expressions (line feeds, tabs, eight blanks) and the two blanks before "href" in the
// third are what the marketplace's markup holds.

namespace kestrova {

struct ListingLayout {
  const char* name;
  const char* items;   // item expression: address or id, and title
  const char* prices;  // price expression
};

inline constexpr ListingLayout kListingLayouts[] = {
    {"普通", "<div class=\"image\">\n\t<a href=\"(.*?)\" title=\"(.*?)\" target=\"_blank\">\n\t\t<",
     "\">&yen;</span>\n        \t<em>(.*?)</em>"},
    {"旺铺", "<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
    {"店铺街", "<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?) 元</strong>"},
    {"新天猫", "<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
     "<span class=\"c-price\">(.*?)</span>"},
};

}  // namespace kestrova
