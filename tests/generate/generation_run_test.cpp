/*
 * Drives whole generation runs end to end, against a started sim::Simulator or a CannedMarket that
 * serves hand-written offer answers and images. After each run it checks the data file rows, image
 * files on disk, log lines, completion counts and how often each address was requested. The
 * parameterised suites repeat one description-image scenario under each FailedImageHandling value.
 * SideBySide also requires that four downloads at a time give the same files, description, log and
 * requests as one at a time.
 */
#include "generation_run_fixture.h"

namespace kestrova {
namespace {

using namespace generation_test;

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
  // The shell must see exactly one change to Running and one back to Idle.
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
  // Written items leave the list, so a fully successful run empties it and the count label reads
  // zero.
  EXPECT_EQ(list_.row_count(), 0);
  EXPECT_EQ(shell_.count_label(), 0);

  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 6u);
  std::set<std::string> seen;
  for (const auto& row : rows) {
    // Rows are looked up by num_id rather than by position. The set then shows that each of the
    // six items was written once.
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
    // Every description must still carry this fixed text after link handling.
    EXPECT_NE(row["description"].find("进店看看更多宝贝"), std::string::npos);
    expect_main_images(row["picture"], sim, *item, ".tbi");
  }
  EXPECT_EQ(seen.size(), 6u);

  // Lines are matched by substring, spaces and trailing CRLF included. The line naming picture 3
  // is logged once per item, hence six.
  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为6  个宝贝】\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 个宝贝 下载完成！\r\n"), 6);
  EXPECT_EQ(shell_.count_lines("  正在下载 第：3  张 宝贝主图数据... \r\n"), 6);
  EXPECT_EQ(shell_.count_lines("  根据设置，正在进行描述超链接处理……\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 下载完成！成功： 6 失败：0 正在写文件...\r\n"), 1);
  EXPECT_EQ(shell_.count_lines(" 文件写成功！\r\n"), 1);
  // Every log line must end in CRLF, not just the ones counted above.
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
  // 1088 is 2 byte-order-mark bytes, plus 1084 header bytes, plus 2 closing zero bytes. Anything
  // longer must also hold rows.
  ASSERT_GT(bytes.size(), 1088u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The header is UTF-16LE right after the FF FE mark and must equal the kBusiness header text.
  EXPECT_EQ(utf16le_to_utf8(bytes.substr(2, 1084)), data_file_header(kBusiness));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string(2, '\0'));
  const DataFileTable table = read_data_file(bytes);
  const auto& rows = table.rows;
  ASSERT_EQ(rows.size(), 4u);
  const auto items = sim.items();
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 25u);
    // Rows are matched to items by cleaned subject, which needs the simulator's titles to stay
    // distinct after cleaning.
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
      // Each range gives its lower bound: the text before "-" when "-" is not first, otherwise the
      // text after the last "≥", which is 3 bytes in UTF-8. "10-99" priced 5 gives "10,,5;", and
      // "≥100" gives "100,,<price>;".
      std::string lower = dash != std::string::npos && dash > 0 ? r.range.substr(0, dash) : "";
      if (lower.empty() && r.range.rfind("≥") != std::string::npos)
        lower = r.range.substr(r.range.rfind("≥") + 3);
      ranges += lower + ",," + r.price + ";";
    }
    EXPECT_EQ(row["priceRanges"], ranges);
    std::string features;
    for (const auto& f : item.features) features += "\"" + f.fid + "\":\"" + f.value + "\",";
    // Features come first in item order, then the ranges, unit and retail price under their fixed
    // keys, with no trailing comma before the brace.
    EXPECT_EQ(row["productFeatureList"], "{" + features + "\"4341\":\"" + ranges + "\",\"1459\":\"" +
                                             item.unit + "\",\"8021\":\"" + item.retail_price + "\"}");
    size_t entries = 0;
    // An SKU without children counts as one spec entry; otherwise each child counts. The skuArray
    // must carry one specId per entry.
    for (const auto& sku : item.skus) entries += sku.children.empty() ? 1 : sku.children.size();
    size_t spec_ids = 0;
    // Each new search starts one byte past the last hit, so overlapping keys are not possible and
    // each occurrence counts once.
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
  // The offer gives only subject, amount, weight, details, retail price and one image, so every
  // other column in the expected row is the writer's default.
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
  // The image name is made during the run, so it is read back from disk and spliced into the
  // expected row.
  std::string m = images[0].stem().string();
  std::string row = "\"T\",,\"\",1,\"\",\"\",1,9.9,0,100,,,,,,0,,1,0,\"\",\"D\",\"\",0,0,\"\",,,0,\"" + m +
                    ":1:0:|;\",\"\",\";\",\"\",\"\",\"\",\"\",0,12345,0,2,,1,0,0,,\"\",,0.5,\"\"\r\n";
  // The whole file must equal the GBK header plus this single row, byte for byte, CRLF included.
  EXPECT_EQ(read_file(data_file()), utf8_to_gbk(data_file_header(kTaobao)) + row);
}

