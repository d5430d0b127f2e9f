// Whole runs of kestrova-cli against the simulator with every fault switched on at once: answers
// that fail, come back empty, malformed or not at all, images that are missing or empty. Whatever
// happens to single items, the totals must add up and no item may be lost or doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "generate/item_record.h"
#include "reliability/reliability_support.h"
#include "sim/simulator.h"

namespace kestrova::test {
namespace {

sim::Faults every_fault() {
  sim::Faults f;
  f.fail_rate = 0.30;
  f.empty_rate = 0.10;
  f.malformed_rate = 0.05;
  f.hang_rate = 0.05;
  f.hang_ms = 1500;  // past the one-second fetch time-out below
  f.image_404_rate = 0.10;
  f.image_empty_rate = 0.05;
  return f;
}

// Totals of the final line "下载总数： T 成功下载： W 下载失败： F".
struct Totals {
  int total = -1, written = -1, failed = -1;
};

Totals parse_totals(const std::string& out) {
  static const std::regex line("下载总数： (\\d+) 成功下载： (\\d+) 下载失败： (\\d+)");
  Totals t;
  std::smatch m;
  const std::string last = totals_line(out);
  if (std::regex_search(last, m, line)) {
    t.total = std::stoi(m[1]);
    t.written = std::stoi(m[2]);
    t.failed = std::stoi(m[3]);
  }
  return t;
}

// Every local image address a description names, "file://" included.
std::vector<std::string> local_addresses(const std::string& description) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = description.find("file://", at)) != std::string::npos; at += 7) {
    const size_t end = description.find('"', at);
    out.push_back(description.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return out;
}

// "%XX" escapes of a file URL undone, the scheme dropped.
std::string file_url_path(const std::string& url) {
  std::string path;
  for (size_t i = std::string("file://").size(); i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      path += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

struct GenerationCase {
  const char* name;
  int shops, items_per_shop;
  bool description_images;
  sim::Faults faults;
};

void PrintTo(const GenerationCase& c, std::ostream* os) { *os << c.name; }

class GenerationUnderFaults : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(GenerationUnderFaults, LosesNoItem) {
  const GenerationCase& c = GetParam();
  sim::Options o;
  o.seed = 11;
  o.shops = c.shops;
  o.items = c.items_per_shop;
  o.images_per_item = 2;
  o.faults = c.faults;
  o.fetch_timeout = 1;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  TempFolder home(std::string("gen-") + c.name);
  ASSERT_TRUE(sim.write_home(home.path()));

  // Every item of the catalogue, in the file format the program writes.
  std::vector<ListLine> input;
  std::map<std::string, std::string> title_of;
  std::string text;
  for (const sim::CatalogueItem* it : sim.items()) {
    input.push_back({it->title, it->id, it->price, it->item_page});
    title_of[it->id] = clean_title(it->title);
    text += list_line_text(input.back());
  }
  // An item the marketplace no longer has: it fails however the random faults fall.
  input.push_back({"已下架的宝贝", "1999999999", "9.90", "http://item.example/offer/1999999999.html"});
  text += list_line_text(input.back());
  const int n = static_cast<int>(input.size());
  const fs::path list = home / "list.txt";
  const fs::path save = home / "out" / "pkg.csv";
  write_bytes(list, utf8_to_gbk(text));

  std::vector<std::string> args = {"generate", "--list", list.string(), "--save", save.string()};
  if (c.description_images) args.insert(args.end(), {"--desc-images", "--on-fail", "3"});
  CliResult r = run_cli_until_started(home.path(), args);
  ASSERT_EQ(r.code, cli::kExitPartial)
      << r.err << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);

  // The totals add up and count every item.
  const Totals t = parse_totals(r.out);
  EXPECT_EQ(t.total, n);
  EXPECT_EQ(t.written + t.failed, t.total);
  EXPECT_GT(t.failed, 0) << "the withdrawn item at least fails";
  EXPECT_GT(t.written, 0);

  // The data file holds exactly the successful items, each once, under its own title.
  const std::vector<DataRow> rows = read_taobao_rows(save);
  ASSERT_EQ(static_cast<int>(rows.size()), t.written);
  std::set<std::string> written;
  for (const DataRow& row : rows) {
    EXPECT_TRUE(written.insert(row.id).second) << "item written twice: " << row.id;
    ASSERT_TRUE(title_of.count(row.id)) << "unknown id in the data file: " << row.id;
    EXPECT_EQ(row.title, title_of[row.id]);
  }

  // The list file holds exactly the failed rows, as they were given.
  const std::vector<ListLine> left = read_list(list);
  ASSERT_EQ(static_cast<int>(left.size()), t.failed);
  std::set<ListLine> expected_left;
  for (const ListLine& l : input)
    if (!written.count(l.id)) expected_left.insert(l);
  EXPECT_EQ(std::set<ListLine>(left.begin(), left.end()), expected_left);

  // Every main image named in a row exists (a failed download leaves an empty file) and the
  // main-image folder holds no other image.
  const std::set<std::string> files = files_below(home / "out" / "pkg");
  size_t named = 0;
  for (const DataRow& row : rows) {
    size_t start = 0;
    for (size_t at; (at = row.picture.find(":1:", start)) != std::string::npos;) {
      const std::string stem = row.picture.substr(start, at - start);
      EXPECT_TRUE(files.count(stem + ".tbi")) << stem;
      ++named;
      start = row.picture.find(":|;", at) + 3;
    }
  }
  EXPECT_EQ(named, static_cast<size_t>(t.written * o.images_per_item));
  size_t main_files = 0;
  for (const std::string& f : files) main_files += f.find('/') == std::string::npos;
  EXPECT_EQ(main_files, named);
  for (const auto& e : fs::directory_iterator(home / "out"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // Description images: every local address names a file that arrived; a failed image is gone
  // from the description rather than left pointing at the image server.
  if (c.description_images) {
    const std::string image_host = "images.localhost:" + std::to_string(sim.port());
    int local = 0;
    for (const DataRow& row : rows) {
      for (const std::string& url : local_addresses(row.description)) {
        const fs::path file = file_url_path(url);
        std::error_code ec;
        EXPECT_GT(fs::file_size(file, ec), 0u) << url;
        ++local;
      }
      EXPECT_EQ(row.description.find("/img/missing/"), std::string::npos) << row.id;
      EXPECT_EQ(row.description.find("/img/empty/"), std::string::npos) << row.id;
    }
    EXPECT_GT(local, t.written);
  }

  // Every item reported done exactly once; the end reported once.
  const std::string of = "/" + std::to_string(n) + " 个宝贝 下载完成！\n";
  for (int i = 1; i <= n; ++i)
    EXPECT_EQ(count_of(r.out, " 第：" + std::to_string(i) + of), 1) << "item " << i;
  EXPECT_EQ(count_of(r.out, "正在写文件..."), 1);
  EXPECT_EQ(count_of(r.out, " 文件写成功！"), 1);
}

sim::Faults without_hangs() {
  sim::Faults f = every_fault();
  f.hang_rate = 0;
  return f;
}

// Description images multiply the requests per item; they run without hangs to stay quick.
INSTANTIATE_TEST_SUITE_P(FaultRun, GenerationUnderFaults,
                         ::testing::Values(GenerationCase{"all_faults", 2, 30, false, every_fault()},
                                           GenerationCase{"description_images", 1, 20, true,
                                                          without_hangs()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultRun, CrawlUnderFaultsReportsEveryPageOnce) {
  sim::Options o;
  o.seed = 3;  // a seed whose probe gets through, so all twelve pages are crawled
  o.shops = 1;
  o.items = 60;
  o.items_per_page = 5;
  o.faults = every_fault();
  o.faults.empty_rate = 0.2;  // listing pages only know empty answers and hangs
  o.fetch_timeout = 1;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  const sim::CatalogueShop& shop = sim.shops()[0];
  ASSERT_EQ(shop.pages, 12);
  TempFolder home("crawl-faults");
  ASSERT_TRUE(sim.write_home(home.path()));
  const fs::path list = home / "list.txt";

  CliResult r = run_cli_until_started(home.path(),
                                      {"collect", "--mode", "shop", shop.address, "--list", list.string()});
  ASSERT_EQ(r.code, cli::kExitDone) << r.err << r.out;

  // The number of pages announced (12, or 1 when the probe itself was lost), each read once.
  static const std::regex announced("总页码数是 (\\d+) 页");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, announced)) << r.out;
  const int pages = std::stoi(m[1]);
  EXPECT_TRUE(pages == 12 || pages == 1) << pages;
  for (int p = 1; p <= pages; ++p) {
    EXPECT_EQ(
        count_of(r.out, "正在读取宝贝列表 第：  " + std::to_string(p) + " /" + std::to_string(pages) + " 页"),
        1)
        << "page " << p;
  }
  EXPECT_EQ(count_of(r.out, "正在读取宝贝列表"), pages);
  EXPECT_EQ(count_of(r.out, "读取成功") + count_of(r.out, "读取失败"), pages);
  ASSERT_EQ(count_of(r.out, "宝贝下载完成 【共提取了："), 1) << r.out;

  // The list holds what the completion line says: whole pages, each item once.
  const std::vector<ListLine> rows = read_list(list);
  EXPECT_NE(r.out.find("宝贝下载完成 【共提取了：  " + std::to_string(rows.size()) + "  个宝贝】"),
            std::string::npos);
  std::map<std::string, int> page_of;
  for (size_t i = 0; i < shop.item_ids.size(); ++i)
    page_of[shop.item_ids[i]] = static_cast<int>(i) / o.items_per_page + 1;
  std::map<int, int> rows_of_page;
  std::set<std::string> ids;
  for (const ListLine& row : rows) {
    EXPECT_TRUE(ids.insert(row.id).second) << "row twice: " << row.id;
    ASSERT_TRUE(page_of.count(row.id)) << row.id;
    ++rows_of_page[page_of[row.id]];
  }
  for (const auto& [page, count] : rows_of_page) EXPECT_EQ(count, o.items_per_page) << "page " << page;

  // A page that was lost says so, and only such pages are missing.
  int lost_pages = 0;
  for (int p = 1; p <= pages; ++p) {
    const bool lost = count_of(r.out, "读取失败 第：  " + std::to_string(p) + " /") == 1;
    EXPECT_EQ(lost, rows_of_page.count(p) == 0) << "page " << p;
    lost_pages += lost;
  }
  RecordProperty("pages", pages);
  RecordProperty("lost_pages", lost_pages);
  RecordProperty("start_attempts", r.attempts);
}

}  // namespace
}  // namespace kestrova::test
