#include "sim/simulator.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#ifndef _WIN32
#include <csignal>
#endif

#include "sim/catalogue.h"
#include "sim/gateway_signature.h"
#include "sim/http_server.h"
#include "sim/images.h"
#include "sim/market.h"
#include "sim/offer_document.h"
#include "sim/random.h"
#include "sim/shop_pages.h"
#include "sim/summary_json.h"
#include "sim/tls_certificate.h"
#include "text/codepage.h"
#include "text/number.h"
#include "text/utf8.h"

namespace kestrova::sim {
namespace {

// The gateway path after /openapi/ must begin with this prefix, and the appkey follows it directly
// with nothing after it.
constexpr const char* kApiPrefix = "param2/1/cn.alibaba.open/offer.get/";
constexpr const char* kHtml = "text/html; charset=gbk";
constexpr const char* kXml = "text/xml; charset=UTF-8";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Shop number of a "shopN.localhost[:port]" host, 0 for any other host.
int shop_of_host(const std::string& host_header) {
  // Case is folded and the port is dropped at the first ':', so "Shop12.localhost:8080" becomes
  // "shop12.localhost" and yields 12.
  std::string host = lower(host_header);
  host = host.substr(0, host.find(':'));
  const std::string suffix = ".localhost";
  if (host.rfind("shop", 0) != 0 || host.size() <= 4 + suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  std::string digits = host.substr(4, host.size() - 4 - suffix.size());
  // More than six digits or any non-digit gives 0, and "shop0.localhost" also gives 0, which
  // callers treat as no shop.
  if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return 0;
  return kestrova::read_integer<int>(digits).value_or(0);
}

std::string query_of(const std::string& target) {
  auto q = target.find('?');
  // The query is returned raw, still percent-encoded; parse_query decodes it later.
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

std::string param(const std::vector<std::pair<std::string, std::string>>& params, const std::string& name) {
  // Returns the first match, and a missing parameter reads the same as an empty one.
  for (const auto& [n, v] : params)
    if (n == name) return v;
  return {};
}

// Paths and query values may arrive as GBK bytes (percent-encoded by the client) or as UTF-8.
std::string as_utf8(const std::string& bytes) {
  // Valid UTF-8, which includes plain ASCII, is kept; any other byte string is converted as GBK.
  return kestrova::is_valid_utf8(bytes) ? bytes : kestrova::gbk_to_utf8(bytes);
}

// Digits are read until the first non-digit. Once n exceeds 100000 no more digits are taken, which
// keeps the int from overflowing: "1234567" reads as 123456. An empty, zero or non-numeric value
// gives page 1.
int page_number(const std::vector<std::pair<std::string, std::string>>& params) {
  std::string v = param(params, "pageNum");
  int n = 0;
  for (char c : v) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || n > 100000) break;
    n = n * 10 + (c - '0');
  }
  return n < 1 ? 1 : n;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string path_of_url(const std::string& url) {
  auto scheme = url.find("://");
  size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
  if (start == std::string::npos) return "/";
  std::string path = url.substr(start);
  path = path.substr(0, path.find('?'));
  // percent-decoding as the server does for the request path
  auto params = parse_query("p=" + path);
  return params.empty() ? path : params.front().second;
}

// The title and text are inserted unescaped; callers pass fixed texts.
std::string info_page(const std::string& title, const std::string& text) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=gbk\" />\n"
         "<title>" +
         title + "</title>\n</head>\n<body>\n<h1>" + title + "</h1>\n<p>" + text + "</p>\n</body>\n</html>\n";
}

}  // namespace

struct Simulator::Impl {
  Options options;
  Catalogue catalogue;
  std::unique_ptr<SimHttpServer> server;
  std::thread thread;
  int port = 0;
  TlsIdentity tls;

  mutable std::mutex mu;  // faults, rng, request log
  Faults faults;
  // This seed is a placeholder; the constructor reseeds rng from the options' seed.
  Random rng{1};
  std::vector<std::string> log;

