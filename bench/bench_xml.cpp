// Loading and reading an offer.get response: XmlDocument beside pugixml on the same bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/xml_document.h"
#include "api/xml_node_store.h"
#ifdef KESTROVA_HAVE_PUGIXML
#include <pugixml.hpp>
#endif

namespace {

using kestrova::XmlDocument;

// Every field path in read_every_field starts with this, matching the nesting make_response writes
// down to the toReturn element.
const std::string kItem = "rsp/Responses/Response/Result/result/toReturn";

// A response the size of a real one (about 60 KB of UTF-8): 20 images, price ranges, 15 features,
// SKUs with children and a long HTML description inside CDATA. Shape 0 has 30 SKUs as 6 colours
// with 5 sizes each and a 37 KB description; shape 1 is markup-heavy: 30 colours with 5 sizes each
// (150 SKUs) and the description fills the rest.
std::string make_response(int shape) {
  // color(s) below takes a name as color_names[s % 6] and appends s / 6, so shape 1's 30 colours
  // stay distinct: s = 7 gives "黑色1", s = 29 gives "卡其4".
  const char* color_names[] = {"白色", "黑色", "红色", "藏青", "灰色", "卡其"};
  const char* sizes[] = {"S", "M", "L", "XL", "XXL"};
  // Each colour gets five size children, so shape 0 has 6 SKUs with 30 children and shape 1 has 30
  // SKUs with 150 children.
  const int colors = shape == 0 ? 6 : 30;
  // The target size of the response; the description loop pads up to it, so a shape with more SKU
  // markup gets a shorter description.
  const size_t total = 60 * 1024;
  std::string x =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp>\n <Responses>\n  <Response>\n   <Result>\n";
  x += "    <total>1</total>\n    <result>\n     <toReturn>\n";
  // Appends one element with its text on its own line; used for the flat fields only, while nested
  // ones are written out by hand.
  auto field = [&](const std::string& name, const std::string& value) {
    x += "      <" + name + ">" + value + "</" + name + ">\n";
  };
  field("offerId", "40581234567");
  field("isPrivate", "false");
  field("detailsUrl", "http://detail.example/offer/40581234567.html");
  field("type", "SALE");
  field("tradeType", "1");
  field("postCategryId", "1031910");
  field("offerStatus", "published");
  field("memberId", "b2b-1234567890abc");
  field("subject", "2015夏季新款 纯棉短袖T恤 男士圆领修身 大码宽松半袖打底衫 厂家直销");
  field("qualityLevel", "3");
  field("isOfferSupportOnlineTrade", "true");
  field("tradingType", "6");
  field("isSupportMix", "true");
  field("unit", "件");
  field("priceUnit", "元");
  field("amount", "50000");
  field("amountOnSale", "48700");
  field("saledCount", "1300");
  x += "      <retailPrice><amount>39.00</amount><currency>CNY</currency></retailPrice>\n";
  x += "      <unitPrice><amount>18.50</amount><currency>CNY</currency></unitPrice>\n";
  field("termOfferProcess", "-1");
  field("freightTemplateId", "1");
  field("sendGoodsId", "2");
  field("productUnitWeight", "0.25");
  field("freightType", "T");
  field("isSkuOffer", "true");
  field("isSkuTradeSupported", "true");
  field("gmtCreate", "20150601102030000+0800");
  field("gmtModified", "20150615032850000+0800");
  for (int i = 0; i < 15; ++i) {
    x += "      <productFeatureList><fid>" + std::to_string(280 + i) + "</fid><name>属性" +
         std::to_string(i) + "</name><value>纯棉 面料" + std::to_string(i) +
         "</value></productFeatureList>\n";
  }
  const char* ranges[][2] = {{"2-9", "18.50"}, {"10-99", "16.80"}, {"100-999", "15.00"}, {"1000", "13.80"}};
  for (const auto& r : ranges) {
    x += std::string("      <priceRanges><range>") + r[0] + "</range><price>" + r[1] +
         "</price></priceRanges>\n";
  }
  // Called for each SKU and again for each skuPics entry, so the name an SKU value holds is the
  // same one its picture element is named by.
  auto color = [&](int s) { return color_names[s % 6] + std::to_string(s / 6); };
  for (int s = 0; s < colors; ++s) {
    x += "      <skuArray>\n       <fid>3216</fid><value>" + color(s) + "</value><specId>spec" +
         std::to_string(s) +
         "</specId><price>18.50</price><retailPrice>39.00</retailPrice><canBookCount>500</canBookCount>"
         "<saleCount>12</saleCount>\n";
    for (int c = 0; c < 5; ++c) {
      x += "       <children><fid>450</fid><value>" + std::string(sizes[c]) + "</value><specId>spec" +
           std::to_string(s) + "-" + std::to_string(c) +
           "</specId><price>18.50</price><retailPrice>39.00</retailPrice><canBookCount>100</canBookCount>"
           "<saleCount>3</saleCount></children>\n";
    }
    x += "      </skuArray>\n";
  }
  // read_every_field reads this element through the paths skuPics/3216 and skuPics/@1/@1.
  x += "      <skuPics><3216>";
  for (int s = 0; s < colors; ++s) {
    x += "<" + color(s) + ">http://img.example/sku/" + std::to_string(s) + ".jpg</" + color(s) + ">";
  }
  x += "</3216></skuPics>\n";
  std::string images;
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    images += "      <imageList><size1URI>http://img.example/" + n +
              ".64x64.jpg</size1URI><summImageURI>http://img.example/" + n +
              ".summ.jpg</summImageURI><originalImageURI>http://img.example/" + n +
              ".jpg</originalImageURI></imageList>\n";
  }
  const std::string tail =
      "     </toReturn>\n    </result>\n   </Result>\n  </Response>\n </Responses>\n</rsp>\n";
  x += "      <details><![CDATA[";
  // The description stops where the images, the tail and 16 bytes still fit under total; the 16
  // covers the 14-byte "]]></details>\n" closing that follows.
  const size_t description_end = total - images.size() - tail.size() - 16;
  // The last paragraph can run past description_end, so the response ends near 60 KB rather than
  // exactly on it; naming each image after x.size() keeps every paragraph's text different.
  while (x.size() < description_end) {
    x += "<p style=\"text-align:center;font-size:14px\"><span>纯棉面料，透气舒适，做工精细，版型修身。</span>"
         "<img src=\"http://img.example/desc/" +
         std::to_string(x.size()) + ".jpg\" width=\"750\"/></p>\n";
  }
  x += "]]></details>\n" + images + tail;
  return x;
}