// An offer.get answer past the page limit is a failed request: the item fails and keeps its row,
// the log says why, and the run goes on with the next item.
TEST_F(GenerationRunTest, AnswerPastThePageLimitFailsItsItemWithALogLine) {
  CannedMarket market;
  const std::string image =
      "<imageList><originalImageURI>http://" + market.host() + "/p/1.jpg</originalImageURI></imageList>";
  market.set_offer("1", "<subject>Small</subject><details>D</details>" + image);
  // 2 << 20 bytes of details is twice the 1 << 20 body limit the fetcher is given below, so offer
  // 2 fails on size alone.
  market.set_offer("2", "<subject>Big</subject><details>" + std::string(2 << 20, 'x') + "</details>" + image);
  // Within the page limit, but more elements than a document may hold.
  std::string many = "<subject>Many</subject>";
  // The loop runs kMaxXmlElements + 1 times, one element past the cap.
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
    // The fetcher logs through the shell, so its size message appears among the run's log lines.
    options.fetcher.set_log(&shell_);
    GenerationDriver driver(shell_, list_, kCannedPool, options);
    ASSERT_TRUE(driver.start_run(save_path()));
    driver.wait_for_run_end();
  }
  // Of three items, only the small one is written. The two failures stay in the list in their
  // original order, so rows 0 and 1 are items 2 and 3.
  expect_completion(3, 1, 2);
  // count_lines matches substrings, so the text up to the host is enough.
  EXPECT_EQ(shell_.count_lines("  页面过大（超过 1 MB），已放弃：http://" + market.host() + "/"), 1);
  EXPECT_EQ(shell_.count_lines("第3个宝贝 数据节点过多（超过 100000 个），已放弃该宝贝"), 1);
  ASSERT_EQ(list_.row_count(), 2);
  EXPECT_EQ(list_.row(0).id, "2");
  EXPECT_EQ(list_.row(1).id, "3");
}