  // The market clock: answers read the catalogue under a shared lock, a move takes it whole.
  mutable std::shared_mutex market_mu;
  // The last day the market was moved to: 0 before any move, and the first move makes it day 1.
  int day = 0;
  // Every change made, in the order made; changes_after filters it by day.
  std::vector<MarketChange> market_history;

  std::mutex wait_mu;
  std::condition_variable wait_cv;
  // Guarded by wait_mu. stop() sets it and start() clears it, and every timed wait in handle and
  // pause checks it.
  bool stopping = false;

  // Waits that end early when the simulator stops, so stop() never sits out a hang.
  void pause(int ms) {
    if (ms <= 0) return;
    std::unique_lock lock(wait_mu);
    wait_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }
  // Rates at or beyond the ends are decided without drawing, so they leave the rng sequence
  // untouched. Other rates draw under mu, so which request gets a fault depends on the order
  // requests arrive in.
  bool roll(double rate) {
    if (rate <= 0) return false;
    if (rate >= 1) return true;
    std::lock_guard lock(mu);
    return rng.unit() < rate;
  }
  Faults current_faults() const {
    std::lock_guard lock(mu);
    return faults;
  }
  // The result depends only on the path, the seed and the salt. The hash's top 53 bits are scaled
  // into [0,1) and compared with rate, so a given address always fails or always succeeds for the
  // same settings, and different salts give each fault kind its own value.
  bool address_fault(const std::string& path, double rate, uint64_t salt) const {
    if (rate <= 0) return false;
    if (rate >= 1) return true;
    double x = static_cast<double>(text_hash(path, options.seed ^ salt) >> 11) / 9007199254740992.0;
    return x < rate;
  }

  std::string config_endpoint() const { return catalogue.hosts.scheme + catalogue.hosts.loopback; }

