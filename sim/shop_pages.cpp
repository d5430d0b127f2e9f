/*
 * Renders the shop side's HTML as UTF-8 strings, which the server converts before sending.
 * listing_page takes a ListingView, derives the page count with page_count, and writes the count
 * markers in the form the shop's layout calls for. It then emits item_markup for the current
 * page's slice, followed by a pager that links every page. item_page, shop_home_page and
 * not_found_page are standalone pages built on the same head() and kTail. Each function reads only
 * its arguments and returns a fresh string.
 */
#include "sim/shop_pages.h"

#include <algorithm>

#include "sim/offer_document.h"

namespace kestrova::sim {
namespace {

// The title is escaped here, and the charset meta always says gbk, which matches what the server
// sends.
std::string head(const std::string& title) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=gbk\" />\n"
         "<title>" +
         html_escape(title) + "</title>\n</head>\n<body>\n";
}

const char* const kTail = "</body>\n</html>\n";

// One item in the markup of a layout; the page's item and price expressions match exactly once
// per item, in this order.
std::string item_markup(const std::string& layout, const CatalogueItem& item, const Hosts& h) {
  const std::string title = html_escape(item.title);
  // An item without images gets an empty img src rather than being skipped.
  const std::string picture = item.image_urls.empty() ? std::string() : item.image_urls.front();
  const std::string taobao = h.scheme + h.taobao_detail + "/item.htm?id=" + item.id;
  std::string s;
  if (layout == "普通") {
    s += "<li class=\"offer-item\">\n<div class=\"image\">\n\t<a href=\"" + item.item_page + "\" title=\"" +
         title + "\" target=\"_blank\">\n\t\t<img src=\"" + picture + "\" alt=\"" + title +
         "\" />\n\t</a>\n</div>\n";
    s += "<div class=\"price\"><span class=\"symbol\">&yen;</span>\n        \t<em>" + item.price +
         "</em></div>\n";
    s += "<div class=\"title\">" + title + "</div>\n</li>\n";
  } else if (layout == "旺铺") {
    s += "<li class=\"grid\">\n<div class=\"pic\"><a class=\"item-pic\" href=\"" + taobao + "\"><img src=\"" +
         picture + "\" /></a></div>\n";
    s += "<div class=\"desc\"><a class=\"item-name\" href=\"" + taobao + "\" target=\"_blank\">" + title +
         "</a></div>\n";
    s += "<div class=\"attr\"><span class=\"c-price\">" + item.price + "</span></div>\n</li>\n";
  } else if (layout == "店铺街") {
    s += "<dl class=\"item\">\n<dt><a title=\"" + title + "\"  href=\"" + taobao +
         "\" target=\"_blank\"><img src=\"" + picture + "\" /></a></dt>\n";
    s += "<dd class=\"price\"><strong>" + item.price + " 元</strong></dd>\n</dl>\n";
  } else {  // 新天猫
    // rn is the last four characters of the id and abbucket is index mod 20, so index 47 gives
    // abbucket=7. The ampersands are pre-escaped because the URL sits in an href.
    const std::string tmall = h.scheme + h.tmall_detail + "/item.htm?id=" + item.id +
                              "&amp;rn=" + item.id.substr(item.id.size() - 4) +
                              "&amp;abbucket=" + std::to_string(item.index % 20);
    s += "<div class=\"product\">\n<p class=\"productTitle\"><a class=\"item-name\" data-spm=\"d4918089\" "
         "href=\"" +
         tmall + "\" target=\"_blank\">" + title + "</a></p>\n";
    s += "<p class=\"productPrice\"><span class=\"c-price\">" + item.price + "</span></p>\n</div>\n";
  }
  return s;
}

}  // namespace

// Quotes are escaped too, so escaped titles can sit inside quoted title= and alt= attributes.
std::string html_escape(const std::string& text) { return xml_escape(text, true); }

// Divides rounding up, with per_page clamped to at least 1: 41 items at 20 per page give
// (41+19)/20 = 3, and 0 items give 0 pages.
int page_count(size_t items, int per_page) {
  per_page = std::max(1, per_page);
  return static_cast<int>((items + static_cast<size_t>(per_page) - 1) / static_cast<size_t>(per_page));
}