// Expected outcome for one FailedImageHandling choice; the test compares each count exactly.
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
  // The details are entity-escaped HTML. They hold an upper-case IMG, a missing image, a non-ASCII
  // file name, a query string with &amp;, one good and one missing background, and an anchor.
  market.set_offer("7", "<subject>描述 图/片</subject><details>&lt;p&gt;&lt;IMG src=\"http://" + h +
                            "/d/ok.jpg\" /&gt;&lt;img src=\"http://" + h +
                            "/d/bad.jpg\"&gt;&lt;img src=\"http://" + h +
                            "/d/中.gif\"&gt;&lt;img src=\"http://" + h +
                            "/d/q.jpg?a=1&amp;b=2\"&gt;&lt;table background=\"http://" + h +
                            "/d/bg.png\"&gt;&lt;td background=\"http://" + h +
                            "/d/bgbad.png\"&gt;&lt;a href=\"http://old/\"&gt;go&lt;/a&gt;</details>");
  list_.append({"x", "1", "http://x/offer/7.html", "7"});
  // The replacement link holds $1 and parentheses, and the anchor check below expects them
  // unchanged, so the link must be inserted literally.
  use(kTaobao, true, c.handling, HyperlinkHandling::Replace, "http://new.example/$1?(x)");
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(h, 5)));
  expect_completion(1, 1, 0);
  auto rows = taobao_rows();
  ASSERT_EQ(rows.size(), 1u);
  const std::string& d = rows[0]["description"];
  const fs::path folder = image_folder() / fs::path(u8"描述图片");
  auto local = [&](const std::string& u, const char* ext) {
    // The local name is md5_middle16_gbk of the address without its scheme, plus the extension,
    // under the subfolder u8"描述图片". The lambda checks that the file exists and returns its file
    // URL.
    fs::path file = folder / (md5_middle16_gbk(u) + "." + ext);
    EXPECT_TRUE(fs::exists(file)) << file;
    return file_url(fs::absolute(file));
  };
  EXPECT_NE(d.find("<IMG src=\"" + local(h + "/d/ok.jpg", "jpg") + "\" />"), std::string::npos) << d;
  EXPECT_NE(d.find("background=\"" + local(h + "/d/bg.png", "png") + "\""), std::string::npos) << d;
  EXPECT_NE(d.find("src=\"" + local(h + "/d/中.gif", "gif") + "\""), std::string::npos) << d;
  // The name is made from the address as written, &amp; included, while the server is asked for a
  // plain "&".
  EXPECT_NE(d.find("src=\"" + local(h + "/d/q.jpg?a=1&amp;b=2", "jpg") + "\""), std::string::npos) << d;
  EXPECT_EQ(read_file(folder / (md5_middle16_gbk(h + "/d/bg.png") + ".png")), png);
  // Keep and Unset leave both failed addresses in place. Delete and RetryThenDelete remove them,
  // leaving an img tag with an empty src.
  EXPECT_EQ(d.find("http://" + h + "/d/bad.jpg") != std::string::npos, c.remote_kept) << d;
  EXPECT_EQ(d.find("http://" + h + "/d/bgbad.png") != std::string::npos, c.remote_kept) << d;
  if (!c.remote_kept) {
    EXPECT_NE(d.find("<img src=\"\">"), std::string::npos) << d;
  }
  EXPECT_NE(d.find("<a href=\"http://new.example/$1?(x)\">go</a>"), std::string::npos) << d;

  // Each good image is requested twice: once to learn its type, once for its content.
  EXPECT_EQ(market.hits("/d/ok.jpg"), 2);  // type download, content download
  // The missing image is asked for twice in every case, and once more under RetryThenDelete.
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

// Keep and Unset expect the same outcome: remote addresses kept and no delete or retry lines.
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
      // A main image is renamed only when it sits directly in folder, so a description file in a
      // subfolder with a matching stem keeps its path.
      if (e.path().stem() == names[k] && e.path().parent_path() == folder) rel = "main " + std::to_string(k);
    }
    // Keyed by relative path or main index, so two runs whose main images got different
    // clock-based names still compare equal.
    files[rel] = read_file(e.path());
  }
  return files;
}

// Log lines without their time stamps and worker numbers (whichever worker claimed the item).
std::vector<std::string> comparable_lines(const std::vector<std::string>& lines) {
  // The date part is required, while hour, minute and second are each optional. Only a stamp at
  // the start of a line is removed.
  static const std::regex stamp("^[0-9]+年[0-9]+月[0-9]+日([0-9]+时)?([0-9]+分)?([0-9]+秒)?");
  // Worker numbers depend on which worker claimed the item, so all of them become W.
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
  // Besides the earlier cases, this adds a single-quoted src, the same image over https and again
  // over http, and an image on a second host.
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
  // Each run empties the list, reinstalls settings with the given parallel count and wipes the
  // work folder. Because the shell and market are shared, it keeps only the log lines and requests
  // recorded after its own start.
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
    // On a wrong row count it returns an empty outcome, so the comparisons below fail instead of
    // reading a missing rows[0].
    if (rows.size() != 1) return o;
    o.description = rows[0]["description"];
    o.files = files_under(image_folder(), rows[0]["picture"]);
    const auto lines = shell_.log();
    // The iterator offset is converted to a signed type for the arithmetic.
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
  // The sixth main image was never served, so its file exists but is empty. It is "main 5" because
  // indices count from zero.
  EXPECT_EQ(one.files.at("main 5"), "");
}