  void handle(const httplib::Request& req, httplib::Response& res);
  void admin(const httplib::Request& req, httplib::Response& res);
  std::vector<MarketChange> advance(int days);
  // With market_mu held.
  std::vector<MarketChange> changes_after(int after_day) const {
    std::vector<MarketChange> out;
    for (const MarketChange& c : market_history)
      if (c.day > after_day) out.push_back(c);
    return out;
  }
  void answer(int shop, const std::string& path, const std::string& query, const Faults& f,
              httplib::Response& res);
  void shop_page(int shop_number, const std::string& path, const std::string& query, httplib::Response& res);
  void gateway(const std::string& path, const std::string& query, const Faults& f, httplib::Response& res);
  ImageAnswer image(const std::string& path) const;
  std::string logo_xml() const;
};

// Lists every key pair, secret included, with both values escaped for use in attributes.
std::string Simulator::Impl::logo_xml() const {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  for (const auto& k : catalogue.keys)
    x += "  <key appkey=\"" + xml_escape(k.appkey) + "\" appsecret=\"" + xml_escape(k.appsecret) + "\"/>\n";
  return x + "</config>\n";
}

// Returns a default ImageAnswer, which answer() sends as a bodiless status, for a wrong prefix, an
// unknown format, /img/missing/ or a 404 fault. The 404 fault is checked before the status is set,
// and the empty cases after it.
ImageAnswer Simulator::Impl::image(const std::string& raw_path) const {
  ImageAnswer a;
  const std::string path = as_utf8(raw_path);
  if (!starts_with(path, "/img/") && !starts_with(path, "/imgextra/")) return a;
  const ImageFormat format = image_format_for_path(path);
  if (format == ImageFormat::None || starts_with(path, "/img/missing/")) return a;
  Faults f = current_faults();
  if (address_fault(path, f.image_404_rate, 0x404)) return a;
  a.status = 200;
  a.content_type = image_content_type(format);
  // /img/empty/ paths and empty faults answer 200 with a content type but no bytes.
  if (starts_with(path, "/img/empty/") || address_fault(path, f.image_empty_rate, 0xE3)) return a;
  // The image content comes from the path and the seed alone, so one address always gets the same
  // bytes.
  const auto hash = static_cast<uint32_t>(text_hash(path, options.seed));
  a.bytes = make_image(format, hash);
  if (options.image_max_kb > 0) {
    // Real product photos: the image itself, then filler up to a size fixed per address.
    const int lo = std::clamp(options.image_min_kb, 0, options.image_max_kb);
    const size_t size =
        static_cast<size_t>(lo +
                            static_cast<int>(hash % static_cast<uint32_t>(options.image_max_kb - lo + 1))) *
        1024;
    if (a.bytes.size() < size) a.bytes.append(size - a.bytes.size(), static_cast<char>(hash >> 8));
  }
  return a;
}

void Simulator::Impl::shop_page(int n, const std::string& path, const std::string& query,
                                httplib::Response& res) {
  // An unknown shop number gets the 404 page in GBK, like any unknown path.
  const CatalogueShop* shop = catalogue.shop(n);
  if (!shop) {
    res.status = 404;
    res.set_content(utf8_to_gbk(not_found_page()), kHtml);
    return;
  }
  if (path == "/" || path == "/index.htm") {
    res.set_content(utf8_to_gbk(shop_home_page(*shop, catalogue.hosts)), kHtml);
    return;
  }
  const auto params = parse_query(query);
  ListingView view;
  view.shop = shop;
  view.hosts = &catalogue.hosts;
  view.per_page = options.items_per_page;
  view.page = page_number(params);
  const CatalogueList* list = nullptr;
  bool is_list = false;
  std::string keywords = param(params, "keywords");
  while (!keywords.empty() && keywords.back() == '?') keywords.pop_back();  // "base?&pageNum=N"
  keywords = as_utf8(keywords);
  // The shop's own listing follows item_ids in order, and ids that the catalogue cannot find are
  // skipped silently.
  if (path == "/page/offerlist.htm" && keywords.empty()) {
    view.heading = "供应产品";
    view.page_address = shop->address + "page/offerlist.htm?&";
    for (const auto& id : shop->item_ids)
      if (const CatalogueItem* it = catalogue.find(id)) view.items.push_back(it);
  } else if (path == "/page/offerlist.htm" || path == "/search.htm") {
    is_list = true;
    if (!keywords.empty()) {
      list = catalogue.list(n, "keywords", keywords);
      view.heading = "搜索 " + keywords;
    } else if (std::string scid = param(params, "scid"); !scid.empty()) {
      list = catalogue.list(n, "scid", scid);
      view.heading = "店内分类";
    } else {
      list = catalogue.list(n, "catId", param(params, "catId"));
      view.heading = "产品分类";
    }
    view.page_address = shop->address + "search.htm?" + query + "&";
  } else if (starts_with(path, "/page/offerlist_") && ends_with(path, ".htm")) {
    is_list = true;
    // "/page/offerlist_" is 16 characters and ".htm" is 4, so "/page/offerlist_7.htm" looks up the
    // list "7".
    list = catalogue.list(n, "offerlist", path.substr(16, path.size() - 16 - 4));
    view.heading = "产品列表";
    view.page_address = shop->address + path.substr(1) + "?&";
  } else if (starts_with(path, "/page/category-") && ends_with(path, ".html")) {
    is_list = true;
    // "/page/category-" is 15 characters and ".html" is 5, so "/page/category-42.html" looks up
    // catId "42".
    list = catalogue.list(n, "catId", path.substr(15, path.size() - 15 - 5));
    view.heading = "产品分类";
    view.page_address = shop->address + path.substr(1) + "?&";
  } else {
    res.status = 404;
    res.set_content(utf8_to_gbk(not_found_page()), kHtml);
    return;
  }
  view.list_mode = is_list;
  if (list)
    for (const auto& id : list->item_ids)
      if (const CatalogueItem* it = catalogue.find(id)) view.items.push_back(it);
  res.set_content(utf8_to_gbk(listing_page(view)), kHtml);
}

// The checks run in a fixed order: API path, appkey, forbidden key, signature, random failure,
// then the offer. A bad key or signature is therefore reported before any random fault can fire.
void Simulator::Impl::gateway(const std::string& path, const std::string& query, const Faults& f,
                              httplib::Response& res) {
  auto error = [&res](int status, const std::string& code, const std::string& msg) {
    res.status = status;
    res.set_content(error_document(code, msg), kXml);
  };
  // answer() routes only paths that start with /openapi/ here, so the substr has a prefix to
  // remove.
  const std::string api_path = path.substr(std::string("/openapi/").size());
  if (!starts_with(api_path, kApiPrefix)) return error(404, "gw.ApiNotFound", "API not found: " + api_path);
  const std::string appkey = api_path.substr(std::string(kApiPrefix).size());
  auto key = std::find_if(catalogue.keys.begin(), catalogue.keys.end(),
                          [&](const KeyPairText& k) { return k.appkey == appkey; });
  if (appkey.empty() || key == catalogue.keys.end())
    return error(401, "gw.AppKeyNotExist", "App key does not exist: " + appkey);
  // Keys are forbidden by position: with failing_keys set to 2, the first two keys in
  // catalogue.keys always get 403.
  if (key - catalogue.keys.begin() < options.failing_keys)
    return error(403, "gw.AppKeyForbidden", "App key is forbidden or over its call limit");
  const auto params = parse_query(query);
  const std::string given = param(params, "_aop_signature");
  // The signature is recomputed from the key's secret, the API path and all the parsed parameters;
  // a missing signature is rejected without computing one.
  if (given.empty() || given != gateway_signature(key->appsecret, api_path, params))
    return error(401, "gw.SignatureInvalid", "Request signature is invalid");
  if (roll(f.fail_rate)) return error(503, "gw.ServiceUnavailable", "Service is temporarily unavailable");
  const CatalogueItem* item = catalogue.find(param(params, "offerId"));
  if (!item || item->removed) return error(404, "offer.NotExist", "商品不存在");
  std::string doc = offer_document(*item);
  // The malformed fault keeps the first half of the document's bytes, which can split a UTF-8
  // character, and then adds bytes that no XML parser accepts.
  if (roll(f.malformed_rate)) doc = doc.substr(0, doc.size() / 2) + "<<&\x01</rsp";
  res.set_content(doc, kXml);
}

void Simulator::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  {
    std::lock_guard lock(mu);
    // Every request is logged first, including the summary and admin requests.
    log.push_back(restore_target(req.target));
  }
  const int shop = shop_of_host(req.get_header_value("Host"));
  const std::string& path = req.path;
  const std::string query = query_of(req.target);
  // The summary and the admin requests return before the faults are read, so latency, hangs and
  // empty bodies never affect them.
  if (shop == 0 && path == "/") {
    res.set_content(sim::summary_json(catalogue, options, config_endpoint(), catalogue.hosts.loopback),
                    "application/json; charset=utf-8");
    return;
  }
  if (shop == 0 && starts_with(path, "/admin/")) return admin(req, res);
  const Faults f = current_faults();
  // The latency counts from the request's arrival, so the time spent building the answer is part
  // of it, as it is for a real server, and not added on top.
  const auto ready_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.latency_ms);
  // Whether to hang is decided before the answer is built, so a hang applies to answers of every
  // kind.
  const bool hang = roll(f.hang_rate);
  {
    // The shared lock lets answers run in parallel, while advance() waits for them and blocks new
    // ones during a move.
    std::shared_lock market(market_mu);
    answer(shop, path, query, f, res);
  }
  {
    std::unique_lock lock(wait_mu);
    // If building the answer already took longer than the latency, ready_at has passed and the
    // wait returns at once; stop() also ends it early.
    wait_cv.wait_until(lock, ready_at, [this] { return stopping; });
  }
  if (hang) pause(f.hang_ms);
  std::lock_guard lock(wait_mu);
  // During shutdown the built answer is discarded and a bare 503 is sent instead.
  if (stopping) {
    res = httplib::Response();
    res.status = 503;
  }
}

