/*
 * Builds the seeded catalogue of shops, items and lists that the simulator serves, and answers
 * lookups on it. build_catalogue draws every value from one Random seeded from Options::seed, so
 * the same options and port give the same catalogue. For each shop it makes the items (id, title,
 * image addresses, then fill_item for prices, features, SKUs and description), records them in
 * items and by_id, then builds the shop's lists from item indices and registers them in list_index
 * under list_key. Catalogue::find, shop and list read those indexes back and return null for an
 * unknown key or number. Any added or reordered draw from r shifts every later value.
 */
#include "sim/catalogue.h"

#include <algorithm>
#include <cstdio>

#include "sim/random.h"
#include "text/codepage.h"
#include "text/escape.h"

namespace kestrova::sim {

// Indexed by (shop number - 1) % 4, so shops 1 and 5 share the first layout and shop 4 gets the
// last.
const char* const kLayouts[4] = {"普通", "旺铺", "店铺街", "新天猫"};

namespace {

const char* const kPrefixes[] = {"2024新款", "夏季", "韩版", "加厚",  "纯棉",
                                 "复古",     "简约", "家用", "ins风", "日系"};
const char* const kProducts[] = {"短袖T恤", "连衣裙", "保温杯", "收纳盒", "数据线", "帆布包",
                                 "毛巾",    "拖鞋",   "雨伞",   "手机壳", "卫衣",   "围巾"};
const char* const kAudience[] = {"男士", "女士", "儿童", "情侣", "学生", "办公室"};
const char* const kSuffixes[] = {"厂家直销", "一件代发", "现货批发", "工厂店", "爆款"};
const char* const kShopNames[] = {"义乌小商品", "广州服饰", "杭州家居", "深圳数码", "温州鞋业", "青岛家纺"};
const char* const kColours[] = {"红色", "蓝色", "黑色", "白色", "灰色"};
const char* const kSizes[] = {"S", "M", "L", "XL"};
const char* const kUnits[] = {"件", "个", "条", "双", "套"};
const CatalogueFeature kFeatures[] = {{"287", "棉"},    {"1398", "无"},     {"346", "休闲"},
                                      {"2176", "浙江"}, {"100031", "通用"}, {"973", "四季"}};

// The first digit is drawn from 1 to 9, so the string never starts with a zero. An n below 2 still
// gives that one digit.
std::string digits(Random& r, int n) {
  std::string s;
  s += static_cast<char>('1' + r.below(9));
  while (static_cast<int>(s.size()) < n) s += static_cast<char>('0' + r.below(10));
  return s;
}

std::string alnum(Random& r, int n) {
  // The set leaves out I, O, l, 0 and 1; sizeof set - 1 drops the terminating NUL so it is never
  // drawn.
  static const char set[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string s;
  while (static_cast<int>(s.size()) < n) s += set[r.below(sizeof set - 1)];
  return s;
}

// N comes from the array's type, so each list can grow without a separate count.
template <size_t N>
const char* pick(Random& r, const char* const (&list)[N]) {
  return list[r.below(N)];
}

// build_catalogue picks entry (item index + image number) % 5, so item 0's first image is jpg and
// item 1's first is png.
const char* kImageExt[] = {"jpg", "png", "gif", "bmp", "webp"};

// The description: image tags, a background attribute, text with quotes, commas, entities and a
// line break, and a link; some items add the address forms the clean-up treats specially.
std::string build_details(const CatalogueItem& item, const Hosts& h, const std::string& shop_address,
                          std::vector<std::string>& images) {
  const std::string& id = item.id;
  // Records each address in images in the order it appears in the html, and returns it unchanged
  // so it can be spliced in place.
  auto add = [&images](const std::string& url) {
    images.push_back(url);
    return url;
  };
  std::string html;
  html += "<p style=\"text-align:center;\"><img src=\"" +
          add(h.scheme + h.taobao_images + "/imgextra/i1/" + id + "/TB1" + id + "_1.jpg") +
          "\" alt=\"\" /></p>\n";
  html += "<p>" + item.title + "，面料舒适，\"透气\"不闷热。&nbsp;现货充足&hellip;欢迎选购！</p>\r\n";
  // This address sits in a table's background attribute, not in an img tag.
  html += "<table width=\"750\" background=\"" +
          add(h.scheme + h.taobao_images + "/imgextra/i2/" + id + "/TB2" + id + "_bg.png") +
          "\"><tr><td>尺码表</td></tr></table>\n";
  html += "<p><img src=\"" + add(h.scheme + h.images + "/img/desc/" + id + "_2.gif") + "\" /></p>\n";
  // item.index % 5 picks one extra image form; for example, index 7 gives case 2, the
  // /img/missing/ path.
  switch (item.index % 5) {
    case 0:
      html += "<p><img src=\"" + add(h.scheme + h.images + "/img/desc/" + id + "_细节图.jpg") + "\" /></p>\n";
      break;
    case 1:
      // The query keeps its "&amp;" both in the html and in the address recorded in images.
      html += "<p><img src=\"" + add(h.scheme + h.images + "/img/desc/" + id + "_3.png?w=750&amp;h=500") +
              "\" /></p>\n";
      break;
    case 2:
      html += "<p><img src=\"" + add(h.scheme + h.images + "/img/missing/" + id + "_4.jpg") + "\" /></p>\n";
      break;
    case 3:
      html += "<p><img src=\"" + add(h.scheme + h.images + "/img/empty/" + id + "_5.jpg") + "\" /></p>\n";
      break;
    default:
      html += "<p><img src=\"" +
              add(h.scheme + h.taobao_images + "/imgextra/i3/" + id + "/TB3" + id + ".jpg_.webp") +
              "\" /><img src=\"" + add(h.scheme + h.images + "/img/desc/" + id + "_6.webp") + "\" /></p>\n";
      break;
  }
  // Holds for indexes 3, 10, 17 and so on. The host is written with mixed letter case and built
  // from h.port directly, so it differs from h.taobao_images only in case.
  if (item.index % 7 == 3) {
    html += "<p><img src=\"" +
            add(h.scheme + "img.TaoBao.localhost:" + std::to_string(h.port) + "/imgextra/i4/" + id + "/TB4" +
                id + ".bmp") +
            "\" /></p>\n";
  }
  // The shop link comes last and is not recorded in images.
  html += "<p><a href=\"" + shop_address + "\" target=\"_blank\">进店看看更多宝贝</a></p>";
  return html;
}

// `count` image references in the forms real descriptions mix; the https and single-quoted ones
// are not matched by the image-tag pass and make it run on to the next quoted address.
std::string mixed_details(const CatalogueItem& item, const Hosts& h, const std::string& shop_address,
                          int count, std::vector<std::string>& images) {
  const std::string& id = item.id;
  auto add = [&images](const std::string& url) {
    images.push_back(url);
    return url;
  };
  std::string html = "<p>" + item.title + "，面料舒适，\"透气\"不闷热。&nbsp;欢迎选购！</p>\r\n";
  // The forms cycle with k % 6: for a count of 7, k = 1 to 5 take cases 1 to 5, k = 6 takes the
  // default, and k = 7 is case 1 again. A count of 0 leaves only the title paragraph and the shop
  // link.
  for (int k = 1; k <= count; ++k) {
    const std::string n = std::to_string(k);
    switch (k % 6) {
      case 1:
        html += "<p><img src=\"" + add(h.scheme + h.images + "/img/desc/" + id + "_d" + n + ".jpg") +
                "\" /></p>\n";
        break;
      case 2:
        html += "<p><img src=\"" + add("https://" + h.images + "/img/desc/" + id + "_d" + n + ".png") +
                "\" /></p>\n";
        break;
      case 3:
        html +=
            "<p><img src='" + add(h.scheme + h.images + "/img/desc/" + id + "_d" + n + ".gif") + "' /></p>\n";
        break;
      case 4:
        html += "<p><img alt=\"\" src=\"" +
                add(h.scheme + h.taobao_images + "/imgextra/i5/" + id + "/详情图" + n + ".jpg") +
                "\" /></p>\n";
        break;
      case 5:
        html += "<table width=\"750\"><tr><td background=\"" +
                add(h.scheme + h.images + "/img/desc/" + id + "_bg" + n + ".png") +
                "\">尺码</td></tr></table>\n";
        break;
      default:
        html += "<p><img src=\"" +
                add(h.scheme + h.taobao_images + "/imgextra/i6/" + id + "/TB6" + n + ".jpg?w=750&amp;h=500") +
                "\" /></p>\n";
        break;
    }
  }
  html += "<p><a href=\"" + shop_address + "\" target=\"_blank\">进店看看更多宝贝</a></p>";
  return html;
}

// id and index must be set beforehand. Addresses and spec ids come from id, and every branch is
// chosen by index. make_sku's substr needs an id of at least six characters.
void fill_item(CatalogueItem& item, Random& r, const Hosts& h, const std::string& shop_address) {
  const int i = item.index;
  item.item_page = h.scheme + h.detail + "/offer/" + item.id + ".html";
  // True for indexes 4, 9, 14 and so on.
  item.title_tag_blank = i % 5 == 4;
  item.unit = pick(r, kUnits);
  item.weight = money(r.range(5, 300));  // kilograms
  item.amount = std::to_string(r.range(100, 99999));
  item.amount_on_sale = std::to_string(r.range(10, 9999));
  item.post_category_id = std::to_string(r.range(1031910, 1031999));
  item.send_goods_id = std::to_string(r.range(1, 3));
  item.freight_template_id = std::to_string(r.range(1000000, 9999999));
  // Odd indexes get "0" and even ones get "1".
  item.term_offer_process = i % 2 ? "0" : "1";

  int base = r.range(150, 9900);  // cents
  // index % 3 picks two tiers, three tiers or one. For example, base 1000 with index 4 gives
  // "10.00", "9.00" and "8.00". price takes the last tier, "8.00", and retail_price is
  // money(1300), "13.00". The integer division truncates: 155 * 9 / 10 gives "1.39".
  switch (i % 3) {
    case 0:
      item.price_ranges = {{"2-9", money(base)}, {"≥10", money(base * 9 / 10)}};
      break;
    case 1:
      item.price_ranges = {
          {"1-49", money(base)}, {"50-199", money(base * 9 / 10)}, {"≥200", money(base * 8 / 10)}};
      break;
    default:
      item.price_ranges = {{"≥1", money(base)}};
      break;
  }
  item.price = item.price_ranges.back().price;
  item.retail_price = money(base * 13 / 10);

  size_t features = 2 + r.below(3);
  // Features are consecutive kFeatures entries from a random start, wrapping round. With first 5
  // and three features this takes entries 5, 0 and 1.
  size_t first = r.below(std::size(kFeatures));
  for (size_t k = 0; k < features; ++k)
    item.features.push_back(kFeatures[(first + k) % std::size(kFeatures)]);

  // SKUs: none; colours with sizes below them; colours alone; one colour with two sizes.
  int spec = 0;
  // Each call draws four values from r and bumps spec, so the order of calls fixes both the random
  // values and the spec ids (last six id characters plus the running count).
  auto make_sku = [&](const std::string& fid, const std::string& value) {
    CatalogueSku s;
    s.fid = fid;
    s.value = value;
    s.spec_id = item.id.substr(item.id.size() - 6) + std::to_string(++spec);
    s.price = money(base + r.range(0, 300));
    s.retail_price = money(base * 13 / 10);
    s.can_book = r.range(0, 999);
    s.sale_count = r.range(0, 99);
    return s;
  };
  int colours = 0, sizes = 0;
  // Cases by index % 4: 0 has no SKUs, 1 has two colours with three sizes each, 2 has three
  // colours alone, and 3 has one colour with two sizes. For index 5, colour one takes spec 1 (then
  // cleared), its sizes take 2 to 4, colour two takes 5 and its sizes take 6 to 8.
  switch (i % 4) {
    case 1:
      colours = 2;
      sizes = 3;
      break;
    case 2:
      colours = 3;
      break;
    case 3:
      colours = 1;
      sizes = 2;
      break;
    default:
      break;
  }
  // Colours run consecutively from a random start, wrapping round the five entries.
  size_t c0 = r.below(std::size(kColours));
  for (int c = 0; c < colours; ++c) {
    std::string colour = kColours[(c0 + c) % std::size(kColours)];
    CatalogueSku s = make_sku("3216", colour);
    if (sizes) {
      // a colour with sizes carries no SKU of its own
      s.spec_id.clear();
      s.price.clear();
      s.retail_price.clear();
      for (int z = 0; z < sizes; ++z) s.children.push_back(make_sku("450", kSizes[z]));
    }
    item.skus.push_back(std::move(s));
    // One picture per colour, numbered from 1, whether or not the colour has sizes.
    item.sku_pics.push_back(
        {colour, h.scheme + h.images + "/img/sku/" + item.id + "_" + std::to_string(c + 1) + ".jpg"});
  }
  item.sku_trade_supported = colours > 0;

  // Runs last, once title and id are final; build_details appends to description_image_urls.
  item.details = build_details(item, h, shop_address, item.description_image_urls);
}

}  // namespace

// Example: 1305 gives "13.05" and 5 gives "0.05".
std::string money(int cents) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%02d", cents / 100, cents % 100);
  return buf;
}

// Gives a host without a scheme, e.g. "shop3.localhost:8080" when port is 8080.
std::string Hosts::shop(int number) const {
  return "shop" + std::to_string(number) + ".localhost:" + std::to_string(port);
}

Hosts hosts_for_port(int port, bool tls) {
  Hosts h;
  if (tls) h.scheme = "https://";
  const std::string p = ":" + std::to_string(port);
  h.port = port;
  h.loopback = "127.0.0.1" + p;
  h.detail = "detail.localhost" + p;
  h.tmall_detail = "detail.tmall.localhost" + p;
  h.taobao_detail = "item.localhost" + p;
  h.images = "img.localhost" + p;
  h.taobao_images = "img.taobao.localhost" + p;
  return h;
}

// Returns null for an unknown id. The pointer goes into items, so it lasts only while items is not
// reallocated.
const CatalogueItem* Catalogue::find(const std::string& id) const {
  auto it = by_id.find(id);
  return it == by_id.end() ? nullptr : &items[it->second];
}

// Example: shop 2, kind "catId", value "121" gives "2|catId|121".
std::string list_key(int shop, const std::string& kind, const std::string& value) {
  return std::to_string(shop) + "|" + kind + "|" + value;
}

// Returns null when the shop number is out of range, the key is unknown, or the stored index is
// past that shop's lists. A keywords value is the UTF-8 word, not its encoded form.
const CatalogueList* Catalogue::list(int shop_number, const std::string& kind,
                                     const std::string& value) const {
  const CatalogueShop* s = shop(shop_number);
  auto it = list_index.find(list_key(shop_number, kind, value));
  if (!s || it == list_index.end() || it->second >= s->lists.size()) return nullptr;
  return &s->lists[it->second];
}

// Numbers are 1-based: shops[0] is shop 1.
const CatalogueShop* Catalogue::shop(int number) const {
  if (number < 1 || number > static_cast<int>(shops.size())) return nullptr;
  return &shops[static_cast<size_t>(number - 1)];
}

// Negative counts are treated as zero, and items_per_page as at least 1.
Catalogue build_catalogue(const Options& o, int port) {
  Catalogue cat;
  cat.hosts = hosts_for_port(port, o.tls);
  const Hosts& h = cat.hosts;
  Random r(o.seed * 0x2545F4914F6CDD1Dull + 7);
  const int per_page = std::max(1, o.items_per_page);
  // Ceiling division: 25 items at 10 per page give 3 pages, and 0 items give 0.
  auto pages_for = [per_page](size_t n) { return static_cast<int>((n + per_page - 1) / per_page); };

  // Keys are drawn before any shop, so changing o.keys shifts every value drawn after them.
  for (int k = 0; k < std::max(0, o.keys); ++k) cat.keys.push_back({digits(r, 7), alnum(r, 10)});

  const int shops = std::max(0, o.shops), items = std::max(0, o.items);
  cat.items.reserve(static_cast<size_t>(shops) * items);
  for (int n = 1; n <= shops; ++n) {
    CatalogueShop shop;
    shop.number = n;
    shop.host = h.shop(n);
    shop.address = h.scheme + shop.host + "/";
    shop.layout = kLayouts[(n - 1) % 4];
    shop.name = std::string(pick(r, kShopNames)) + "商行" + std::to_string(n) + "号店";
    std::vector<size_t> positions;
    for (int i = 0; i < items; ++i) {
      CatalogueItem item;
      item.shop = n;
      item.index = i;
      // Ids are "5" plus 11 digits, 12 characters in all. A clash with any earlier id in any shop
      // is redrawn, so ids are unique across the catalogue.
      do {
        item.id = "5" + digits(r, 11);
      } while (cat.by_id.count(item.id));
      std::string title = std::string(pick(r, kPrefixes)) + " " + pick(r, kProducts);
      // Indexes 4 and 5 modulo 6 add a "/" and a "*" to the title.
      if (i % 6 == 4) title += " 短袖/长袖";
      if (i % 6 == 5) title += " 20*30cm";
      title += std::string(" ") + pick(r, kAudience) + " " + pick(r, kSuffixes) + " 款号" +
               std::to_string(n) + "-" + std::to_string(i + 1);
      item.title = title;
      for (int k = 0; k < std::max(0, o.images_per_item); ++k) {
        const char* ext = kImageExt[(i + k) % 5];
        item.image_urls.push_back(h.scheme + h.images + "/img/ibank/" + item.id + "_" +
                                  std::to_string(k + 1) + "." + ext);
      }
      fill_item(item, r, h, shop.address);
      // The description fill_item built is replaced, and its image list is cleared first. Neither
      // builder draws from r, so later items get the same values whatever desc_images is.
      if (o.desc_images >= 0) {
        item.description_image_urls.clear();
        item.details = mixed_details(item, h, shop.address, o.desc_images, item.description_image_urls);
      }
      // The index is taken before push_back, so it is where the item will land.
      cat.by_id[item.id] = cat.items.size();
      shop.item_ids.push_back(item.id);
      positions.push_back(cat.items.size());
      cat.items.push_back(std::move(item));
    }
    shop.pages = pages_for(shop.item_ids.size());

    // Lists: two categories (by catId and as a category- page), a scid search, an offerlist_
    // listing and a keyword search; the first shop also has an empty category.
    auto subset = [&](auto keep) {
      // Keeps the shop's listing order.
      std::vector<std::string> ids;
      for (size_t p : positions)
        if (keep(cat.items[p])) ids.push_back(cat.items[p].id);
      return ids;
    };
    const std::string base = shop.address;
    // For shop 2 these give catId 121 and 122, scid 7021 and offerlist 3002.
    std::string cat1 = std::to_string(100 + n * 10 + 1), cat2 = std::to_string(100 + n * 10 + 2);
    std::string scid = std::to_string(7000 + n * 10 + 1), offerlist = std::to_string(3000 + n);
    // The indexes 0 to 3 must match the push order below. The offerlist key leads to a list whose
    // kind is "keywords".
    cat.list_index[list_key(n, "catId", cat1)] = 0;
    cat.list_index[list_key(n, "catId", cat2)] = 1;
    cat.list_index[list_key(n, "scid", scid)] = 2;
    cat.list_index[list_key(n, "offerlist", offerlist)] = 3;
    shop.lists.push_back({"category", base + "search.htm?search=y&catId=" + cat1 + "&viewType=grid",
                          subset([](const CatalogueItem& it) { return it.index % 3 == 0; })});
    shop.lists.push_back({"category", base + "page/category-" + cat2 + ".html",
                          subset([](const CatalogueItem& it) { return it.index % 3 == 1; })});
    shop.lists.push_back({"scid", base + "search.htm?search=y&scid=" + scid + "&viewType=grid",
                          subset([](const CatalogueItem& it) { return it.index % 2 == 0; })});
    shop.lists.push_back({"keywords", base + "page/offerlist_" + offerlist + ".htm",
                          subset([](const CatalogueItem& it) { return it.index % 3 == 2; })});
    // The loop keeps overwriting word, so if the first item's title holds several product words,
    // the one later in kProducts wins. The key uses the UTF-8 word and the address uses the
    // escaped GBK bytes. The list includes the first item itself.
    if (!positions.empty()) {
      // the product word of the first item; its GBK bytes percent-encoded, as a browser sends them
      std::string word;
      for (const char* p : kProducts)
        if (cat.items[positions[0]].title.find(p) != std::string::npos) word = p;
      const std::string encoded = kestrova::percent_escape_all(kestrova::utf8_to_gbk(word));
      cat.list_index[list_key(n, "keywords", word)] = shop.lists.size();
      shop.lists.push_back(
          {"keywords", base + "page/offerlist.htm?keywords=" + encoded,
           subset([&word](const CatalogueItem& it) { return it.title.find(word) != std::string::npos; })});
    }
    // Shop 1's empty category is catId 119. Its index is lists.size(): 5 when the shop has items
    // and 4 when it has none.
    if (n == 1) {
      cat.list_index[list_key(n, "catId", std::to_string(100 + n * 10 + 9))] = shop.lists.size();
      shop.lists.push_back(
          {"category",
           base + "search.htm?search=y&catId=" + std::to_string(100 + n * 10 + 9) + "&viewType=grid",
           {}});
    }
    cat.shops.push_back(std::move(shop));
  }
  return cat;
}

}  // namespace kestrova::sim