const std::string& response(int shape) {
  // Both shapes are built once, on the first call, and shared by every benchmark; shape must be 0
  // or 1, the only Arg values registered.
  static const std::string bytes[2] = {make_response(0), make_response(1)};
  return bytes[shape];
}

// Every field a run reads, the way it reads them; returns the number of values seen.
int read_every_field(XmlDocument& doc) {
  // Every read counts one when the text it returns is not empty, so the result measures how many
  // of the expected values were found.
  int seen = doc.get_text("@1/msg").empty() ? 0 : 1;
  for (const char* f :
       {"subject", "amount", "productUnitWeight", "unit", "retailPrice/amount", "amountOnSale",
        "postCategryId", "sendGoodsId", "freightTemplateId", "termOfferProcess", "isSkuTradeSupported",
        "details", "skuPics/3216", "skuPics/@1/@1"}) {
    seen += doc.get_text(kItem + "/" + f).empty() ? 0 : 1;
  }
  // Reads the fields of the element the path names, then removes it so that the next repeated
  // element is the one the path names; stops when child_count reports 0 for the path.
  auto drain = [&](const std::string& path, std::initializer_list<const char*> fields) {
    while (doc.child_count(path) != 0) {
      for (const char* f : fields) seen += doc.get_text(path + "/" + f).empty() ? 0 : 1;
      doc.remove_node(path);
    }
  };
  drain(kItem + "/productFeatureList", {"fid", "value"});
  drain(kItem + "/priceRanges", {"range", "price"});
  const std::string sku = kItem + "/skuArray";
  // SKUs are drained by hand because each one's children must be drained while the SKU still
  // stands, before the SKU itself is removed.
  while (doc.child_count(sku) != 0) {
    for (const char* f : {"fid", "value", "specId", "price", "retailPrice", "canBookCount", "saleCount"}) {
      seen += doc.get_text(sku + "/" + f).empty() ? 0 : 1;
    }
    drain(sku + "/children", {"fid", "value", "specId", "price", "retailPrice", "canBookCount", "saleCount"});
    doc.remove_node(sku);
  }
  drain(kItem + "/imageList", {"originalImageURI"});
  return seen;
}

