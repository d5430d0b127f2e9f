#include "generate/generation_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>

#include "api/xml_document.h"
#include "generate/data_file.h"
#include "generate/image_naming.h"
#include "generate/item_record.h"
#include "generate/package_preview.h"
#include "itemlist/item_list.h"
#include "net/page_fetcher.h"
#include "run_fixture.h"
#include "sim/images.h"
#include "sim/simulator.h"
#include "support/data_file_table.h"
#include "support/files.h"
#include "support/recording_shell.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
constexpr OutputKind kTaobao = OutputKind::TaobaoAssistant;
constexpr OutputKind kBusiness = OutputKind::BusinessAssistant;
using test::CannedMarket;
using test::DataFileRow;
using test::DataFileTable;
using test::read_data_file;
using test::read_file;
using test::RecordingShell;

ApiKeyPool pool_of(const sim::Simulator& sim) {
  ApiKeyPool pool;
  for (const auto& k : sim.keys()) pool.push_back({k.appkey, k.appsecret});
  return pool;
}

const ApiKeyPool kCannedPool = {{"1234567", "abcdefghij"}};

// Short time-outs, so a broken fetch never stalls the suite.
GenerationOptions run_options(const std::string& gateway_host, int image_timeout_seconds) {
  GenerationOptions options;
  options.gateway_host = gateway_host;
  options.image_timeout_seconds = image_timeout_seconds;
  options.fetcher = PageFetcher(5);
  return options;
}

// Splits "M1:1:0:|;M2:1:1:|;" into the digests, checking the running numbers.
std::vector<std::string> picture_names(const std::string& picture) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < picture.size()) {
    size_t end = picture.find("|;", pos);
    if (end == std::string::npos) break;
    std::string entry = picture.substr(pos, end - pos);
    EXPECT_EQ(entry.substr(32), ":1:" + std::to_string(names.size()) + ":") << entry;
    names.push_back(entry.substr(0, 32));
    pos = end + 2;
  }
  return names;
}

class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        std::make_unique<test::TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = root_->path() / "work";
    fs::create_directories(dir_);
  }
  void TearDown() override { root_.reset(); }

  // A run of the list to its end with a driver of its own; false when it did not start.
  bool run_to_end(ApiKeyPool pool, GenerationOptions options) {
    GenerationDriver driver(shell_, list_, std::move(pool), std::move(options));
    if (!driver.start_run(save_path())) return false;
    driver.wait_for_run_end();
    return true;
  }

  SavePath save_path() const { return derive_save_path((dir_ / "aliT1.csv").string()); }
  fs::path data_file() const { return dir_ / "aliT1.csv"; }
  fs::path image_folder() const { return dir_ / "aliT1"; }

  void use(OutputKind output_kind, bool description_images = false,
           FailedImageHandling failed_handling = FailedImageHandling::RetryThenDelete,
           HyperlinkHandling hyperlinks = HyperlinkHandling::Remove, const std::string& link = "",
           int image_parallel = kDefaultImageParallel) {
    LiveSettings live;
    live.image_parallel = image_parallel;
    live.output_kind = output_kind;
    live.download_description_images = description_images;
    live.failed_image_handling = failed_handling;
    live.hyperlink_handling = hyperlinks;
    live.replacement_link = link;
    shell_.set_live(live);
  }
  void add_items(const sim::Simulator& sim, int count = -1) {
    for (const auto* item : sim.items()) {
      if (count-- == 0) break;
      list_.append({item->title, item->price, item->item_page, item->id});
    }
  }
  // Data rows of a kind-5 file (header checked and dropped).
  std::vector<DataFileRow> taobao_rows() const {
    std::string bytes = read_file(data_file());
    std::string header = utf8_to_gbk(data_file_header(kTaobao));
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    DataFileTable table = read_data_file(bytes);
    for (const auto& r : table.rows) EXPECT_EQ(r.size(), 48u);
    return std::move(table.rows);
  }
  void expect_main_images(const std::string& picture, const sim::Simulator& sim,
                          const sim::CatalogueItem& item, const char* extension) {
    auto names = picture_names(picture);
    ASSERT_EQ(names.size(), item.image_urls.size());
    for (size_t k = 0; k < names.size(); ++k) {
      fs::path file = image_folder() / (names[k] + extension);
      ASSERT_TRUE(fs::exists(file)) << file;
      EXPECT_EQ(read_file(file), sim.image_answer(item.image_urls[k]).bytes);
    }
  }
  void expect_completion(int total, int written, int failures, bool file_written = true) {
    auto done = shell_.completions();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].total, total);
    EXPECT_EQ(done[0].written, written);
    EXPECT_EQ(done[0].failures, failures);
    EXPECT_EQ(done[0].file_written, file_written);
  }

  std::unique_ptr<test::TempFolder> root_;
  fs::path dir_;
  RecordingShell shell_;
  ItemList list_;
};