std::vector<MarketChange> Simulator::Impl::advance(int days) {
  // The whole move runs under the exclusive lock, so no answer sees a partly moved day.
  std::unique_lock lock(market_mu);
  std::vector<MarketChange> made;
  // One touched vector serves every day of this call, so an offer moves at most once per call
  // however many days pass; the next call starts fresh. days 0 changes nothing.
  std::vector<bool> touched;
  for (int k = 0; k < days; ++k) {
    std::vector<MarketChange> today = move_market_one_day(catalogue, options.seed, ++day, touched);
    made.insert(made.end(), today.begin(), today.end());
  }
  market_history.insert(market_history.end(), made.begin(), made.end());
  return made;
}

// The market clock's requests; they move what every client sees, so only this computer may ask.
void Simulator::Impl::admin(const httplib::Request& req, httplib::Response& res) {
  // The check runs before any parameter is read, so a remote peer gets 403 even for an unknown
  // admin path.
  if (!is_loopback_peer(req.remote_addr)) {
    res.status = 403;
    res.set_content("{\"error\":\"admin requests are taken from loopback only\"}\n", "application/json");
    return;
  }
  const auto params = parse_query(query_of(req.target));
  auto number = [&params](const std::string& name, int fallback) {
    const std::string v = param(params, name);
    // A missing parameter takes the fallback, while a present but non-numeric one gives nullopt
    // and a 400.
    return v.empty() ? std::optional<int>(fallback) : kestrova::read_integer<int>(v);
  };
  const char* json = "application/json; charset=utf-8";
  if (req.path == "/admin/market/advance" && req.method == "POST") {
    const std::optional<int> days = number("days", 1);
    if (!days || *days < 0 || *days > 3650) {
      res.status = 400;
      res.set_content("{\"error\":\"days: a whole number from 0 to 3650\"}\n", json);
      return;
    }
    std::vector<MarketChange> made = advance(*days);
    // The day is read again under a shared lock after advance() has released its exclusive lock.
    std::shared_lock lock(market_mu);
    res.set_content(market_changes_json(day, made) + "\n", json);
  } else if (req.path == "/admin/market/changes" && req.method == "GET") {
    const std::optional<int> after = number("after_day", 0);
    if (!after) {
      res.status = 400;
      res.set_content("{\"error\":\"after_day: a whole number\"}\n", json);
      return;
    }
    std::shared_lock lock(market_mu);
    res.set_content(market_changes_json(day, changes_after(*after)) + "\n", json);
  } else {
    res.status = 404;
    res.set_content("{\"error\":\"no such admin request\"}\n", json);
  }
}

