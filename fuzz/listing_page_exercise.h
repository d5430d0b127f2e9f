#pragma once
// What must hold for any bytes served as a listing page: the scan ends (the regex wrapper gives up
// on runaway matching) with rows that each carry an id, built as their layout says. Shared by the
// libFuzzer target and by the test that replays the saved corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "itemlist/crawler.h"
#include "text/codepage.h"

namespace kestrova::fuzz {

// Returns "" when every check holds, else a description of the first broken one.
inline std::string exercise_listing_page(const uint8_t* data, size_t size) {
  static const ListingScanner scanner("item.localhost");
  const std::string text = page_text_from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view cut = cut_at_pager(text);
  if (text.compare(0, cut.size(), cut) != 0) return "the cut is not the front of the page";
  if (!cut.empty() && text.compare(cut.size(), 9, "分页器") != 0) return "the cut does not end at the pager";
  const ListingPage page = scanner.scan(cut);
  if (page.layout != "普通" && page.layout != "旺铺" && page.layout != "店铺街" && page.layout != "新天猫")
    return "unknown layout " + page.layout;
  if (page.rows.size() > cut.size() / 20 + 1) return "more rows than the text can hold";
  const std::string item_page = "http://item.localhost/item.htm?id=";
  for (const ItemRow& r : page.rows) {
    if (r.id.empty()) return "a row without id";
    if (page.layout == "普通") {
      if (r.address.find("offer/" + r.id + ".html") == std::string::npos)
        return "id not taken from the address";
    } else if (r.address != item_page + r.id) {
      return "address not built from the id";
    }
    if (page.layout == "新天猫" && r.id.find('&') != std::string::npos) return "a new-Tmall id kept its '&'";
  }
  return "";
}

}  // namespace kestrova::fuzz