TEST_F(GenerationRunTest, TaobaoPackageFromTheSimulator) {
  sim::Options options;
  options.shops = 1;
  options.items = 6;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kTaobao);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(6, 6, 0);
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
  EXPECT_EQ(list_.row_count(), 0);
  EXPECT_EQ(shell_.count_label(), 0);

  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 6u);
  std::set<std::string> seen;
  for (const auto& row : rows) {
    const sim::CatalogueItem* item = sim.item(row["num_id"]);
    ASSERT_NE(item, nullptr) << row["num_id"];
    seen.insert(item->id);
    EXPECT_EQ(row["title"], clean_title(item->title));
    EXPECT_EQ(row["price"], item->retail_price);
    EXPECT_EQ(row["num"], item->amount);
    EXPECT_EQ(row["item_weight"], item->weight);
    EXPECT_EQ(row["skuProps"], ";");
    EXPECT_EQ(row["description"].find("<a "), std::string::npos);  // anchors removed by default
    EXPECT_EQ(row["description"].find('\n'), std::string::npos);
    EXPECT_NE(row["description"].find("进店看看更多宝贝"), std::string::npos);
    expect_main_images(row["picture"], sim, *item, ".tbi");
  }
  EXPECT_EQ(seen.size(), 6u);

  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为6  个宝贝】\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 个宝贝 下载完成！\r\n"), 6);
  EXPECT_EQ(shell_.count_lines("  正在下载 第：3  张 宝贝主图数据... \r\n"), 6);
  EXPECT_EQ(shell_.count_lines("  根据设置，正在进行描述超链接处理……\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 下载完成！成功： 6 失败：0 正在写文件...\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 文件写成功！\r\n"), 1);
  for (const auto& line : shell_.log()) ASSERT_TRUE(line.ends_with("\r\n")) << line;
}

TEST_F(GenerationRunTest, BusinessAssistantPackageFromTheSimulator) {
  sim::Options options;
  options.shops = 1;
  options.items = 4;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kBusiness);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(4, 4, 0);
  std::string bytes = read_file(data_file());
  ASSERT_GT(bytes.size(), 1088u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(utf16le_to_utf8(bytes.substr(2, 1084)), data_file_header(kBusiness));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  const DataFileTable table = read_data_file(bytes);
  const auto& rows = table.rows;
  ASSERT_EQ(rows.size(), 4u);
  const auto items = sim.items();
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 25u);
    auto it = std::find_if(items.begin(), items.end(), [&row](const sim::CatalogueItem* i) {
      return clean_title(i->title) == row["subject"];
    });
    ASSERT_NE(it, items.end()) << row["subject"];
    const sim::CatalogueItem& item = **it;
    EXPECT_EQ(row["offerId"], "0");
    EXPECT_EQ(row["postCategryId"], item.post_category_id);
    EXPECT_EQ(row["sendGoodsAddressId"], item.send_goods_id);
    EXPECT_EQ(row["freightTemplateId"], item.freight_template_id);
    EXPECT_EQ(row["termOfferProcess"], item.term_offer_process);
    EXPECT_EQ(row["productUnitWeight"], item.weight);
    EXPECT_EQ(row["amount"], item.amount);
    EXPECT_EQ(row["amountOnSale"], item.amount_on_sale);
    std::string ranges;
    for (const auto& r : item.price_ranges) {
      size_t dash = r.range.find('-');
      std::string lower = dash != std::string::npos && dash > 0 ? r.range.substr(0, dash) : "";
      if (lower.empty() && r.range.rfind("≥") != std::string::npos)
        lower = r.range.substr(r.range.rfind("≥") + 3);
      ranges += lower + ",," + r.price + ";";
    }
    EXPECT_EQ(row["priceRanges"], ranges);
    std::string features;
    for (const auto& f : item.features) features += "\"" + f.fid + "\":\"" + f.value + "\",";
    EXPECT_EQ(row["productFeatureList"], "{" + features + "\"4341\":\"" + ranges + "\",\"1459\":\"" +
                                             item.unit + "\",\"8021\":\"" + item.retail_price + "\"}");
    size_t entries = 0;
    for (const auto& sku : item.skus) entries += sku.children.empty() ? 1 : sku.children.size();
    size_t spec_ids = 0;
    for (size_t p = row["skuArray"].find("\"specId\":"); p != std::string::npos;
         p = row["skuArray"].find("\"specId\":", p + 1))
      ++spec_ids;
    EXPECT_EQ(spec_ids, entries);
    EXPECT_TRUE(row["skuPics"].starts_with("{\"3216\":["));
    EXPECT_EQ(row["isSkuTradeSupported"], item.sku_trade_supported ? "1" : "0");
    expect_main_images(row["imageList"], sim, item, ".ali");
  }
}

TEST_F(GenerationRunTest, CraftedResponseGivesTheExampleRowByteForByte) {
  CannedMarket market;
  market.set_offer("12345",
                   "<subject>T</subject><amount>100</amount><productUnitWeight>0.5</productUnitWeight>"
                   "<details>D</details><retailPrice><amount>9.9</amount></retailPrice><imageList>"
                   "<originalImageURI>http://" +
                       market.host() + "/p/1.jpg</originalImageURI></imageList>");
  market.set_image("/p/1.jpg", sim::make_jpeg(7));
  list_.append({"T", "9.9", "http://x/offer/12345.html", "12345"});
  use(kTaobao);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(market.host(), 5)));
  expect_completion(1, 1, 0);
  std::vector<fs::path> images;
  for (const auto& e : fs::directory_iterator(image_folder())) images.push_back(e.path());
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].extension(), ".tbi");
  EXPECT_EQ(read_file(images[0]), sim::make_jpeg(7));
  std::string m = images[0].stem().string();
  std::string row = "\"T\",,\"\",1,\"\",\"\",1,9.9,0,100,,,,,,0,,1,0,\"\",\"D\",\"\",0,0,\"\",,,0,\"" + m +
                    ":1:0:|;\",\"\",\";\",\"\",\"\",\"\",\"\",0,12345,0,2,,1,0,0,,\"\",,0.5,\"\"\r\n";
  EXPECT_EQ(read_file(data_file()), utf8_to_gbk(data_file_header(kTaobao)) + row);
}

// An offer.get answer past the page limit is a failed request: the item fails and keeps its row,
// the log says why, and the run goes on with the next item.
TEST_F(GenerationRunTest, AnswerPastThePageLimitFailsItsItemWithALogLine) {
  CannedMarket market;
  const std::string image =
      "<imageList><originalImageURI>http://" + market.host() + "/p/1.jpg</originalImageURI></imageList>";
  market.set_offer("1", "<subject>Small</subject><details>D</details>" + image);
  market.set_offer("2", "<subject>Big</subject><details>" + std::string(2 << 20, 'x') + "</details>" + image);
  // Within the page limit, but more elements than a document may hold.
  std::string many = "<subject>Many</subject>";
  for (int i = 0; i <= kMaxXmlElements; ++i) many += "<a/>";
  market.set_offer("3", many);
  market.set_image("/p/1.jpg", sim::make_jpeg(3));
  list_.append({"Small", "1", "http://x/offer/1.html", "1"});
  list_.append({"Big", "2", "http://x/offer/2.html", "2"});
  list_.append({"Many", "1", "http://x/offer/3.html", "3"});
  use(kTaobao);
  {
    GenerationOptions options = run_options(market.host(), 5);
    options.fetcher.set_max_body_bytes(1 << 20);
    options.fetcher.set_log(&shell_);
    GenerationDriver driver(shell_, list_, kCannedPool, options);
    ASSERT_TRUE(driver.start_run(save_path()));
    driver.wait_for_run_end();
  }
  expect_completion(3, 1, 2);
  EXPECT_EQ(shell_.count_lines("  页面过大（超过 1 MB），已放弃：http://" + market.host() + "/"), 1);
  EXPECT_EQ(shell_.count_lines("第3个宝贝 数据节点过多（超过 100000 个），已放弃该宝贝"), 1);
  ASSERT_EQ(list_.row_count(), 2);
  EXPECT_EQ(list_.row(0).id, "2");
  EXPECT_EQ(list_.row(1).id, "3");
}

struct HandlingCase {
  FailedImageHandling handling;
  int bad_fetches;    // the failing image-tag address
  bool remote_kept;   // the failing address stays in the description
  int deleted_lines;  // "已经删除" lines
  int retry_lines;    // "正在重新下载" lines
  int final_lines;    // "重新下载失败===已经删除图片" lines (background pass only)
};

class DescriptionImages : public GenerationRunTest, public ::testing::WithParamInterface<HandlingCase> {};

TEST_P(DescriptionImages, DownloadRewriteAndFailureHandling) {
  const HandlingCase c = GetParam();
  CannedMarket market;
  const std::string h = market.host();
  const std::string gif = sim::make_gif(1, 2, 3), png = sim::make_png(4, 5, 6), jpg = sim::make_jpeg(9);
  market.set_image("/d/ok.jpg", jpg);
  market.set_image("/d/bg.png", png);
  market.set_image("/d/\xD6\xD0.gif", gif);  // both downloads ask for it GBK percent-encoded
  market.set_image("/d/q.jpg", jpg);
  market.set_offer("7", "<subject>描述 图/片</subject><details>&lt;p&gt;&lt;IMG src=\"http://" + h +
                            "/d/ok.jpg\" /&gt;&lt;img src=\"http://" + h +
                            "/d/bad.jpg\"&gt;&lt;img src=\"http://" + h +
                            "/d/中.gif\"&gt;&lt;img src=\"http://" + h +
                            "/d/q.jpg?a=1&amp;b=2\"&gt;&lt;table background=\"http://" + h +
                            "/d/bg.png\"&gt;&lt;td background=\"http://" + h +
                            "/d/bgbad.png\"&gt;&lt;a href=\"http://old/\"&gt;go&lt;/a&gt;</details>");
  list_.append({"x", "1", "http://x/offer/7.html", "7"});
  use(kTaobao, true, c.handling, HyperlinkHandling::Replace, "http://new.example/$1?(x)");
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(h, 5)));
  expect_completion(1, 1, 0);
  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::string& d = rows[0]["description"];
  const fs::path folder = image_folder() / fs::path(u8"描述图片");
  auto local = [&](const std::string& u, const char* ext) {
    fs::path file = folder / (md5_middle16_gbk(u) + "." + ext);
    EXPECT_TRUE(fs::exists(file)) << file;
    return file_url(fs::absolute(file));
  };
  EXPECT_NE(d.find("<IMG src=\"" + local(h + "/d/ok.jpg", "jpg") + "\" />"), std::string::npos) << d;
  EXPECT_NE(d.find("background=\"" + local(h + "/d/bg.png", "png") + "\""), std::string::npos) << d;
  EXPECT_NE(d.find("src=\"" + local(h + "/d/中.gif", "gif") + "\""), std::string::npos) << d;
  EXPECT_NE(d.find("src=\"" + local(h + "/d/q.jpg?a=1&amp;b=2", "jpg") + "\""), std::string::npos) << d;
  EXPECT_EQ(read_file(folder / (md5_middle16_gbk(h + "/d/bg.png") + ".png")), png);
  EXPECT_EQ(d.find("http://" + h + "/d/bad.jpg") != std::string::npos, c.remote_kept) << d;
  EXPECT_EQ(d.find("http://" + h + "/d/bgbad.png") != std::string::npos, c.remote_kept) << d;
  if (!c.remote_kept) {
    EXPECT_NE(d.find("<img src=\"\">"), std::string::npos) << d;
  }
  EXPECT_NE(d.find("<a href=\"http://new.example/$1?(x)\">go</a>"), std::string::npos) << d;

  EXPECT_EQ(market.hits("/d/ok.jpg"), 2);  // type download, content download
  EXPECT_EQ(market.hits("/d/bad.jpg"), c.bad_fetches);
  EXPECT_EQ(market.hits("/d/%D6%D0.gif"), 2);  // type download, content download
  EXPECT_EQ(market.hits("/d/q.jpg?a=1&b=2"), 2);
  EXPECT_EQ(shell_.count_lines("  正在下载第:1/1 个宝贝 描述图片 1/4\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 个宝贝 描述图片 字节集为0 已经删除 2/4\r\n"), c.deleted_lines);
  EXPECT_EQ(shell_.count_lines(" 个宝贝 描述图片 字节集为0 正在重新下载 "), c.retry_lines * 2);
  EXPECT_EQ(shell_.count_lines(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 2/2\r\n"),
            c.final_lines);
  EXPECT_EQ(shell_.count_lines("重新下载失败===已经删除图片 2/4"), 0);  // the image-tag pass stays silent
  EXPECT_EQ(shell_.count_lines("  描述超链接处理完毕\r\n"), 1);
}

INSTANTIATE_TEST_SUITE_P(Handling, DescriptionImages,
                         ::testing::Values(HandlingCase{FailedImageHandling::Keep, 2, true, 0, 0, 0},
                                           HandlingCase{FailedImageHandling::Delete, 2, false, 1, 0, 0},
                                           HandlingCase{FailedImageHandling::RetryThenDelete, 3, false, 0, 1,
                                                        1},
                                           HandlingCase{FailedImageHandling::Unset, 2, true, 0, 0, 0}));

// Every file under `folder` by its path inside it; main images (named by the clock) by their
// order in the picture text instead.
std::map<std::string, std::string> files_under(const fs::path& folder, const std::string& picture) {
  std::map<std::string, std::string> files;
  auto names = picture_names(picture);
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), folder).string();
    for (size_t k = 0; k < names.size(); ++k) {
      if (e.path().stem() == names[k] && e.path().parent_path() == folder) rel = "main " + std::to_string(k);
    }
    files[rel] = read_file(e.path());
  }
  return files;
}

// Log lines without their time stamps and worker numbers (whichever worker claimed the item).
std::vector<std::string> comparable_lines(const std::vector<std::string>& lines) {
  static const std::regex stamp("^[0-9]+年[0-9]+月[0-9]+日([0-9]+时)?([0-9]+分)?([0-9]+秒)?");
  static const std::regex worker("线程：[0-9]+");
  std::vector<std::string> out;
  for (const auto& line : lines)
    out.push_back(std::regex_replace(std::regex_replace(line, stamp, ""), worker, "线程：W"));
  return out;
}

class SideBySide : public GenerationRunTest, public ::testing::WithParamInterface<FailedImageHandling> {};

// The downloads of an item fetched four at a time give what one at a time gives: the same files,
// the same description, the same log lines in the same order, the same requests.
TEST_P(SideBySide, SameFilesAndLinesAsOneAtATime) {
  CannedMarket market;
  const std::string h = market.host();
  const std::string t = market.host("img.taobao.localhost");
  market.set_image("/d/ok.jpg", sim::make_jpeg(9));
  market.set_image("/d/bg.png", sim::make_png(4, 5, 6));
  market.set_image("/d/\xD6\xD0.gif", sim::make_gif(1, 2, 3));
  market.set_image("/d/q.jpg", sim::make_bmp(1, 1, 1));
  market.set_image("/d/ts.jpg", sim::make_webp());
  for (int k = 1; k <= 5; ++k) market.set_image("/m/" + std::to_string(k) + ".jpg", sim::make_jpeg(k));
  std::string details =
      "&lt;p&gt;&lt;IMG src=\"http://" + h + "/d/ok.jpg\" /&gt;&lt;img src=\"http://" + h +
      "/d/bad.jpg\"&gt;&lt;img src='http://" + h + "/d/single.jpg'&gt;&lt;img src=\"https://" + h +
      "/d/ok.jpg\"&gt;&lt;img src=\"http://" + h + "/d/中.gif\"&gt;&lt;img src=\"http://" + h +
      "/d/q.jpg?a=1&amp;b=2\"&gt;&lt;img src=\"http://" + h + "/d/ok.jpg\"&gt;&lt;img src=\"http://" + t +
      "/d/ts.jpg\"&gt;&lt;table background=\"http://" + h + "/d/bg.png\"&gt;&lt;td background=\"http://" + h +
      "/d/bgbad.png\"&gt;";
  std::string fields = "<subject>并行 图片</subject><details>" + details + "</details>";
  for (int k = 1; k <= 6; ++k)  // the sixth is missing: an empty main image
    fields += "<imageList><originalImageURI>http://" + h + "/m/" + std::to_string(k) +
              ".jpg</originalImageURI></imageList>";
  market.set_offer("7", fields);

  struct Outcome {
    std::map<std::string, std::string> files;
    std::string description;
    std::vector<std::string> log;
    std::map<std::string, int> requests;
  };
  auto run = [&](int parallel) {
    Outcome o;
    const size_t before = market.targets().size();
    const size_t lines_before = shell_.log().size();
    list_.clear();
    list_.append({"x", "1", "http://x/offer/7.html", "7"});
    use(kTaobao, true, GetParam(), HyperlinkHandling::Leave, "", parallel);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    {
      GenerationDriver driver(shell_, list_, kCannedPool, run_options(h, 5));
      EXPECT_TRUE(driver.start_run(save_path()));
      driver.wait_for_run_end();
    }
    auto rows = taobao_rows();
    EXPECT_EQ(rows.size(), 1u);
    if (rows.size() != 1) return o;
    o.description = rows[0]["description"];
    o.files = files_under(image_folder(), rows[0]["picture"]);
    const auto lines = shell_.log();
    o.log = comparable_lines({lines.begin() + static_cast<long>(lines_before), lines.end()});
    const auto targets = market.targets();
    for (size_t i = before; i < targets.size(); ++i) ++o.requests[targets[i]];
    return o;
  };
  const Outcome one = run(1);
  const Outcome four = run(4);
  EXPECT_EQ(one.files.size(), 5u + 6u);  // five description images, six main images
  EXPECT_EQ(four.files, one.files);
  EXPECT_EQ(four.description, one.description);
  EXPECT_EQ(four.log, one.log);
  EXPECT_EQ(four.requests, one.requests);
  EXPECT_EQ(one.files.at("main 5"), "");
}

INSTANTIATE_TEST_SUITE_P(Handling, SideBySide,
                         ::testing::Values(FailedImageHandling::Keep, FailedImageHandling::Delete,
                                           FailedImageHandling::RetryThenDelete, FailedImageHandling::Unset));

// Images that never answer hold an item no longer than its budget (three image time-outs),
// however many there are: the rest are abandoned and written as failed (empty) downloads.
TEST_F(GenerationRunTest, HangingImagesHoldAnItemOnlyForItsBudget) {
  for (const int parallel : {1, 4}) {
    CannedMarket market;
    market.set_hanging("/slow/");
    std::string fields = "<subject>慢图</subject><details>d</details>";
    for (int k = 1; k <= 20; ++k)
      fields += "<imageList><originalImageURI>http://" + market.host() + "/slow/" + std::to_string(k) +
                ".jpg</originalImageURI></imageList>";
    market.set_offer("9", fields);
    list_.clear();
    list_.append({"x", "1", "http://x/offer/9.html", "9"});
    use(kTaobao, false, FailedImageHandling::RetryThenDelete, HyperlinkHandling::Leave, "", parallel);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    {
      GenerationDriver driver(shell_, list_, kCannedPool, run_options(market.host(), 1));
      ASSERT_TRUE(driver.start_run(save_path()));
      ASSERT_TRUE(driver.wait_for_run_end(std::chrono::seconds(60))) << parallel;
    }
    auto rows = taobao_rows();
    ASSERT_EQ(rows.size(), 1u) << parallel;
    auto names = picture_names(rows[0]["picture"]);
    ASSERT_EQ(names.size(), 20u) << parallel;
    for (const auto& n : names) EXPECT_EQ(read_file(image_folder() / (n + ".tbi")), "") << parallel;
    // One time-out each, K at a time, for three time-outs: the others were never asked for.
    EXPECT_LE(market.hits("/slow/"), 3 * parallel) << parallel;
    EXPECT_GE(market.hits("/slow/"), 2 * parallel) << parallel;
  }
  auto done = shell_.completions();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].written, 1);
}

TEST_F(GenerationRunTest, TaobaoSpaceOnlySkipsOtherAddresses) {
  CannedMarket market;
  const std::string taobao = market.host("img.taobao.localhost");
  const std::string capital = market.host("img.TaoBao.localhost");
  const std::string other = market.host();
  market.set_image("/t/a.jpg", sim::make_jpeg(3));
  market.set_offer("8", "<subject>t</subject><details>&lt;img src=\"http://" + taobao +
                            "/t/a.jpg\"&gt;&lt;img src=\"http://" + capital +
                            "/t/b.jpg\"&gt;&lt;img src=\"http://" + other +
                            "/t/c.jpg\"&gt;&lt;img src=\"http://" + taobao + "/t/gone.jpg\"&gt;</details>");
  list_.append({"t", "1", "http://x/offer/8.html", "8"});
  use(kTaobao, true, FailedImageHandling::Delete);
  LiveSettings live = shell_.live_settings();
  live.taobao_only = true;
  shell_.set_live(live);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(other, 5)));
  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::string& d = rows[0]["description"];
  const fs::path folder = image_folder() / "t";
  EXPECT_EQ(read_file(folder / (md5_middle16_gbk(taobao + "/t/a.jpg") + ".jpg")), sim::make_jpeg(3));
  EXPECT_EQ(d.find("http://" + taobao + "/t/a.jpg"), std::string::npos);
  EXPECT_NE(d.find("http://" + capital + "/t/b.jpg"), std::string::npos);
  EXPECT_NE(d.find("http://" + other + "/t/c.jpg"), std::string::npos);
  // Under this choice a failed download is written all the same (empty) and linked locally.
  fs::path gone = folder / (md5_middle16_gbk(taobao + "/t/gone.jpg") + "..JPG");
  EXPECT_TRUE(fs::exists(gone));
  EXPECT_NE(d.find(file_url(fs::absolute(gone))), std::string::npos);
  EXPECT_EQ(shell_.count_lines("  非淘宝空间图片 已跳过\r\n"), 2);
  EXPECT_EQ(market.hits("/t/b.jpg") + market.hits("/t/c.jpg"), 0);
  EXPECT_EQ(market.hits("/t/a.jpg"), 2);
  EXPECT_EQ(shell_.count_lines("字节集为0"), 0);
}

TEST_F(GenerationRunTest, FailingKeysRetryWithEveryPairThenKeepTheRow) {
  sim::Options options;
  options.shops = 1;
  options.items = 1;
  options.keys = 2;
  options.failing_keys = 2;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kTaobao);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(1, 0, 1);
  EXPECT_EQ(shell_.count_lines("  第1个宝贝下载失败！正在重试！\r\n"), 2);
  EXPECT_EQ(
      shell_.count_lines("  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n"), 1);
  int api_requests = 0;
  for (const auto& t : sim.request_log()) api_requests += t.find("/openapi/") != std::string::npos;
  EXPECT_EQ(api_requests, 3);
  EXPECT_EQ(list_.row_count(), 1);
  EXPECT_EQ(taobao_rows().size(), 0u);
}

TEST_F(GenerationRunTest, AFailingKeyIsPassedOverForTheNextPair) {
  sim::Options options;
  options.shops = 1;
  options.items = 2;
  options.keys = 2;
  options.failing_keys = 1;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kTaobao);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(2, 2, 0);
  EXPECT_EQ(shell_.count_lines("下载失败！正在重试！"), 2);  // each worker starts at the first pair
  EXPECT_EQ(shell_.count_lines("请联系工具开始页下方的在线客服"), 0);
}