void Simulator::Impl::answer(int shop, const std::string& path, const std::string& query, const Faults& f,
                             httplib::Response& res) {
  // On a shop host, /offer/, /item.htm and /img paths skip the shop pages and are served as on any
  // other host.
  if (shop != 0 && !starts_with(path, "/offer/") && path != "/item.htm" && !starts_with(path, "/img")) {
    shop_page(shop, path, query, res);
  } else if (path == "/logo.xml") {
    res.set_content(logo_xml(), kXml);
  } else if (starts_with(path, "/openapi/")) {
    gateway(path, query, f, res);
  } else if (starts_with(path, "/img/") || starts_with(path, "/imgextra/")) {
    ImageAnswer a = image(path);
    res.status = a.status;
    if (a.status == 200) res.set_content(a.bytes, a.content_type);
  } else if ((starts_with(path, "/offer/") && ends_with(path, ".html")) || path == "/item.htm") {
    std::string id =
        path == "/item.htm" ? param(parse_query(query), "id") : path.substr(7, path.size() - 7 - 5);
    const CatalogueItem* item = catalogue.find(id);
    if (item) {
      // Item pages are served even for removed items, and item->shop may match no shop, in which
      // case item_page leaves out the shop link.
      res.set_content(utf8_to_gbk(item_page(*item, catalogue.shop(item->shop))), kHtml);
    } else {
      res.status = 404;
      res.set_content(utf8_to_gbk(not_found_page()), kHtml);
    }
  } else if (path == "/news.htm") {
    res.set_content(
        utf8_to_gbk(info_page("产品动态",
                              "模拟市场已启动，共 " + std::to_string(catalogue.shops.size()) + " 家店铺。")),
        kHtml);
  } else if (path == "/help.htm") {
    res.set_content(utf8_to_gbk(info_page("使用帮助", "输入地址，点击添加到列表，再点击生成数据包。")),
                    kHtml);
  } else if (path == "/service.htm") {
    res.set_content(utf8_to_gbk(info_page("在线客服", "客服工作时间：9:00-18:00。")), kHtml);
  } else {
    res.status = 404;
    res.set_content(utf8_to_gbk(not_found_page()), kHtml);
  }
  // This runs after every branch, so 404s and gateway errors can also become empty 200 answers.
  if (roll(f.empty_rate)) {
    res.body.clear();
    res.status = 200;
  }
}

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  // items_per_page is clamped to at least 1 here, so listing pages never see zero.
  impl_->options.items_per_page = std::max(1, options.items_per_page);
  impl_->faults = options.faults;
  impl_->rng = Random(options.seed ^ 0xFA017ull);
  impl_->port = options.port;
  // This catalogue uses the configured port; start() rebuilds it once the real port is known,
  // which matters when the port is 0.
  impl_->catalogue = build_catalogue(impl_->options, options.port);
}

