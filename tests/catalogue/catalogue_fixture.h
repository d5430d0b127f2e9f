/*
 * Builds the test data shared by the catalogue tests and opens stores for them. snapshot fills
 * every OfferSnapshot field, and copied wraps one into a CopiedItem with an offer address and copy
 * details. expect_same compares two snapshots field by field. open_ok and ids_of shorten opening a
 * store and reading back the listed order.
 */
#pragma once
// Items, stores and raw SQL for the catalogue's tests.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"

namespace kestrova::test {

namespace fs = std::filesystem;

inline OfferSnapshot snapshot(const std::string& id, const std::string& price = "45.00") {
  OfferSnapshot o;
  o.offer_id = id;
  // The quotes and the SQL-like tail test that the title is stored as data and comes back byte for
  // byte.
  o.title = "夏季 纯棉T恤 \"经典\" 款 '; DROP TABLE offers; --";
  o.price = price;
  o.retail_price = price;
  o.price_ranges = "3:21.00;50:19.50;";
  // The second SKU has an empty price and a count of -1. The comparison tests treat -1 as a count
  // that was not given.
  o.skus = {{"red-l", "21.00", 300, "3216:红色;450:L"}, {"blue", "", -1, "3216:蓝色"}};
  o.amount_on_sale = 1200;
  o.offer_status = "published";
  o.gmt_modified = "20261201093000000+0800";
  o.main_images = {"http://img.example/a.jpg", "http://img.example/c.jpg"};
  return o;
}

inline CopiedItem copied(const std::string& id, const std::string& data_file, const std::string& at,
                         const std::string& shop = "shop1.localhost:8080") {
  return {snapshot(id), "http://" + shop + "/offer/" + id + ".html", {data_file, 5, at, "52.00"}};
}

inline void expect_same(const OfferSnapshot& a, const OfferSnapshot& b) {
  EXPECT_EQ(a.offer_id, b.offer_id);
  EXPECT_EQ(a.title, b.title);
  EXPECT_EQ(a.price, b.price);
  EXPECT_EQ(a.price_ranges, b.price_ranges);
  EXPECT_EQ(a.retail_price, b.retail_price);
  EXPECT_EQ(a.amount_on_sale, b.amount_on_sale);
  EXPECT_EQ(a.offer_status, b.offer_status);
  EXPECT_EQ(a.gmt_modified, b.gmt_modified);
  EXPECT_EQ(a.main_images, b.main_images);
  // The sizes are asserted first, because ASSERT_EQ returns on a mismatch and so the loop below
  // never indexes past the shorter list.
  ASSERT_EQ(a.skus.size(), b.skus.size());
  for (std::size_t i = 0; i < a.skus.size(); ++i) {
    EXPECT_EQ(a.skus[i].spec_id, b.skus[i].spec_id);
    EXPECT_EQ(a.skus[i].price, b.skus[i].price);
    EXPECT_EQ(a.skus[i].can_book_count, b.skus[i].can_book_count);
    EXPECT_EQ(a.skus[i].attributes, b.skus[i].attributes);
  }
}

inline std::unique_ptr<CatalogueStore> open_ok(const fs::path& file) {
  std::string error;
  auto store = open_catalogue(file, error);
  // EXPECT, not ASSERT, so the error text is recorded but the possibly null store is still
  // returned. Callers then ASSERT_TRUE on it.
  EXPECT_TRUE(store) << error;
  return store;
}

inline std::vector<std::string> ids_of(const std::vector<CatalogueEntry>& entries) {
  std::vector<std::string> ids;
  // Keeps the store's order, so comparing against a vector checks the ordering as well as the ids.
  for (const auto& e : entries) ids.push_back(e.offer_id);
  return ids;
}

// Runs SQL on the file directly, as a user with the sqlite3 shell would.
inline void run_sql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // On failure ASSERT_EQ returns from run_sql at once, and the SQL is not run.
  ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
  // sqlite3_free accepts a null pointer, so this is a no-op when exec set no message.
  sqlite3_free(message);
  sqlite3_close(db);
}

}  // namespace kestrova::test
