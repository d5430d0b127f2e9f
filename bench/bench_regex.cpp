// Find-all over descriptions and listing pages full of tags the pattern cannot end on, at 100 KB
// and 1 MB: the time per byte must stay flat (linear growth), where a backtracking engine grows
// with the square of the size.
#include <benchmark/benchmark.h>

#include <string>

#include "itemlist/listing_layouts.h"
#include "text/regex_matcher.h"

namespace {

const char* const kImageTag = R"re(<IMG .*?"http://(.*?)".*?>)re";

// Real image tags every 20th tag; the rest are https or single-quoted ones.
std::string description(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    if (i % 20 == 0) {
      text += "<p>图片说明</p><IMG src=\"http://img.example/" + std::to_string(i) + ".jpg\" border=0>";
    } else if (i % 2) {
      text += "<img src=\"https://img.example/s" + std::to_string(i) + ".jpg\">";
    } else {
      text += "<img src='http://img.example/q" + std::to_string(i) + ".jpg'>";
    }
  }
  return text;
}

// A listing page: item links of the second layout among links that never complete.
std::string listing(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    if (i % 10 == 0) {
      text +=
          "<a class=\"item-name\" href=\"/offer?id=" + std::to_string(i) + "\" target=\"_blank\">商品</a>";
      text += "<span class=\"c-price\">12.50</span>";
    } else {
      text += "<a class=\"item-name\" href=\"/o?x=" + std::to_string(i) + "\">\n";
    }
  }
  return text;
}

void BM_DescriptionImageTags(benchmark::State& state) {
  const std::string text = description(static_cast<size_t>(state.range(0)));
  kestrova::RegexMatcher m;
  m.compile(kImageTag);
  int found = 0;
  for (auto _ : state) {
    found = m.execute(text);
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = found;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DescriptionImageTags)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_ListingPageItems(benchmark::State& state) {
  const std::string text = listing(static_cast<size_t>(state.range(0)));
  const kestrova::PerlRegex items(kestrova::kListingLayouts[1].items);
  size_t found = 0;
  for (auto _ : state) {
    found = items.find_all(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["matches"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ListingPageItems)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