Simulator::~Simulator() { stop(); }

bool Simulator::start() {
  Impl& d = *impl_;
  // Calling start() again while a server exists does nothing and reports success.
  if (d.server) return true;
  auto server = std::make_unique<SimHttpServer>();
  server->connect_ms = d.options.connect_ms;
  // hangs hold a thread each; leave room for the crawlers' five and the generators' five
  server->new_task_queue = [] { return new httplib::ThreadPool(32); };
  auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); };
  // Every GET and POST path goes to handle, which does all the routing itself.
  server->Get(".*", handler);
  server->Post(".*", handler);
  int port = d.options.port;
  // Port 0 binds any free port, and a failed bind on a fixed port becomes -1; either failure
  // returns before anything is stored.
  if (port == 0) {
    port = server->bind_to_any_port("127.0.0.1");
  } else if (!server->bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) return false;
  d.port = port;
  // Rebuilt so that host names and links carry the bound port.
  d.catalogue = build_catalogue(d.options, port);
  if (d.options.tls) {
    // Every host it serves by name; "*.localhost" would not do, a wildcard needs two labels.
    const Hosts& h = d.catalogue.hosts;
    std::vector<std::string> names = {"localhost"};
    for (const std::string& host : {h.detail, h.tmall_detail, h.taobao_detail, h.images, h.taobao_images})
      names.push_back(host.substr(0, host.find(':')));
    for (const CatalogueShop& shop : d.catalogue.shops)
      names.push_back(shop.host.substr(0, shop.host.find(':')));
    std::string error;
    // On failure the local server is destroyed and d.server stays empty, so a later start() can
    // retry.
    if (!make_tls_identity(names, d.tls, error) || !server->use_tls(d.tls, error)) return false;
  }
  {
    std::lock_guard lock(d.wait_mu);
    // Cleared so that waits after a restart are not cut short by the previous stop().
    d.stopping = false;
  }
  d.server = std::move(server);
  SimHttpServer* s = d.server.get();
  d.thread = std::thread([s] {
#ifndef _WIN32
    // A TLS write to a client that has gone raises SIGPIPE (the library writes without
    // MSG_NOSIGNAL); blocked here, the server's threads, made from this one, all keep it off.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
#endif
    s->listen_after_bind();
  });
  // Polls for up to 500 × 10 ms = 5 s; if the server is still not running, stop() shuts it down
  // and joins the thread.
  for (int i = 0; i < 500 && !s->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!s->is_running()) {
    stop();
    return false;
  }
  return true;
}

void Simulator::stop() {
  Impl& d = *impl_;
  // A second call, or a call before start(), returns here because the server has been reset or
  // never set.
  if (!d.server) return;
  {
    std::lock_guard lock(d.wait_mu);
    // stopping is set and waiters are notified before the server stops, so handlers sleeping in
    // latency or hang waits return and their threads can finish.
    d.stopping = true;
  }
  d.wait_cv.notify_all();
  d.server->stopping = true;
  d.server->stop();
  if (d.thread.joinable()) d.thread.join();
  d.server.reset();
}

