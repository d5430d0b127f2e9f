// The preview page in a real browser: headless Chromium draws it, and the picture holds the
// package's own pictures (colour), not a blank or broken page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

std::string found_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    const std::string path = std::string(dir) + name;
    if (fs::exists(path)) return path;
  }
  return "";
}

std::string shell_quoted(const fs::path& p) {
  std::string q = "'";
  for (char c : p.string()) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Pixels {
  int width = 0;
  int height = 0;
  std::string rgb;
};

// A PNG through ImageMagick as binary PPM; no pixels when it cannot be read.
Pixels read_png(const fs::path& png, const fs::path& ppm) {
  Pixels p;
  const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : found_program("convert");
  if (convert.empty() ||
      std::system((convert + " " + shell_quoted(png) + " " + shell_quoted(ppm)).c_str()) != 0)
    return p;
  const std::string bytes = test::read_bytes(ppm);
  int max = 0;
  int used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &max, &used) != 3 || max != 255)
    return p;
  p.rgb = bytes.substr(static_cast<size_t>(used) + 1);
  if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) p.rgb.clear();
  return p;
}

class PreviewBrowserTest : public test::SimHomeTest {};

TEST_F(PreviewBrowserTest, ChromiumDrawsThePreviewWithItsPictures) {
  const std::string chromium = found_program("chromium");
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";

  test::write_bytes(home_ / "options" / "rules.ini",
                    utf8_to_gbk("[RULES]\nprice_multiply=1.5\nprice_ending=.9\n"));
  const sim::CatalogueShop& shop = sim_->shops()[0];
  std::string list;
  for (size_t i = 0; i < 3; ++i) list += list_line(shop.item_ids[i]);
  list += list_line("999000111");
  test::write_bytes(home_ / "l.txt", utf8_to_gbk(list));
  const fs::path save = home_ / "预览" / "pkg.csv";
  ASSERT_EQ(run({"generate", "--list", (home_ / "l.txt").string(), "--save", save.string()}),
            cli::kExitPartial)
      << err_.str();
  const fs::path page = home_ / "预览" / "pkg.html";
  ASSERT_TRUE(fs::is_regular_file(page));
  const std::string html = test::read_bytes(page);
  const size_t failed = html.find("失败的宝贝");
  ASSERT_NE(failed, std::string::npos);
  EXPECT_NE(html.find("接口", html.find("999000111", failed)), std::string::npos)
      << "the failed item says why: " << html.substr(failed);
  EXPECT_EQ(html.find("&quot;&quot;"), std::string::npos) << "a quote of the description shows once";

  // A profile of its own: the browser never touches the user's, and runs as root in CI.
  const fs::path png = home_ / "preview.png";
  const std::string command = "timeout 120 " + chromium +
                              " --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run"
                              " --user-data-dir=" +
                              shell_quoted(home_ / "chromium-profile") +
                              " --screenshot=" + shell_quoted(png) + " --window-size=1000,1200 " +
                              shell_quoted("file://" + page.string()) + " >" +
                              shell_quoted(home_ / "chromium.log") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::read_bytes(home_ / "chromium.log");
  ASSERT_TRUE(fs::is_regular_file(png)) << test::read_bytes(home_ / "chromium.log");
  if (const char* keep = std::getenv("KESTROVA_KEEP_PREVIEW_PNG"))
    fs::copy_file(png, keep, fs::copy_options::overwrite_existing);

  const Pixels pixels = read_png(png, home_ / "preview.ppm");
  ASSERT_EQ(pixels.width, 1000);
  ASSERT_EQ(pixels.height, 1200);
  // Text is black, grey or red on white; the catalogue's pictures are the only other colours.
  // A page whose pictures did not load (a wrong address) has next to none of them.
  long non_white = 0;
  long coloured = 0;
  for (size_t i = 0; i + 2 < pixels.rgb.size(); i += 3) {
    const int r = static_cast<unsigned char>(pixels.rgb[i]);
    const int g = static_cast<unsigned char>(pixels.rgb[i + 1]);
    const int b = static_cast<unsigned char>(pixels.rgb[i + 2]);
    if (r < 245 || g < 245 || b < 245) ++non_white;
    const int hi = std::max({r, g, b});
    const int lo = std::min({r, g, b});
    if (hi - lo > 60 && !(r > g + 60 && r > b + 60 && g < 80)) ++coloured;  // leaves the red warning text out
  }
  const long total = static_cast<long>(pixels.width) * pixels.height;
  EXPECT_GT(non_white, total / 50) << "the page is drawn, not blank";
  EXPECT_GT(coloured, 3 * 40 * 40) << "every row's pictures are drawn";
}

}  // namespace
}  // namespace kestrova
