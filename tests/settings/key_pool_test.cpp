/*
 * Tests that parse_key_pool turns an XML key list into one appkey/appsecret pair per child of the
 * root, in document order, and that unparsable, empty or over-limit input gives an empty pool. The
 * fetch test serves keys from the simulator and checks that the pairs arrive in order. It also
 * checks that configuration_address appends logo.xml without doubling a trailing slash, and that a
 * stopped server yields an empty pool.
 */
#include "settings/key_pool.h"

#include <gtest/gtest.h>

#include "api/xml_document.h"
#include "sim/simulator.h"

namespace kestrova {
namespace {

TEST(KeyPool, OnePairPerChildInDocumentOrder) {
  ApiKeyPool pool = parse_key_pool(
      "<?xml version=\"1.0\"?><keys><k appkey=\"1111111\" appsecret=\"aaaaaaaaaa\"/><other/>"
      "<k appsecret=\"cccccccccc\" appkey=\"3333333\"></k></keys>");
  ASSERT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool[0].appkey, "1111111");
  EXPECT_EQ(pool[0].appsecret, "aaaaaaaaaa");
  EXPECT_EQ(pool[1].appkey, "");  // a child without the attributes still counts
  EXPECT_EQ(pool[1].appsecret, "");
  EXPECT_EQ(pool[2].appkey, "3333333");
  EXPECT_EQ(pool[2].appsecret, "cccccccccc");
}

TEST(KeyPool, NothingUsableGivesAnEmptyPool) {
  for (const char* body : {"", "not xml at all <", "<keys></keys>", "<keys/>"}) {
    EXPECT_TRUE(parse_key_pool(body).empty()) << body;
  }
}

// A key list with more elements than a document may hold is refused, not loaded into memory
// many times its size; the caller learns why.
TEST(KeyPool, AListPastTheElementLimitIsRefused) {
  std::string keys = "<keys><k appkey=\"1111111\" appsecret=\"aaaaaaaaaa\"/>";
  // kMaxXmlElements extra children, on top of the root and the first key, put the document past
  // the limit.
  for (int i = 0; i < kMaxXmlElements; ++i) keys += "<k/>";
  bool too_large = false;
  EXPECT_TRUE(parse_key_pool(keys + "</keys>", &too_large).empty());
  EXPECT_TRUE(too_large);
  // A call that succeeds sets too_large back to false rather than leaving the earlier true.
  EXPECT_FALSE(parse_key_pool("<keys><k/></keys>", &too_large).empty());
  EXPECT_FALSE(too_large);
}

TEST(KeyPool, FetchedFromTheConfigurationEndpoint) {
  sim::Options options;
  options.keys = 3;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  ServerSettings settings = sim.server_settings();
  ApiKeyPool pool = fetch_key_pool(settings);
  ASSERT_EQ(pool.size(), sim.keys().size());
  for (size_t i = 0; i < pool.size(); ++i) {
    EXPECT_EQ(pool[i].appkey, sim.keys()[i].appkey);
    EXPECT_EQ(pool[i].appsecret, sim.keys()[i].appsecret);
  }
  settings.config_endpoint += "/";
  EXPECT_EQ(configuration_address(settings), sim.server_settings().config_endpoint + "/logo.xml");

  sim.stop();
  EXPECT_TRUE(fetch_key_pool(settings).empty());
}

}  // namespace
}  // namespace kestrova
