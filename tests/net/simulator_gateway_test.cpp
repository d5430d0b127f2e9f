/*
 * Checks the simulator's gateway signature check from both sides. It starts a simulator with one
 * shop and three items and builds an offer.get address for the first item, signed with the first
 * key pair. Fetching that address must return the item's offerId and no msg element. Two altered
 * copies of the address must each come back with a msg element and no offerId: one has a single
 * signature character changed, and the other keeps the old signature but asks for the last
 * catalogue item instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "api/offer_get.h"
#include "net/page_fetcher.h"
#include "sim/simulator.h"

namespace kestrova {
namespace {

TEST(SimulatorGateway, AcceptsOurSignedAddressAndRefusesATamperedOne) {
  sim::Options options;
  options.shops = 1;
  options.items = 3;
  sim::Simulator simulator(options);
  ASSERT_TRUE(simulator.start());
  ASSERT_FALSE(simulator.items().empty());
  ASSERT_FALSE(simulator.keys().empty());
  const sim::CatalogueItem& item = *simulator.items().front();
  const sim::KeyPairText& key = simulator.keys().front();
  const std::string address = build_offer_get_address(item.id, key.appkey, key.appsecret,
                                                      simulator.server_settings().api_gateway_host);

  const std::string accepted = fetch_page(address);
  EXPECT_NE(accepted.find("<offerId>" + item.id + "</offerId>"), std::string::npos);
  EXPECT_EQ(accepted.find("<msg>"), std::string::npos);

  // One changed character of the signature, or another item under the same signature.
  std::string bad_signature = address;
  const size_t sig = bad_signature.find("_aop_signature=");
  ASSERT_NE(sig, std::string::npos);
  // "_aop_signature=" is 15 characters, so sig + 15 is the signature's first character.
  char& first = bad_signature[sig + 15];
  // Writing '1' over a '0' and '0' over anything else changes the character whatever it was.
  first = first == '0' ? '1' : '0';
  std::string other_item = address;
  const size_t id = other_item.find("offerId=" + item.id);
  ASSERT_NE(id, std::string::npos);
  // id + 8 skips "offerId=" and replaces exactly the old id's length, so the signature part of the
  // address is left as it was.
  other_item.replace(id + 8, item.id.size(), simulator.items().back()->id);
  for (const std::string& tampered : {bad_signature, other_item}) {
    SCOPED_TRACE(tampered);
    const std::string refused = fetch_page(tampered);
    EXPECT_NE(refused.find("<msg>"), std::string::npos);
    EXPECT_EQ(refused.find("<offerId>"), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrova
