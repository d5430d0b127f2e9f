// Image servers (real bytes of five formats, missing and empty answers) and fault injection.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "api/offer_get.h"
#include "net/image_download.h"
#include "sim/simulator.h"
#include "sim_client.h"

using kestrova::sim::Faults;
using kestrova::sim::Options;
using kestrova::sim::Simulator;

namespace {

// Erases each occurrence of what, searching again from the start after every erase, so a match
// formed by joining the text around an earlier removal also goes: without("a&amp;amp;b", "amp;")
// gives "a&amp;b" and then "a&b".
std::string without(std::string s, const std::string& what) {
  for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
  return s;
}

// The type the generator names a description image after, from its first bytes.
std::string magic(const std::string& b) {
  // compare(0, n, m) compares no more than the body holds, so a body shorter than the signature
  // simply fails to match; the checks below run in order, the first match wins, and "?" never
  // equals an extension.
  auto starts = [&b](std::string_view m) { return b.compare(0, m.size(), m) == 0; };
  // JPEG files open with these two bytes.
  if (starts("\xFF\xD8")) return "jpg";
  if (starts("GIF89a") || starts("GIF87a")) return "gif";
  if (starts("\x89PNG")) return "png";
  if (starts("BM")) return "bmp";
  // WebP files are RIFF containers that name their form type at byte offset 8, so "RIFF" alone
  // does not decide the type.
  if (starts("RIFF") && b.compare(8, 4, "WEBP") == 0) return "webp";
  return "?";
}

// A failed start is only recorded by a non-fatal expectation; the simulator is still returned and
// the calling test goes on with it.
std::unique_ptr<Simulator> started(Options o) {
  auto sim = std::make_unique<Simulator>(o);
  EXPECT_TRUE(sim->start());
  return sim;
}

}  // namespace

// Every image address of the catalogue must answer with exactly the status and bytes image_answer
// predicts, and across one shop of fourteen items every format, missing and empty answers, and
// each description-address spelling must turn up at least once.
TEST(ImagesTest, ServedAsTheCatalogueSays) {
  Options o;
  o.shops = 1;
  o.items = 14;
  auto sim = started(o);
  std::map<std::string, int> formats;
  int missing = 0, empty = 0, taobao = 0, elsewhere = 0, odd_case = 0, ideographs = 0;
  for (const auto* item : sim->items()) {
    // A copy, so description and SKU picture addresses can be appended without touching the item.
    std::vector<std::string> urls = item->image_urls;
    for (const auto& u : item->description_image_urls) {
      // as the generator fetches them: "amp;" and the "_.webp" suffix removed
      urls.push_back(without(without(u, "amp;"), "_.webp"));
      (u.find("taobao") != std::string::npos ? taobao : elsewhere) += 1;
      // find is case-sensitive, so this mixed-case host spelling is counted on its own and is not
      // part of the lowercase count.
      odd_case += u.find("TaoBao") != std::string::npos;
      ideographs += u.find("细节图") != std::string::npos;
    }
    for (const auto& p : item->sku_pics) urls.push_back(p.url);
    for (const auto& url : urls) {
      Answer a = sim_get(sim->port(), url);
      auto expected = sim->image_answer(url);
      // The first address whose status or body differs ends the test, and the message names that
      // address.
      ASSERT_EQ(a.status, expected.status) << url;
      ASSERT_EQ(a.body, expected.bytes) << url;
      if (a.status == 404) {
        ++missing;
      } else if (a.body.empty()) {
        ++empty;
      } else {
        // The extension is the text after the last dot with any query cut off: "x/1.png?w=2" gives
        // "png?w=2" and then "png"; with no '?' the whole tail is kept.
        std::string ext = url.substr(url.rfind('.') + 1);
        ext = ext.substr(0, ext.find('?'));
        EXPECT_EQ(magic(a.body), ext) << url;
        formats[ext] += 1;
        // A second request to the same address must return byte-for-byte the same body.
        EXPECT_EQ(sim_get(sim->port(), url).body, a.body) << "same address, same bytes";
      }
    }
  }
  // formats is read with operator[], so a format never served reads as 0 and fails here.
  for (const char* f : {"jpg", "png", "gif", "bmp", "webp"}) EXPECT_GT(formats[f], 0) << f;
  EXPECT_GT(missing, 0);
  EXPECT_GT(empty, 0);
  EXPECT_GT(taobao, 0);
  EXPECT_GT(elsewhere, 0);
  EXPECT_GT(odd_case, 0);
  EXPECT_GT(ideographs, 0);

  // an ideograph in the path, sent raw (UTF-8) or percent-encoded in GBK, is the same image
  const std::string host = "http://img.localhost:" + std::to_string(sim->port());
  Answer raw = sim_get(sim->port(), host + "/img/desc/1_细节图.jpg");
  Answer gbk = sim_get(sim->port(), host + "/img/desc/1_%CF%B8%BD%DA%CD%BC.jpg");
  EXPECT_EQ(raw.status, 200);
  EXPECT_FALSE(raw.body.empty());
  // Only the raw request's status and body are checked on their own; equal bodies then show that
  // the encoded request reached the same non-empty image.
  EXPECT_EQ(raw.body, gbk.body);
}