void BM_XmlDocumentLoad(benchmark::State& state) {
  const std::string& bytes = response(static_cast<int>(state.range(0)));
  XmlDocument doc;
  for (auto _ : state) {
    // The same document is loaded again on each iteration, so the time includes whatever load does
    // to replace the earlier content.
    benchmark::DoNotOptimize(doc.load(bytes, true, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // Reports the response size so the two shapes can be compared per KB.
  state.counters["KB"] = static_cast<double>(bytes.size()) / 1024;
}
BENCHMARK(BM_XmlDocumentLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The loader without the encoding step (the text is already UTF-8).
void BM_XmlStoreParseOnly(benchmark::State& state) {
  const std::string& bytes = response(static_cast<int>(state.range(0)));
  kestrova::XmlNodeStore store;
  for (auto _ : state) {
    store.clear();
    // The copy is made inside the timed loop because extract_cdata works on the text it is given;
    // each iteration must start from the untouched bytes.
    std::string text = bytes;
    store.extract_cdata(text);
    benchmark::DoNotOptimize(store.parse(text, true));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_XmlStoreParseOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

#ifdef KESTROVA_HAVE_PUGIXML
void BM_PugixmlParse(benchmark::State& state) {
  const std::string& bytes = response(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A fresh document on each iteration, so its construction and release are timed along with the
    // parse.
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PugixmlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

void BM_XmlReadEveryField(benchmark::State& state) {
  XmlDocument loaded;
  loaded.load(response(static_cast<int>(state.range(0))), true, true);
  int seen = 0;
  for (auto _ : state) {
    // The copy is left out of the timing: read_every_field removes nodes, so each iteration needs
    // a whole document to drain.
    state.PauseTiming();
    XmlDocument doc = loaded;
    state.ResumeTiming();
    seen = read_every_field(doc);
    benchmark::DoNotOptimize(seen);
  }
  // Each iteration starts from the same copy, so the count from the last one stands for all of
  // them.
  state.counters["values"] = seen;
}
BENCHMARK(BM_XmlReadEveryField)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_XmlLoadAndRead(benchmark::State& state) {
  XmlDocument doc;
  for (auto _ : state) {
    // Loading again on each iteration restores the nodes the previous read removed.
    doc.load(response(static_cast<int>(state.range(0))), true, true);
    benchmark::DoNotOptimize(read_every_field(doc));
  }
}
BENCHMARK(BM_XmlLoadAndRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Draining n repeated elements that stand among n other children: linear, not quadratic.
void BM_XmlDrainRepeated(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string text = "<r><list>";
  // The n other elements come first so that finding and removing each item has to get past them; a
  // per-removal scan would make the drain quadratic in n.
  for (int i = 0; i < n; ++i) text += "<other>" + std::to_string(i) + "</other>";
  for (int i = 0; i < n; ++i) text += "<item><v>" + std::to_string(i) + "</v></item>";
  text += "<tail/></list></r>";
  XmlDocument loaded;
  loaded.load(text, true, true);
  for (auto _ : state) {
    state.PauseTiming();
    XmlDocument doc = loaded;
    state.ResumeTiming();
    int read = 0;
    // Runs n times, one item removed per pass; summing the text sizes keeps the reads from being
    // dropped.
    while (doc.child_count("r/list/item") != 0) {
      read += static_cast<int>(doc.get_text("r/list/item/v").size());
      doc.remove_node("r/list/item");
    }
    benchmark::DoNotOptimize(read);
  }
  // With Complexity() this fits the time over n = 256, 1024, 4096, 16384 and 65536 (Range stepping
  // by RangeMultiplier 4).
  state.SetComplexityN(n);
}
BENCHMARK(BM_XmlDrainRepeated)
    ->RangeMultiplier(4)
    ->Range(256, 65536)
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