std::string listing_page(const ListingView& v) {
  const CatalogueShop& shop = *v.shop;
  const size_t total = v.items.size();
  const int pages = page_count(total, v.per_page);
  const std::string n = std::to_string(total), p = std::to_string(pages);
  // The first two layouts carry the primary markers, the others the older ones.
  const bool primary = shop.layout == "普通" || shop.layout == "旺铺";

  std::string s = head(shop.name + " - " + v.heading);
  s += "<div class=\"shop-header\"><h2>" + html_escape(shop.name) + "</h2></div>\n";
  s += "<div class=\"listing-info\">\n";
  if (total == 0) {
    // an empty listing: every count marker reads 0, and no page count
    s += "<span>共 <em class=\"offer-count\">0</em>条</span>\n";
    // With zero items, the choice between search-total and offerinfo_wplist follows list_mode, the
    // same as for the older layouts.
    s += v.list_mode ? "<p class=\"search-total\">共搜索到<em>0</span></em>个符合条件的产品</p>\n"
                     : "<a href=\"#\" class=\"offerinfo_wplist\">0条</a>\n";
  } else if (primary) {
    // Primary layouts write both counts even when there is one page.
    s += "<span>共 <em class=\"offer-count\">" + n + "</em>条供应信息</span>\n";
    s += "<span>共 <em class=\"page-count\">" + p + "</em>页</span>\n";
  } else {
    s += v.list_mode ? "<p class=\"search-total\">共搜索到<em>" + n + "</span></em>个符合条件的产品</p>\n"
                     : "<a href=\"#\" class=\"offerinfo_wplist\">" + n + "条</a>\n";
    // a single page shows no page count; the crawl then reads one page
    if (pages > 1) s += "<b class=\"ui-page-s-len\">" + p + "</b>\n";
  }
  s += "</div>\n<ul class=\"offer-list\">\n";
  const size_t per = static_cast<size_t>(std::max(1, v.per_page));
  // Page k starts at item (k-1)*per. A page below 1 starts at total, and a page past the end has
  // first >= total, so both list no items. For example, page 3 at 20 per page shows items 40..59,
  // clipped to total.
  const size_t first = v.page >= 1 ? static_cast<size_t>(v.page - 1) * per : total;
  for (size_t i = first; i < total && i < first + per; ++i)
    s += item_markup(shop.layout, *v.items[i], *v.hosts);
  s += "</ul>\n<div class=\"pagination\">\n<!-- 分页器 -->\n";
  // Every page from 1 to pages gets an entry, the current page as a span and the rest as links.
  // Callers end page_address with "&" so that pageNum joins the query. An empty listing has 0
  // pages and an empty pager.
  for (int k = 1; k <= pages; ++k) {
    if (k == v.page)
      s += "<span class=\"current\">" + std::to_string(k) + "</span>\n";
    else
      s += "<a href=\"" + v.page_address + "pageNum=" + std::to_string(k) + "\">" + std::to_string(k) +
           "</a>\n";
  }
  s += "</div>\n";
  s += kTail;
  return s;
}

// shop may be null, and then the shop link is left out. The details HTML is inserted unescaped,
// and the id, unit and price go straight into the script's string literals.
std::string item_page(const CatalogueItem& item, const CatalogueShop* shop) {
  const std::string title = html_escape(item.title);
  std::string s =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" "
      "/>\n";
  s += (item.title_tag_blank ? "<title >" : "<title>") + title + "</title>\n</head>\n<body>\n";
  s += "<script type=\"text/javascript\">\nvar iDetailConfig = {\n  offer_id:\"" + item.id +
       "\",\n  unit:\"" + item.unit + "\",\n  price:\"" + item.price + "\"\n};\n</script>\n";
  s += "<h1 class=\"d-title\">" + title + "</h1>\n";
  if (shop)
    s += "<div class=\"shop\"><a href=\"" + shop->address + "\">" + html_escape(shop->name) + "</a></div>\n";
  s += "<div class=\"price\">&yen;" + item.price + "</div>\n<div class=\"gallery\">\n";
  for (const auto& url : item.image_urls) s += "<img src=\"" + url + "\" />\n";
  s += "</div>\n<div class=\"details\">\n" + item.details + "\n</div>\n";
  s += kTail;
  return s;
}

// "page/offerlist.htm" is appended directly to shop.address, so the address needs a trailing
// slash. Each of the shop's lists follows as a link labelled with its kind.
std::string shop_home_page(const CatalogueShop& shop, const Hosts& hosts) {
  (void)hosts;
  std::string s = head(shop.name);
  s += "<h1>" + html_escape(shop.name) + "</h1>\n<ul class=\"nav\">\n";
  s += "<li><a href=\"" + shop.address + "page/offerlist.htm\">供应产品</a></li>\n";
  for (const auto& list : shop.lists)
    s += "<li><a href=\"" + list.address + "\">" + list.kind + "</a></li>\n";
  s += "</ul>\n";
  s += kTail;
  return s;
}

// A fixed page built on the same head and tail; the caller sets the 404 status.
std::string not_found_page() { return head("页面不存在") + "<p>您访问的页面不存在。</p>\n" + kTail; }

}  // namespace kestrova::sim
