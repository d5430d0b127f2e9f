// The check's report page in a real browser: headless Chromium draws each changed item with its
// picture from the marketplace, and the page's links lead to the offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "check_fixture.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// The first of the three folders holding the program wins. An empty result is what the test turns
// into a skip.
std::string found_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (fs::exists(std::string(dir) + name)) return std::string(dir) + name;
  return "";
}

// Wraps the text in single quotes for the shell. Each embedded quote closes the quoting, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CheckReportBrowserTest : public test::CheckFixture {};

TEST_F(CheckReportBrowserTest, ChromiumDrawsTheChangedItemsWithTheirPictures) {
  const std::string chromium = found_program("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
  make_package();
  const auto moved = sim_->advance_market(4);
  std::set<std::string> ids;
  for (const auto& c : moved) ids.insert(c.offer_id);
  const fs::path page = home_ / "报告.html";
  ASSERT_EQ(run({"check", "--report", page.string()}), cli::kExitDone) << err_.str();

  // timeout bounds each browser run at 120 seconds. A profile folder inside the test's home keeps
  // runs apart.
  const std::string browser = "timeout 120 " + chromium +
                              " --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run"
                              " --user-data-dir=" +
                              quoted((home_ / "chromium-profile").string());
  const fs::path dom = home_ / "dom.html";
  // --dump-dom prints the page as the browser built it, so the count of item blocks must equal the
  // number of distinct offers the market moved.
  ASSERT_EQ(std::system((browser + " --dump-dom " + quoted("file://" + page.string()) + " >" +
                         quoted(dom.string()) + " 2>" + quoted((home_ / "chromium.log").string()))
                            .c_str()),
            0)
      << test::read_bytes(home_ / "chromium.log");
  const std::string drawn = test::read_bytes(dom);
  EXPECT_EQ(test::count_of(drawn, "<div class=\"item "), static_cast<int>(ids.size()));
  for (const std::string& id : ids) {
    const sim::CatalogueItem* item = sim_->item(id);
    EXPECT_NE(drawn.find("<a href=\"" + item->item_page + "\""), std::string::npos) << id;
    EXPECT_NE(drawn.find("<img src=\"" + item->image_urls.front() + "\""), std::string::npos) << id;
  }

  const fs::path png = home_ / "report.png";
  ASSERT_EQ(std::system((browser + " --screenshot=" + quoted(png.string()) + " --window-size=900,1400 " +
                         quoted("file://" + page.string()) + " >" +
                         quoted((home_ / "chromium.log").string()) + " 2>&1")
                            .c_str()),
            0)
      << test::read_bytes(home_ / "chromium.log");
  const fs::path ppm = home_ / "report.ppm";
  // PNG is turned into binary PPM, whose plain header can be read with sscanf.
  ASSERT_EQ(std::system(("/usr/bin/convert " + quoted(png.string()) + " " + quoted(ppm.string())).c_str()),
            0);
  const std::string bytes = test::read_bytes(ppm);
  int width = 0, height = 0, max = 0, used = 0;
  // %n stores how many bytes the header took. The + 1 on the next line skips the single whitespace
  // byte before the pixel data.
  ASSERT_EQ(std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used), 3);
  const std::string rgb = bytes.substr(static_cast<size_t>(used) + 1);
  // Text is black, grey, red, green or blue on white; the pictures bring the other colours.
  long pictured = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
              b = static_cast<unsigned char>(rgb[i + 2]);
    // A pixel whose channels differ by more than 60 counts as coloured. Pure greys from black to
    // white differ by 0.
    if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++pictured;
  }
  // 3 × 60 × 60 = 10800 coloured pixels, the area of three 60-pixel squares.
  EXPECT_GT(pictured, 3L * 60 * 60) << "the first items' pictures are drawn";
}

}  // namespace
}  // namespace kestrova
