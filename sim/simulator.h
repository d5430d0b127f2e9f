#pragma once
// kestrova-sim: a local imitation of the marketplace on loopback (configuration endpoint, shops
// with listing and item pages, the offer.get gateway, image servers), from a seeded catalogue.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/server_settings.h"

namespace kestrova::sim {

struct Faults {
  int latency_ms = 0;         // added to every answer
  double fail_rate = 0;       // share of API answers that are an error document (msg set)
  double empty_rate = 0;      // share of answers with an empty body
  double malformed_rate = 0;  // share of API answers with malformed XML
  double hang_rate = 0;       // share of answers that hang for hang_ms before answering
  int hang_ms = 5000;
  double image_404_rate = 0;    // share of image addresses answering 404
  double image_empty_rate = 0;  // share of image addresses answering an empty body
};

struct Options {
  uint16_t port = 0;  // 0 picks a free port
  uint64_t seed = 1;
  int shops = 4;
  int items = 40;           // items per shop
  int keys = 3;             // key pairs in /logo.xml
  int failing_keys = 0;     // the first F pairs always get an error answer
  int images_per_item = 3;  // main images per item
  int items_per_page = 20;  // listing page size
  int fetch_timeout = 0;    // when > 0, the fetch_timeout that write_home writes (seconds)
  // When >= 0, every description holds this many images in the mix real ones have (http and
  // https tags, single-quoted addresses, Chinese file names, background attributes) instead of
  // the catalogue's few fixed ones.
  int desc_images = -1;
  int image_min_kb = 0;  // when image_max_kb > 0, every image is padded to a size in this range
  int image_max_kb = 0;
  int connect_ms = 0;  // what each new connection costs before its first request is read
  // Serve https with a certificate made at start; every address then begins "https://".
  bool tls = false;
  Faults faults;
};

struct CatalogueSku {
  std::string fid, value, spec_id, price, retail_price;
  int can_book = 0, sale_count = 0;
  std::vector<CatalogueSku> children;
};

struct CatalogueFeature {
  std::string fid, value;
};

struct CataloguePriceRange {
  std::string range, price;  // "2-9" / "≥10" and the unit price
};

struct CatalogueSkuPic {
  std::string name, url;  // element name under skuPics/3216 (the colour) and its picture
};

struct CatalogueItem {
  std::string id;                                   // numeric offer id
  std::string title;                                // Chinese title (UTF-8)
  std::string price;                                // listing price text
  int shop = 0;                                     // shop number
  std::vector<std::string> image_urls;              // main images (originalImageURI)
  std::vector<std::string> description_image_urls;  // as written in the HTML (img src, background)
  std::string details;                              // HTML description

  int index = 0;                 // position in its shop's listing, from 0
  std::string item_page;         // "http://detail.localhost:PORT/offer/ID.html"
  bool title_tag_blank = false;  // its item page writes "<title >"
  std::string amount, amount_on_sale, unit, retail_price, weight;
  std::string post_category_id, send_goods_id, freight_template_id, term_offer_process;
  bool sku_trade_supported = false;
  std::vector<CatalogueFeature> features;
  std::vector<CataloguePriceRange> price_ranges;
  std::vector<CatalogueSku> skus;
  std::vector<CatalogueSkuPic> sku_pics;
  // Moved by the market clock: "published" while on sale; a removed offer is not found at all.
  std::string offer_status = "published";
  bool removed = false;
  std::string gmt_modified = "20240512093000000+0800";
};

// One change the market clock made, in the words a check reports it with: what is one of price,
// sku_price, sku_added, sku_gone, out_of_stock, back_in_stock, title, gone.
struct MarketChange {
  int day = 0;
  std::string offer_id;
  std::string what;
  std::string before;
  std::string after;
};

struct CatalogueList {
  std::string kind;  // "category", "scid", "keywords"
  std::string address;
  std::vector<std::string> item_ids;
};

struct CatalogueShop {
  int number = 0;
  std::string host;     // "shopN.localhost:PORT"
  std::string address;  // "http://shopN.localhost:PORT/"
  std::string layout;   // "普通", "旺铺", "店铺街", "新天猫"
  std::string name;     // shop name (UTF-8)
  int pages = 0;
  std::vector<std::string> item_ids;  // in listing order
  std::vector<CatalogueList> lists;
};

struct KeyPairText {
  std::string appkey, appsecret;
};

// What the image server answers for an address (faults by rate not included).
struct ImageAnswer {
  int status = 404;
  std::string bytes;
  std::string content_type;
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Listens on 127.0.0.1 and returns once it answers. The catalogue's addresses carry the port,
  // so start() rebuilds it: read shops() and items() after start().
  bool start();
  void stop();
  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT" ("https://" with tls)
  // The PEM certificate the simulator serves with tls (made by start()); empty without.
  const std::string& certificate_pem() const;

  const std::vector<CatalogueShop>& shops() const;
  const CatalogueItem* item(const std::string& id) const;
  std::vector<const CatalogueItem*> items() const;
  const std::vector<KeyPairText>& keys() const;

  void set_faults(const Faults& faults);  // takes effect for the next request

  // SERVER settings pointing every endpoint at this simulator.
  kestrova::ServerSettings server_settings() const;
  // Writes DIR/options/options.ini with those settings (creating the folders); with tls also the
  // certificate, DIR/options/kestrova-sim.pem, named by the SERVER key ca_file.
  bool write_home(const std::filesystem::path& dir) const;

  // The market clock. Moves it on by `days` (each day, by the seed, some offers change price,
  // title, SKUs or stock, close or go) and returns the changes made; an offer moves at most once
  // per call, so each change listed is one a check between two calls finds. The same calls
  // answer POST /admin/market/advance?days=N and GET /admin/market/changes?after_day=D from
  // loopback peers.
  std::vector<MarketChange> advance_market(int days);
  // The changes of the days after `after_day`, in the order they were made.
  std::vector<MarketChange> market_changes(int after_day = 0) const;
  int market_day() const;

  // Paths (with query) of the requests received so far, for tests.
  std::vector<std::string> request_log() const;

  // The JSON summary GET / answers.
  std::string summary_json() const;
  // The answer the image server gives for `url` (its path decides; rate faults included, as
  // they are fixed per address).
  ImageAnswer image_answer(const std::string& url) const;
  const Options& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova::sim
