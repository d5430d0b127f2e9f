// Whole packages of both kinds, compared byte for byte with files kept under tests/data/packages:
// the layout of a data file must not move by a byte when its code changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "api/xml_document.h"
#include "generate/data_file.h"
#include "generate/image_naming.h"
#include "generate/item_record.h"
#include "support/files.h"
#include "test_data.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Every field set, each with a text that shows where it lands and how it is escaped.
ItemRecord odd_record() {
  ItemRecord r;
  r.id = "id,1\t2";
  r.offer_id = "0";
  r.subject = "He said \"hi\", |*| ok\tx";
  r.amount = "7\r\n8";
  r.product_unit_weight = "0.5,1";
  r.product_feature_list = "{\"\"287\"\":\"\"棉\"\"}";
  r.price_ranges = "2,,9.5;";
  r.sku_array = "[{\"\"specId\"\":\"\"a\"\"},]";
  r.sku_pics = "{\"\"3216\"\":[]}";
  r.amount_on_sale = "90";
  r.post_categry_id = "1031";
  r.send_goods_id = "7";
  r.freight_template_id = "8";
  r.term_offer_process = "-1";
  r.is_sku_trade_supported = "1";
  r.sku_props = "1:2:3:4;;";
  r.price = "9.90";
  r.details = "<p class=\"\"a\"\">描述|*|x</p>\r\n2";
  r.picture = "m1:1:0:|;m2:1:1:|;";
  return r;
}

std::string package(OutputKind kind) {
  XmlDocument doc;
  EXPECT_NE(doc.load(test::read_bytes(fs::path(KESTROVA_TEST_DATA) / "api" / "offer_get_response.xml")), 0);
  ItemRecord fetched = read_basic_fields(doc, kind, "40581234567");
  fetched.details = "<img src=\"\"file:///x.jpg\"\">";
  fetched.picture = std::string("a.") + main_image_extension(kind) + ":1:0:|;";
  return data_file_bytes(
      lay_out_record(fetched, kind) + lay_out_record(odd_record(), kind) + lay_out_record(ItemRecord{}, kind),
      kind);
}

TEST(PackageGolden, BothKindsByteForByte) {
  const struct {
    OutputKind kind;
    const char* file;
  } cases[] = {{OutputKind::TaobaoAssistant, "taobao.csv"}, {OutputKind::BusinessAssistant, "business.csv"}};
  for (const auto& c : cases) {
    const fs::path golden = fs::path(KESTROVA_TEST_DATA) / "packages" / c.file;
    const std::string bytes = package(c.kind);
    // KESTROVA_WRITE_GOLDEN=1 rewrites the files after a deliberate change of the layout.
    if (std::getenv("KESTROVA_WRITE_GOLDEN")) std::ofstream(golden, std::ios::binary) << bytes;
    EXPECT_EQ(bytes, test::read_bytes(golden)) << c.file;
  }
}

}  // namespace
}  // namespace kestrova
