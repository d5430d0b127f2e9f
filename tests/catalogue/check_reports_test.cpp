// The changes file and the report page: what a spreadsheet and a browser get, hostile texts
// included.
#include "catalogue/check_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace kestrova {
namespace {

// One changed offer whose title holds a comma and quotes, which forces CSV quoting. It carries two
// changes, so it should produce two CSV rows.
CheckFinding changed_finding() {
  CheckFinding f;
  f.offer_id = "612345678901";
  f.title = "保温杯, 500ml \"大容量\"";
  f.address = "http://detail.example/offer/612345678901.html";
  f.picture = "http://img.example/ibank/612345678901_1.jpg";
  f.checked_at = "2026-12-15 08:30:00";
  f.changes = {{"price", "16.90", "18.60"}, {"sku_gone", "7890123", ""}};
  return f;
}

// Each change becomes one row that repeats offer_id, title and checked_at. Every file starts with
// the UTF-8 byte-order mark and ends its lines with CRLF. A quote inside a quoted cell is doubled:
// "大容量" becomes ""大容量"".
TEST(CheckReportsTest, ChangesFileIsUtf8WithAMarkAndOneRowPerChange) {
  CheckFinding gone;
  gone.offer_id = "5001";
  gone.title = "=HYPERLINK(\"http://evil\")";
  gone.checked_at = "2026-12-15 08:31:00";
  gone.outcome = CheckOutcome::Gone;
  gone.changes = {{"gone", "published", "商品不存在\r\n第二行"}};
  const std::string csv = changes_csv({changed_finding(), gone});
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "offer_id,title,what,before,after,checked_at\r\n"
            "612345678901,\"保温杯, 500ml \"\"大容量\"\"\",price,16.90,18.60,2026-12-15 08:30:00\r\n"
            "612345678901,\"保温杯, 500ml \"\"大容量\"\"\",sku_gone,7890123,,2026-12-15 08:30:00\r\n"
            // A cell that would start a formula is kept text; a line break stays inside its quotes.
            "5001,\"'=HYPERLINK(\"\"http://evil\"\")\",gone,published,\"商品不存在\r\n第二行\",2026-12-15 "
            "08:31:00\r\n");
  // An empty list still gives the mark and the header row, so the file opens with its columns
  // named.
  EXPECT_EQ(changes_csv({}),
            "\xEF\xBB\xBF"
            "offer_id,title,what,before,after,checked_at\r\n");
}

// Each hostile field aims at a different part of the page: element text, an href, an img src
// attribute and the before and after texts of a change.
TEST(CheckReportsTest, ReportEscapesEveryCollectedTextAndLinksOnlyWebAddresses) {
  CheckFinding hostile = changed_finding();
  hostile.title = "<script>alert(1)</script>&'";
  hostile.address = "javascript:alert(2)";
  hostile.picture = "\" onerror=\"alert(3)";
  hostile.changes = {{"title", "<b>旧</b>", "<img src=x onerror=alert(4)>"}};
  const std::string page =
      check_report_page({changed_finding(), hostile}, {3, 2, 1, 0}, "2026-12-15 08:30:00");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  // A javascript: address must not reach the page at all. The real http addresses below must still
  // be linked.
  EXPECT_EQ(page.find("javascript:"), std::string::npos);
  EXPECT_EQ(page.find("onerror=\""), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;&#39;"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"http://img.example/ibank/612345678901_1.jpg\""), std::string::npos);
  EXPECT_NE(page.find("<a href=\"http://detail.example/offer/612345678901.html\""), std::string::npos);
  // The difference is worked out from the two prices: 18.60 − 16.90 = 1.70, and 1.70 / 16.90 ≈
  // 10.06%, shown to one decimal as +10.1%.
  EXPECT_NE(page.find("价格 16.90 → 18.60（+1.70，+10.1%）"), std::string::npos);
  // The four totals given to check_report_page appear in the summary line in the order they were
  // passed.
  EXPECT_NE(page.find("未变 3 · 有变化 2 · 已失效 1 · 未能检查 0"), std::string::npos);
}

TEST(CheckReportsTest, FilesAreWrittenWholeOrNotAtAll) {
  test::TempFolder folder("check-reports");
  const auto csv = folder.path() / "变化.csv";
  ASSERT_TRUE(write_changes_csv(csv, {changed_finding()}).ok);
  // The file on disk must equal changes_csv's output byte for byte, mark included.
  EXPECT_EQ(test::read_bytes(csv), changes_csv({changed_finding()}));
  // The parent folder does not exist, so the write must fail and report why, not return ok.
  const WriteResult missing = write_check_report(folder.path() / "无此文件夹" / "r.html", {}, {}, "");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

}  // namespace
}  // namespace kestrova
