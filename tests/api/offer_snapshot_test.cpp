/*
 * Checks read_offer_snapshot, which copies an offer's compared values from a loaded answer into an
 * OfferSnapshot and leaves the document untouched. One test compares the serialised document
 * before and after the read and walks the SKU table field by field. The others show that an error
 * answer, an empty document or an amount on sale that is not a number give empty fields and -1 for
 * the amount.
 */
#include "api/offer_snapshot.h"

#include <gtest/gtest.h>

#include "api/xml_document.h"
#include "support/files.h"
#include "test_data.h"

namespace kestrova {
namespace {

XmlDocument load_fixture(const char* name) {
  XmlDocument doc;
  // A failed load is reported with the fixture's name, but the document is still returned so the
  // test goes on.
  EXPECT_EQ(doc.load(test::read_bytes(std::string(KESTROVA_TEST_DATA "/api/") + name)), 1) << name;
  return doc;
}

TEST(OfferSnapshot, ReadsEveryComparedValueWithoutConsumingTheAnswer) {
  XmlDocument doc = load_fixture("offer_snapshot.xml");
  // The serialised bytes before reading; equal bytes afterwards show the read removed nothing.
  const std::string before = doc.to_bytes();
  const OfferSnapshot o = read_offer_snapshot(doc);
  EXPECT_EQ(doc.to_bytes(), before);

  EXPECT_EQ(o.offer_id, "52011223344");
  EXPECT_EQ(o.title, "夏季 纯棉T恤 &amp; 短裤套装");  // as the marketplace sent it
  EXPECT_EQ(o.price, "45.00");                        // the retail price, as the Taobao file's column
  EXPECT_EQ(o.retail_price, "45.00");
  // Ranges interleaved with other elements still come in order; "≥50" starts at 50.
  EXPECT_EQ(o.price_ranges, "3:21.00;50:19.50;");
  EXPECT_EQ(o.amount_on_sale, 1200);
  EXPECT_EQ(o.offer_status, "published");
  EXPECT_EQ(o.gmt_modified, "20261201093000000+0800");
  // An image entry without an original address gives none.
  EXPECT_EQ(o.main_images,
            (std::vector<std::string>{"http://img.example/a.jpg", "http://img.example/c.jpg"}));

  const struct {
    const char *spec_id, *price;
    // can_book is -1 where the answer gives no count.
    long long can_book;
    const char* attributes;
  } skus[] = {
      {"red-l", "21.00", 300, "3216:红色;450:L"},
      {"red-xl", "22.00", 0, "3216:红色;450:XL"},
      {"blue", "20.00", -1, "3216:蓝色"},  // one dimension: the entry is the SKU; no count given
  };
  ASSERT_EQ(o.skus.size(), std::size(skus));
  for (std::size_t i = 0; i < o.skus.size(); ++i) {
    EXPECT_EQ(o.skus[i].spec_id, skus[i].spec_id) << i;
    EXPECT_EQ(o.skus[i].price, skus[i].price) << i;
    EXPECT_EQ(o.skus[i].can_book_count, skus[i].can_book) << i;
    EXPECT_EQ(o.skus[i].attributes, skus[i].attributes) << i;
  }
}

TEST(OfferSnapshot, ErrorAnswerAndEmptyDocumentGiveAnEmptySnapshot) {
  // Each document is copied into the loop variable; the empty XmlDocument() stands for a fetch
  // that loaded nothing.
  for (XmlDocument doc : {load_fixture("offer_get_error.xml"), XmlDocument()}) {
    const OfferSnapshot o = read_offer_snapshot(doc);
    EXPECT_TRUE(o.offer_id.empty());
    EXPECT_TRUE(o.price.empty());
    EXPECT_TRUE(o.price_ranges.empty());
    EXPECT_TRUE(o.skus.empty());
    EXPECT_TRUE(o.main_images.empty());
    EXPECT_EQ(o.amount_on_sale, -1);
  }
}

TEST(OfferSnapshot, AmountOnSaleThatIsNotANumberIsUnknown) {
  // Empty text, a word, digits followed by letters and a lone minus all count as not a number.
  for (const char* text : {"", "many", "12x", "-"}) {
    XmlDocument doc;
    ASSERT_EQ(doc.load(std::string("<rsp><Responses><Response><Result><result><toReturn><amountOnSale>") +
                       text + "</amountOnSale></toReturn></result></Result></Response></Responses></rsp>"),
              1);
    EXPECT_EQ(read_offer_snapshot(doc).amount_on_sale, -1) << text;
  }
}

}  // namespace
}  // namespace kestrova