int Simulator::port() const { return impl_->port; }
std::string Simulator::base_url() const {
  return impl_->catalogue.hosts.scheme + "127.0.0.1:" + std::to_string(impl_->port);
}
const std::string& Simulator::certificate_pem() const { return impl_->tls.certificate_pem; }
const std::vector<CatalogueShop>& Simulator::shops() const { return impl_->catalogue.shops; }
const CatalogueItem* Simulator::item(const std::string& id) const { return impl_->catalogue.find(id); }

// The pointers point into the current catalogue, which start() replaces.
std::vector<const CatalogueItem*> Simulator::items() const {
  std::vector<const CatalogueItem*> out;
  for (const auto& it : impl_->catalogue.items) out.push_back(&it);
  return out;
}

const std::vector<KeyPairText>& Simulator::keys() const { return impl_->catalogue.keys; }
const Options& Simulator::options() const { return impl_->options; }

void Simulator::set_faults(const Faults& faults) {
  std::lock_guard lock(impl_->mu);
  // Takes effect from the next request, since handle copies the faults once at its start.
  impl_->faults = faults;
}

kestrova::ServerSettings Simulator::server_settings() const {
  const Hosts& h = impl_->catalogue.hosts;
  kestrova::ServerSettings s;
  s.config_endpoint = impl_->config_endpoint();
  // With tls the gateway is named with its scheme.
  s.api_gateway_host = impl_->options.tls ? h.scheme + h.loopback : h.loopback;
  s.detail_host = h.detail;
  s.tmall_detail_host = h.tmall_detail;
  s.taobao_detail_host = h.taobao_detail;
  s.news_page = base_url() + "/news.htm";
  s.help_page = base_url() + "/help.htm";
  s.service_page = base_url() + "/service.htm";
  // A non-positive fetch_timeout keeps the ServerSettings default.
  if (impl_->options.fetch_timeout > 0) s.fetch_timeout = impl_->options.fetch_timeout;
  return s;
}

// Creates dir/options, writes the PEM there only when a TLS identity exists and records its
// absolute path as ca_file, then saves the settings. Any failure along the way returns false.
bool Simulator::write_home(const std::filesystem::path& dir) const {
  std::error_code ec;
  std::filesystem::create_directories(dir / "options", ec);
  if (ec) return false;
  kestrova::ServerSettings settings = server_settings();
  if (!impl_->tls.certificate_pem.empty()) {
    const std::filesystem::path pem = std::filesystem::absolute(dir / "options" / "kestrova-sim.pem", ec);
    std::ofstream out(pem, std::ios::binary | std::ios::trunc);
    out << impl_->tls.certificate_pem;
    out.close();
    if (!out) return false;
    settings.ca_file = pem.string();
  }
  return kestrova::save_server_settings(dir, settings);
}

// Takes the same exclusive lock as the admin advance request, so it waits for any answers in
// progress.
std::vector<MarketChange> Simulator::advance_market(int days) { return impl_->advance(days); }

std::vector<MarketChange> Simulator::market_changes(int after_day) const {
  std::shared_lock lock(impl_->market_mu);
  // Same filter as the admin changes request: days strictly after after_day.
  return impl_->changes_after(after_day);
}

int Simulator::market_day() const {
  std::shared_lock lock(impl_->market_mu);
  return impl_->day;
}

// Returns a copy of the log taken under mu, so it is consistent with requests still arriving.
std::vector<std::string> Simulator::request_log() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}

// The same JSON the server returns for "/" on a host that is not a shop.
std::string Simulator::summary_json() const {
  return sim::summary_json(impl_->catalogue, impl_->options, impl_->config_endpoint(),
                           impl_->catalogue.hosts.loopback);
}

// Takes a full URL or a bare path, decodes its path as the server would, and applies the current
// image faults, so the result matches what a fetch of that URL would get.
ImageAnswer Simulator::image_answer(const std::string& url) const { return impl_->image(path_of_url(url)); }

}  // namespace kestrova::sim