TEST_F(GenerationRunTest, StartChecksAndTheThousandRowLimit) {
  GenerationDriver driver(shell_, list_, kCannedPool, run_options("127.0.0.1:1", 1));
  EXPECT_FALSE(driver.start_run(save_path()));  // empty list: nothing at all
  EXPECT_TRUE(shell_.message_lines().empty());

  list_.append({"a", "1", "u", "1"});
  EXPECT_FALSE(driver.start_run(SavePath{}));
  EXPECT_EQ(shell_.message_lines().back(), std::string("提示|") + kBadSavePathMessage);

  std::vector<ItemRow> rows(1001, ItemRow{"n", "1", "u", ""});
  list_.replace_all(rows);
  EXPECT_FALSE(driver.start_run(save_path()));
  EXPECT_EQ(shell_.message_lines().back(), std::string("提示|") + kTooManyRowsMessage);
  EXPECT_EQ(list_.row_count(), 1001);
  EXPECT_TRUE(shell_.states().empty());
}

TEST_F(GenerationRunTest, ThousandRowsRunAfterEmptyIdsAreRemoved) {
  CannedMarket market;
  market.set_offer("5", "<subject>five</subject>");
  std::vector<ItemRow> rows(1000, ItemRow{"n", "1", "u", ""});
  rows[500].id = "5";
  rows[501].id = "5";  // the list keeps duplicates
  list_.replace_all(rows);
  use(kTaobao);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(market.host(), 5)));
  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n"), 1);
  expect_completion(2, 2, 0);
  EXPECT_EQ(taobao_rows().size(), 2u);
  EXPECT_EQ(list_.row_count(), 0);
}

TEST_F(GenerationRunTest, AllEmptyIdsStillWriteTheHeaderAndComplete) {
  list_.append_rows({{"a", "1", "u", ""}, {"b", "1", "u", ""}, {"c", "1", "u", ""}});
  use(kTaobao);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options("127.0.0.1:1", 1)));
  expect_completion(0, 0, 0);
  EXPECT_EQ(read_file(data_file()), utf8_to_gbk(data_file_header(kTaobao)));
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
  EXPECT_EQ(list_.row_count(), 0);
  EXPECT_EQ(shell_.count_lines("第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件..."), 1);
}

TEST_F(GenerationRunTest, PauseHoldsTheRunAndContinueFinishesIt) {
  sim::Options options;
  options.shops = 1;
  options.items = 4;
  options.faults.latency_ms = 30;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kTaobao);
  GenerationDriver driver(shell_, list_, pool_of(sim),
                          run_options(sim.server_settings().api_gateway_host, 5));
  ASSERT_TRUE(driver.start_run(save_path()));
  EXPECT_EQ(driver.pause_caption(), "暂停");
  driver.pause_or_continue();
  EXPECT_EQ(driver.pause_caption(), "继续");
  EXPECT_FALSE(driver.wait_for_run_end(std::chrono::milliseconds(400)));
  EXPECT_TRUE(shell_.completions().empty());
  EXPECT_TRUE(driver.running());
  driver.pause_or_continue();
  EXPECT_EQ(driver.pause_caption(), "暂停");
  driver.wait_for_run_end();
  expect_completion(4, 4, 0);
  EXPECT_FALSE(driver.running());
}

TEST_F(GenerationRunTest, StopChangesNothingAndANewRunStartsAtOnce) {
  sim::Options options;
  options.shops = 1;
  options.items = 5;
  options.faults.latency_ms = 30;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  use(kTaobao);
  GenerationDriver driver(shell_, list_, pool_of(sim),
                          run_options(sim.server_settings().api_gateway_host, 5));
  ASSERT_TRUE(driver.start_run(save_path()));
  driver.pause_or_continue();
  driver.stop_run();
  const size_t lines_at_stop = shell_.log().size();
  EXPECT_FALSE(driver.running());
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Stopped}));
  EXPECT_EQ(driver.pause_caption(), "继续");  // the caption outlives the stop

  // The stopped run's workers may still be on their way out; the new run must not notice them.
  ASSERT_TRUE(driver.start_run(save_path()));
  driver.pause_or_continue();  // reads "继续": continues (nothing to do) and says "暂停" again
  EXPECT_EQ(driver.pause_caption(), "暂停");
  driver.wait_for_run_end();
  expect_completion(5, 5, 0);
  EXPECT_EQ(taobao_rows().size(), 5u);
  EXPECT_EQ(list_.row_count(), 0);
  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为5  个宝贝】\r\n"), 2);
  // Every line after the stop belongs to the new run: exactly one claim line per item.
  auto log = shell_.log();
  int claims = 0;
  for (size_t i = lines_at_stop; i < log.size(); ++i) claims += log[i].find(" 个宝贝:") != std::string::npos;
  EXPECT_EQ(claims, 5);
}

TEST_F(GenerationRunTest, StoppedRunWritesNoFileAndLeavesTheList) {
  sim::Options options;
  options.shops = 1;
  options.items = 5;
  options.faults.latency_ms = 30;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  const auto before = list_.rows();
  use(kTaobao);
  {
    GenerationDriver driver(shell_, list_, pool_of(sim),
                            run_options(sim.server_settings().api_gateway_host, 5));
    ASSERT_TRUE(driver.start_run(save_path()));
    driver.stop_run();
    const size_t lines_at_stop = shell_.log().size();
    driver.wait_for_run_end();
    EXPECT_EQ(shell_.log().size(), lines_at_stop);
  }
  EXPECT_FALSE(fs::exists(data_file()));
  EXPECT_TRUE(shell_.completions().empty());
  EXPECT_EQ(list_.rows(), before);
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Stopped}));
}

