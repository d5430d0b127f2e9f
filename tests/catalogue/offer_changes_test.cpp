// The comparison a check makes, over hand-written answers: one before and one after per kind of
// change, read by the program's own document loader and snapshot reader.
#include "catalogue/offer_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/xml_document.h"
#include "catalogue/check_run.h"
#include "net/transfer.h"
#include "support/files.h"
#include "test_data.h"

namespace kestrova {
namespace {

// Reads a fixture from KESTROVA_TEST_DATA/offer_changes/ and loads it with the same two flags the
// check run passes to the loader.
XmlDocument load(const std::string& name) {
  XmlDocument doc;
  doc.load(test::read_bytes(std::string(KESTROVA_TEST_DATA) + "/offer_changes/" + name), true, true);
  return doc;
}

CatalogueEntry entry_of(const std::string& name) {
  CatalogueEntry e;
  // copied and last_seen start equal, so every comparison below is made against the values in
  // before.xml.
  e.copied = e.last_seen = read_offer_snapshot(load(name));
  e.offer_id = e.copied.offer_id;
  return e;
}

// A transfer that succeeded with HTTP 200, so judge_document decides from the document's content
// alone.
TransferResult answered() {
  TransferResult t;
  t.outcome = TransferOutcome::Ok;
  t.http_status = 200;
  return t;
}

// One line per change, with before and after in brackets, so a mismatch shows as a readable text
// diff and the order of changes counts.
std::string rows(const std::vector<OfferChange>& changes) {
  std::string out;
  for (const auto& c : changes) out += c.what + " [" + c.before + "] -> [" + c.after + "]\n";
  return out;
}

// reason defaults to empty, which is what every case with no given reason expects judge_document
// to return.
struct Case {
  const char* after;
  CheckOutcome outcome;
  std::vector<OfferChange> changes;  // a title row is checked apart (see below)
  const char* reason = "";
};

TEST(OfferChangesTest, EachKindOfChangeFromItsFixturePair) {
  const CatalogueEntry before = entry_of("before.xml");
  ASSERT_EQ(before.offer_id, "612345678901");
  ASSERT_EQ(before.last_seen.price, "16.90");
  // The expected SKU rows below name all three SKUs, so the fixture must parse to exactly three.
  ASSERT_EQ(before.last_seen.skus.size(), 3u) << "the two children of the first colour and the second colour";
  const std::vector<Case> cases = {
      {"after_unchanged.xml", CheckOutcome::Unchanged, {}},
      {"after_price_up.xml",
       CheckOutcome::Changed,
       {{"price", "16.90", "18.60"},
        {"sku_price", "7890121:12.50", "7890121:13.75"},
        {"sku_price", "7890122:13.00", "7890122:14.30"},
        {"sku_price", "7890123:12.50", "7890123:13.75"}}},
      // "15.2" is a price as much as "15.20"; a SKU whose price stands is no change.
      {"after_price_down.xml",
       CheckOutcome::Changed,
       {{"price", "16.90", "15.2"}, {"sku_price", "7890123:12.50", "7890123:11.90"}}},
      {"after_sku_added.xml", CheckOutcome::Changed, {{"sku_added", "", "7890129"}}},
      {"after_sku_gone.xml", CheckOutcome::Changed, {{"sku_gone", "7890123", ""}}},
      {"after_sku_out_of_stock.xml", CheckOutcome::Changed, {{"out_of_stock", "7890121:120", "7890121:0"}}},
      {"after_sku_back_in_stock.xml", CheckOutcome::Changed, {{"back_in_stock", "7890122:0", "7890122:35"}}},
      {"after_out_of_stock.xml", CheckOutcome::Changed, {{"out_of_stock", "850", "0"}}},
      // A closed offer is gone whatever else moved with it.
      {"after_closed.xml", CheckOutcome::Gone, {{"gone", "published", "member expired"}}, "member expired"},
      {"after_not_found.xml", CheckOutcome::Gone, {{"gone", "published", "商品不存在"}}, "商品不存在"},
      {"after_refused.xml",
       CheckOutcome::NotChecked,
       {},
       "refused: App key is forbidden or over its call limit"},
      {"after_no_offer.xml", CheckOutcome::NotChecked, {}, "no offer in the answer"},
  };
  for (const Case& c : cases) {
    // Every failure in the loop names the fixture it came from.
    SCOPED_TRACE(c.after);
    const XmlDocument doc = load(c.after);
    const CheckResult r = judge_document(before, doc, false, answered());
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(rows(r.changes), rows(c.changes));
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.offer_id, "612345678901");
    // seen holds the new values for Changed and Unchanged, and also for the closed offer, which
    // still answered. It is empty for not-found and for NotChecked.
    EXPECT_EQ(r.seen.has_value(), c.outcome == CheckOutcome::Changed ||
                                      c.outcome == CheckOutcome::Unchanged ||
                                      std::string(c.after) == "after_closed.xml")
        << "the new values are kept whenever the offer answered";
  }
}

TEST(OfferChangesTest, TitleChangeCarriesBothTitles) {
  const CatalogueEntry before = entry_of("before.xml");
  // Titles are checked apart, by substring, because the new title's exact text lives only in its
  // fixture.
  const CheckResult r = judge_document(before, load("after_title.xml"), false, answered());
  ASSERT_EQ(r.outcome, CheckOutcome::Changed);
  ASSERT_EQ(r.changes.size(), 1u) << rows(r.changes);
  EXPECT_EQ(r.changes[0].what, "title");
  EXPECT_EQ(r.changes[0].before, before.last_seen.title);
  EXPECT_NE(r.changes[0].after.find("【降价】"), std::string::npos);
  EXPECT_NE(r.changes[0].after.find("\"大容量\""), std::string::npos);
}

TEST(OfferChangesTest, ChangesAreMeasuredFromTheLastAnswerSeen) {
  // Copied at 16.90, seen at 18.60 by the last check: the same 18.60 now is no change.
  CatalogueEntry e = entry_of("before.xml");
  // The last check saw 18.60, and the comparison starts from last_seen rather than copied, so the
  // same 18.60 again gives Unchanged.
  e.last_seen = read_offer_snapshot(load("after_price_up.xml"));
  EXPECT_EQ(judge_document(e, load("after_price_up.xml"), false, answered()).outcome,
            CheckOutcome::Unchanged);
  const CheckResult down = judge_document(e, load("before.xml"), false, answered());
  ASSERT_FALSE(down.changes.empty());
  // Only the first row is checked: the price falls back from 18.60 to 16.90, measured from
  // last_seen.
  EXPECT_EQ(rows({down.changes[0]}), rows({{"price", "18.60", "16.90"}}));
}

TEST(OfferChangesTest, NothingCameOrEveryPairRefused) {
  const CatalogueEntry before = entry_of("before.xml");
  TransferResult timed_out;
  timed_out.outcome = TransferOutcome::TimedOut;
  timed_out.detail = "timed out after 5 s";
  // An empty document with a timed-out transfer: the reason is "network: " followed by the
  // transfer's detail.
  const CheckResult lost = judge_document(before, XmlDocument(), false, timed_out);
  EXPECT_EQ(lost.outcome, CheckOutcome::NotChecked);
  EXPECT_EQ(lost.reason, "network: timed out after 5 s");
  const CheckResult refused = judge_document(before, load("after_refused.xml"), true, answered());
  EXPECT_EQ(refused.outcome, CheckOutcome::NotChecked);
  EXPECT_EQ(refused.reason, "refused by every key pair: App key is forbidden or over its call limit");
  // Refusals go to the next pair; an answer about the offer itself does not.
  EXPECT_FALSE(is_offer_error(load("after_refused.xml")));
  EXPECT_TRUE(is_offer_error(load("after_not_found.xml")));
  EXPECT_FALSE(is_offer_error(load("before.xml")));
}

TEST(OfferChangesTest, StockCountsThatWereNotGivenSayNothing) {
  OfferSnapshot a, b;
  a.offer_status = b.offer_status = kPublished;
  a.skus = {{"1", "5.00", -1, ""}, {"2", "5.00", 3, ""}};
  b.skus = {{"1", "5.00", 0, ""}, {"2", "5.00", -1, ""}};
  a.amount_on_sale = -1;
  b.amount_on_sale = 0;
  // Each side has -1 where the other has a count (SKU 1: -1 → 0, SKU 2: 3 → -1, amount: -1 → 0),
  // and none of these is reported, so -1 is never compared.
  EXPECT_EQ(rows(compare_offers(a, b)), "");
  // Prices that are no numbers compare as text.
  a.price = "面议";
  b.price = "面议";
  // Two equal texts that are not numbers compare equal as text and give no row.
  EXPECT_EQ(rows(compare_offers(a, b)), "");
  b.price = "9.90";
  // Once one side is a number, the change is reported with both texts as they were given.
  EXPECT_EQ(rows(compare_offers(a, b)), "price [面议] -> [9.90]\n");
}

TEST(OfferChangesTest, ChangesInWords) {
  struct Words {
    OfferChange change;
    const char* text;
  };
  for (const Words& w : std::vector<Words>{
           {{"price", "16.90", "18.60"}, "价格 16.90 → 18.60（+1.70，+10.1%）"},
           {{"price", "20", "15"}, "价格 20 → 15（-5.00，-25.0%）"},
           {{"sku_price", "7890121:12.50", "7890121:13.75"},
            "SKU 7890121 价格 12.50 → 13.75（+1.25，+10.0%）"},
           {{"sku_added", "", "7890129"}, "新增 SKU 7890129"},
           {{"sku_gone", "7890123", ""}, "SKU 7890123 已下架"},
           {{"out_of_stock", "7890121:120", "7890121:0"}, "SKU 7890121 售罄（120 → 0）"},
           {{"back_in_stock", "0", "35"}, "宝贝到货（0 → 35）"},
           {{"gone", "published", "商品不存在"}, "货源已失效：商品不存在"},
       }) {
    // The wording depends on both what and the shape of the values: back_in_stock with bare counts
    // (0, 35) gives a whole-offer sentence that names no SKU.
    EXPECT_EQ(describe_change(w.change), w.text);
  }
}

}  // namespace
}  // namespace kestrova