// The heavier marketplace: many description images in the mixed forms, photo-sized images, a
// handshake cost per connection and connections kept for further requests.
TEST(ImagesTest, MixedDescriptionsPhotoSizesAndKeptConnections) {
  Options o;
  o.shops = 1;
  o.items = 3;
  // Twelve description images per item, of which the checks below expect exactly two https
  // addresses, two with the ideograph name and two used as background attributes.
  o.desc_images = 12;
  // The size bounds are in kilobytes and are checked below as 50*1024 and 300*1024 bytes.
  o.image_min_kb = 50;
  o.image_max_kb = 300;
  o.connect_ms = 20;
  auto sim = started(o);
  kestrova::ImageSession session;  // keeps its connection between the downloads below
  for (const auto* item : sim->items()) {
    ASSERT_EQ(item->description_image_urls.size(), 12u);
    int https = 0, ideographs = 0, backgrounds = 0;
    for (const auto& u : item->description_image_urls) {
      // rfind starting at position 0 can only match at the start, so this tests for the prefix.
      https += u.rfind("https://", 0) == 0;
      ideographs += u.find("详情图") != std::string::npos;
      // An address counts as a background only where the details text holds it directly after
      // background=".
      backgrounds += item->details.find("background=\"" + u) != std::string::npos;
    }
    EXPECT_EQ(https, 2);
    EXPECT_EQ(ideographs, 2);
    EXPECT_EQ(backgrounds, 2);
    // The details must also carry at least one single-quoted src attribute with a plain http
    // address.
    EXPECT_NE(item->details.find("src='http://"), std::string::npos);
    std::vector<std::string> urls = item->image_urls;
    for (const auto& u : item->description_image_urls)
      if (u.rfind("http://", 0) == 0) urls.push_back(without(u, "amp;"));
    for (const auto& url : urls) {
      const auto expected = sim->image_answer(url);
      // No address checked here may be missing or empty; a non-200 prediction ends the test.
      ASSERT_EQ(expected.status, 200) << url;
      EXPECT_GE(expected.bytes.size(), 50u * 1024) << url;
      EXPECT_LE(expected.bytes.size(), 300u * 1024) << url;
      std::string ext = url.substr(url.rfind('.') + 1);
      EXPECT_EQ(magic(expected.bytes), ext.substr(0, ext.find('?'))) << url;
      // The shared session must download each address within five seconds and return the predicted
      // bytes.
      EXPECT_EQ(session.download(url, std::chrono::seconds(5)).body, expected.bytes) << url;
    }
  }
}

// Each knob is set alone with rate 1, and f = {} clears the previous one first, so every check
// sees the effect of a single fault.
TEST(FaultsTest, EachKnobChangesTheAnswers) {
  Options o;
  o.shops = 1;
  o.items = 3;
  auto sim = started(o);
  const auto& key = sim->keys()[0];
  const std::string api = kestrova::build_offer_get_address(sim->items()[0]->id, key.appkey, key.appsecret,
                                                            sim->server_settings().api_gateway_host);
  const std::string page = sim->shops()[0].address + "page/offerlist.htm";
  const std::string image = sim->items()[0]->image_urls[0];
  // A baseline with no faults set; the checks below rely on toReturn being present here to show
  // that the fault removed it.
  ASSERT_NE(sim_get(sim->port(), api).body.find("<toReturn>"), std::string::npos);

  Faults f;
  f.fail_rate = 1;
  sim->set_faults(f);
  Answer failed = sim_get(sim->port(), api);
  // A failed call carries a msg element and no toReturn result.
  EXPECT_NE(failed.body.find("<msg>"), std::string::npos);
  EXPECT_EQ(failed.body.find("<toReturn>"), std::string::npos);

  f = {};
  f.malformed_rate = 1;
  sim->set_faults(f);
  Answer malformed = sim_get(sim->port(), api);
  EXPECT_FALSE(malformed.body.empty());
  // A malformed answer is non-empty yet lacks the closing toReturn tag.
  EXPECT_EQ(malformed.body.find("</toReturn>"), std::string::npos);

  f = {};
  f.empty_rate = 1;
  sim->set_faults(f);
  // An empty answer keeps status 200 for both the API address and a shop page; only the body goes.
  for (const auto& url : {api, page}) {
    Answer a = sim_get(sim->port(), url);
    EXPECT_EQ(a.status, 200) << url;
    EXPECT_EQ(a.body, "") << url;
  }

  f = {};
  f.image_404_rate = 1;
  sim->set_faults(f);
  EXPECT_EQ(sim_get(sim->port(), image).status, 404);
  f = {};
  f.image_empty_rate = 1;
  sim->set_faults(f);
  Answer empty_image = sim_get(sim->port(), image);
  EXPECT_EQ(empty_image.status, 200);
  EXPECT_EQ(empty_image.body, "");

  f = {};
  // Latency alone delays the answer but still ends in 200 within sim_get's default five-second
  // limit.
  f.latency_ms = 20;
  sim->set_faults(f);
  EXPECT_EQ(sim_get(sim->port(), page).status, 200);

  // a hang outlasts a short client time-out; stopping does not wait for it
  f = {};
  f.hang_rate = 1;
  // A 60-second hang against a 0.3-second read limit: sim_get gets no answer and reports status 0.
  f.hang_ms = 60000;
  sim->set_faults(f);
  EXPECT_EQ(sim_get(sim->port(), page, 0.3).status, 0);
  sim->stop();
  // After stop the port no longer answers, so this request also gives status 0.
  EXPECT_EQ(sim_get(sim->port(), page, 0.3).status, 0);
}

// With a 30% image_404_rate set from the start, each image address is asked twice and must get the
// same status both times, and the share of 404s must fall well inside the 0–1 range.
TEST(FaultsTest, AShareOfAddressesFailsTheSameWayEachTime) {
  Options o;
  o.shops = 1;
  o.items = 30;
  o.faults.image_404_rate = 0.3;
  auto sim = started(o);
  int missing = 0, total = 0;
  for (const auto* item : sim->items()) {
    for (const auto& url : item->image_urls) {
      int status = sim_get(sim->port(), url).status;
      EXPECT_EQ(sim_get(sim->port(), url).status, status) << url;
      missing += status == 404;
      ++total;
    }
  }
  // Integer division: with 95 addresses total/10 is 9 and total/2 is 47, so between 10 and 46 must
  // be missing.
  EXPECT_GT(missing, total / 10);
  EXPECT_LT(missing, total / 2);
}