INSTANTIATE_TEST_SUITE_P(Handling, SideBySide,
                         ::testing::Values(FailedImageHandling::Keep, FailedImageHandling::Delete,
                                           FailedImageHandling::RetryThenDelete, FailedImageHandling::Unset));

// Images that never answer hold an item no longer than its budget (three image time-outs),
// however many there are: the rest are abandoned and written as failed (empty) downloads.
TEST_F(GenerationRunTest, HangingImagesHoldAnItemOnlyForItsBudget) {
  // The same hanging scenario runs with one and with four downloads at a time. List, settings and
  // work folder are reset on each pass.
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
      // An image time-out of 1 second makes the item's budget three seconds.
      GenerationDriver driver(shell_, list_, kCannedPool, run_options(market.host(), 1));
      ASSERT_TRUE(driver.start_run(save_path()));
      // The 60-second bound keeps the test from blocking; a false return means the run did not end
      // in that time.
      ASSERT_TRUE(driver.wait_for_run_end(std::chrono::seconds(60))) << parallel;
    }
    auto rows = taobao_rows();
    ASSERT_EQ(rows.size(), 1u) << parallel;
    auto names = picture_names(rows[0]["picture"]);
    ASSERT_EQ(names.size(), 20u) << parallel;
    // Every one of the 20 names still gets a file, and each file is empty.
    for (const auto& n : names) EXPECT_EQ(read_file(image_folder() / (n + ".tbi")), "") << parallel;
    // One time-out each, K at a time, for three time-outs: the others were never asked for.
    EXPECT_LE(market.hits("/slow/"), 3 * parallel) << parallel;
    // At least two rounds of K requests must have gone out before the budget ran out.
    EXPECT_GE(market.hits("/slow/"), 2 * parallel) << parallel;
  }
  auto done = shell_.completions();
  // Both passes share the shell, so two completions pile up, and the second must have written its
  // one item.
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].written, 1);
}

TEST_F(GenerationRunTest, TaobaoSpaceOnlySkipsOtherAddresses) {
  CannedMarket market;
  const std::string taobao = market.host("img.taobao.localhost");
  // This host differs from the first only in letter case, yet it is skipped like any other
  // address.
  const std::string capital = market.host("img.TaoBao.localhost");
  const std::string other = market.host();
  market.set_image("/t/a.jpg", sim::make_jpeg(3));
  market.set_offer("8", "<subject>t</subject><details>&lt;img src=\"http://" + taobao +
                            "/t/a.jpg\"&gt;&lt;img src=\"http://" + capital +
                            "/t/b.jpg\"&gt;&lt;img src=\"http://" + other +
                            "/t/c.jpg\"&gt;&lt;img src=\"http://" + taobao + "/t/gone.jpg\"&gt;</details>");
  list_.append({"t", "1", "http://x/offer/8.html", "8"});
  use(kTaobao, true, FailedImageHandling::Delete);
  // taobao_only is set after use, because use replaces the whole settings object.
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
  // Two skip lines: one for the mixed-case host and one for the other host.
  EXPECT_EQ(shell_.count_lines("  非淘宝空间图片 已跳过\r\n"), 2);
  EXPECT_EQ(market.hits("/t/b.jpg") + market.hits("/t/c.jpg"), 0);
  // a.jpg is fetched for its type and then for its content; the skipped addresses are never
  // requested.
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
  // There are two retries and then one final failure line, making three API requests, one per
  // attempt.
  EXPECT_EQ(shell_.count_lines("  第1个宝贝下载失败！正在重试！\r\n"), 2);
  EXPECT_EQ(
      shell_.count_lines("  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！\r\n"), 1);
  int api_requests = 0;
  for (const auto& t : sim.request_log()) api_requests += t.find("/openapi/") != std::string::npos;
  EXPECT_EQ(api_requests, 3);
  // The failed item stays in the list, and the data file holds only its header.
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
  // Both items are written even though one of the two keys fails.
  expect_completion(2, 2, 0);
  EXPECT_EQ(shell_.count_lines("下载失败！正在重试！"), 2);  // each worker starts at the first pair
  // No item runs out of pairs, so the final-failure line never appears.
  EXPECT_EQ(shell_.count_lines("请联系工具开始页下方的在线客服"), 0);
}

}  // namespace
}  // namespace kestrova