TEST_F(GenerationRunTest, UnwritableDataFileKeepsTheRows) {
  sim::Options options;
  options.shops = 1;
  options.items = 2;
  sim::Simulator sim(options);
  ASSERT_TRUE(sim.start());
  add_items(sim);
  fs::create_directories(data_file() / "in-the-way");
  use(kTaobao);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(2, 2, 0, false);
  EXPECT_FALSE(shell_.completions()[0].error.empty());
  EXPECT_EQ(list_.row_count(), 2);
  EXPECT_TRUE(list_.selected_rows().empty());
  EXPECT_EQ(shell_.count_lines(" 文件写成功！"), 0);
  EXPECT_EQ(shell_.count_lines(" 文件写入失败！"), 1);
  EXPECT_EQ(shell_.states().back(), RunState::Idle);
}

// A main-image folder that cannot be made: a message naming it and why, and nothing else moves.
TEST_F(GenerationRunTest, AnImageFolderThatCannotBeMadeStartsNothing) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> arrange;  // gives the data file's path
    const char* reason;
    bool needs_permissions;  // root may write anywhere
  };
  const Case cases[] = {
      {"a file where the folder goes",
       [](const fs::path& d) {
         std::ofstream(d / "aliT1") << "x";
         return d / "aliT1.csv";
       },
       "该位置已有同名文件，不是文件夹", false},
      {"a file where a parent folder goes",
       [](const fs::path& d) {
         std::ofstream(d / "plain") << "x";
         return d / "plain" / "aliT1.csv";
       },
       "路径中的某一级不是文件夹", false},
      {"a link loop where the folder goes",
       [](const fs::path& d) {
         fs::create_symlink(d / "aliT1", d / "aliT1");
         return d / "aliT1.csv";
       },
       "符号链接构成了循环，找不到真正的位置", false},
      {"a read-only parent folder",
       [](const fs::path& d) {
         fs::create_directories(d / "ro");
         fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
         return d / "ro" / "aliT1.csv";
       },
       "没有权限访问该文件或文件夹", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.needs_permissions) continue;  // POSIX permission bits
#else
    if (c.needs_permissions && geteuid() == 0) continue;
#endif
    const fs::path dir = root_->path() / c.name;
    fs::create_directories(dir);
    const SavePath path = derive_save_path(c.arrange(dir).string());
    RecordingShell shell;
    ItemList list;
    list.append({"a", "1", "u", "1"});
    list.append({"no id", "1", "u", ""});
    const auto before = list.rows();
    GenerationDriver driver(shell, list, kCannedPool, run_options("127.0.0.1:1", 5));
    EXPECT_FALSE(driver.start_run(path));
    const std::string folder = path.output_folder + path.package_base_name;
    EXPECT_EQ(shell.message_lines(),
              std::vector<std::string>{"提示|无法创建图片文件夹，数据包没有开始生成：" + folder + "（" +
                                       c.reason + "）"});
    EXPECT_EQ(list.rows(), before);
    EXPECT_TRUE(shell.log().empty());
    EXPECT_TRUE(shell.states().empty());
    EXPECT_EQ(shell.count_label(), -1);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(dir / "ro")) fs::permissions(dir / "ro", fs::perms::owner_all, fs::perm_options::add);
  }
}

// An image file that cannot be written fails its item: one line with the file and the reason, no
// record, the row kept; the other items go on.
TEST_F(GenerationRunTest, AnImageThatCannotBeWrittenFailsItsItem) {
  CannedMarket market;
  const std::string h = market.host();
  market.set_image("/d/a.jpg", sim::make_jpeg(1));
  market.set_image("/m/ok.jpg", sim::make_jpeg(2));
  const std::string main_ok =
      "<imageList><originalImageURI>http://" + h + "/m/ok.jpg</originalImageURI></imageList>";
  // Item 1: its description image lands on a full disk.
  market.set_offer(
      "1", "<subject>满</subject><details>&lt;img src=\"http://" + h + "/d/a.jpg\"&gt;</details>" + main_ok);
  // Item 2: fine.
  market.set_offer("2", "<subject>好</subject>" + main_ok);
  list_.append({"one", "1", "u", "1"});
  list_.append({"two", "1", "u", "2"});
  fs::create_directories(image_folder() / fs::path(u8"满"));
  const fs::path full = image_folder() / fs::path(u8"满") / (md5_middle16_gbk(h + "/d/a.jpg") + ".jpg");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", full);
  use(kTaobao, true, FailedImageHandling::Keep);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(h, 5)));
  expect_completion(2, 1, 1);
  EXPECT_EQ(shell_.count_lines("图片写入失败！"), 1) << shell_.log_text();
  EXPECT_EQ(shell_.count_lines("  第：1/2 个宝贝 图片写入失败！" + full.string() +
                               "：磁盘空间不足  宝贝已保留在列表中\r\n"),
            1)
      << shell_.log_text();
  EXPECT_EQ(shell_.count_lines(" 第：1/2 个宝贝 下载完成！\r\n"), 1);
  ASSERT_EQ(list_.row_count(), 1);
  EXPECT_EQ(list_.row(0).id, "1");
  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["title"], "好");
}

// The main-image folder taken away (a file put in its place) while an item's main image is on
// its way: the item fails, one at a time and side by side alike.
TEST_F(GenerationRunTest, AnImageFolderTakenAwayMidRunFailsTheItem) {
  CannedMarket market;
  const std::string h = market.host();
  market.set_image("/m/gone.jpg", sim::make_jpeg(3));
  const fs::path folder = image_folder();
  market.on_serve("/m/gone.jpg", [folder] {
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::ofstream(folder) << "in the way";
  });
  market.set_offer("1", "<subject>走</subject><imageList><originalImageURI>http://" + h +
                            "/m/gone.jpg</originalImageURI></imageList><imageList><originalImageURI>http://" +
                            h + "/m/gone.jpg</originalImageURI></imageList>");
  list_.append({"one", "1", "u", "1"});
  const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));
#ifdef _WIN32
  const std::string kWhy = "：系统找不到指定的文件或文件夹";  // Windows finds no such path
#else
  const std::string kWhy = "：路径中的某一级不是文件夹";
#endif
  int runs = 0;
  for (int parallel : {1, kDefaultImageParallel}) {
    SCOPED_TRACE(parallel);
    use(kTaobao, false, FailedImageHandling::Keep, HyperlinkHandling::Remove, "", parallel);
    fs::remove_all(folder);
    ASSERT_TRUE(run_to_end(kCannedPool, run_options(h, 5)));
    ++runs;
    ASSERT_EQ(shell_.completions().size(), static_cast<size_t>(runs));
    EXPECT_EQ(shell_.completions().back().written, 0);
    EXPECT_EQ(shell_.completions().back().failures, 1);
    EXPECT_EQ(shell_.count_lines("图片写入失败！" + folder.string() + kSeparator), runs) << shell_.log_text();
    EXPECT_EQ(shell_.count_lines(kWhy + "  宝贝已保留在列表中\r\n"), runs);
    EXPECT_EQ(list_.row_count(), 1);
  }
}

// An image body past max_image_bytes is a failed download: the failed-image rules apply, and one
// line names the address.
TEST_F(GenerationRunTest, ImagesPastTheSizeLimitAreFailedDownloads) {
  CannedMarket market;
  const std::string h = market.host();
  const std::string big = sim::make_jpeg(1) + std::string(2000, 'x');
  const std::string small = sim::make_jpeg(2);
  ASSERT_LT(small.size(), 1000u);
  market.set_image("/m/big.jpg", big);
  market.set_image("/m/small.jpg", small);
  market.set_image("/d/big.jpg", big);
  market.set_offer("1", "<subject>大</subject><details>&lt;img src=\"http://" + h +
                            "/d/big.jpg\"&gt;</details><imageList><originalImageURI>http://" + h +
                            "/m/big.jpg</originalImageURI></imageList><imageList><originalImageURI>http://" +
                            h + "/m/small.jpg</originalImageURI></imageList>");
  int runs = 0;
  for (int parallel : {1, kDefaultImageParallel}) {
    SCOPED_TRACE(parallel);
    list_.append({"one", "1", "u", "1"});
    use(kTaobao, true, FailedImageHandling::Delete, HyperlinkHandling::Leave, "", parallel);
    fs::remove_all(image_folder());
    GenerationOptions options = run_options(h, 5);
    options.max_image_bytes = 1000;
    ASSERT_TRUE(run_to_end(kCannedPool, options));
    ++runs;
    ASSERT_EQ(shell_.completions().size(), static_cast<size_t>(runs));
    EXPECT_EQ(shell_.completions().back().written, 1);
    const std::string line = "  图片超过大小上限（1000 字节），按下载失败处理：http://" + h;
    EXPECT_EQ(shell_.count_lines(line + "/m/big.jpg\r\n"), runs) << shell_.log_text();
    EXPECT_EQ(shell_.count_lines(line + "/d/big.jpg\r\n"), runs);
    EXPECT_EQ(shell_.count_lines("图片超过大小上限"), 2 * runs);
    EXPECT_EQ(shell_.count_lines(" 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"), runs);
    auto rows = taobao_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["description"], "<img src=\"\">");
    auto names = picture_names(rows[0]["picture"]);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(read_file(image_folder() / (names[0] + ".tbi")), "");
    EXPECT_EQ(read_file(image_folder() / (names[1] + ".tbi")), small);
  }
}

TEST_F(GenerationRunTest, HostileTitlesStayInsideTheMainImageFolder) {
  CannedMarket market;
  market.set_image("/i/m.jpg", sim::make_jpeg(1));
  market.set_image("/i/d.jpg", sim::make_jpeg(2));
  const std::vector<std::string> titles = {"../../逃逸", "a/b\\c",      "..", "say \"hi\"", "/etc/passwd",
                                           "C:\\x\\y",   "%2e%2e%2f..", ".",  "",           "a&amp;b*c|d?"};
  for (size_t i = 0; i < titles.size(); ++i) {
    std::string id = std::to_string(100 + i);
    market.set_offer(id, "<subject>" + titles[i] + "</subject><details>&lt;img src=\"http://" +
                             market.host() + "/i/d.jpg\"&gt;</details><imageList><originalImageURI>http://" +
                             market.host() + "/i/m.jpg</originalImageURI></imageList>");
    list_.append({"n", "1", "u", id});
  }
  use(kTaobao, true, FailedImageHandling::Delete);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(market.host(), 5)));
  expect_completion(10, 9, 1);  // the empty title adds no record
  for (const auto& e : fs::recursive_directory_iterator(root_->path())) {
    const fs::path p = e.path();
    if (p == dir_ || p == data_file() || p == preview_path_for(data_file()) || p == image_folder()) continue;
    auto rel = fs::relative(p, image_folder());
    EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << p;
  }
  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 9u);
  std::set<std::string> got;
  for (const auto& r : rows) got.insert(r["title"]);
  EXPECT_TRUE(got.count("say \"hi\""));
  EXPECT_TRUE(got.count("a b c d "));
  EXPECT_EQ(list_.row_count(), 1);
}

}  // namespace
}  // namespace kestrova
