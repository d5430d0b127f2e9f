// The run's start checks, pause and stop, and the files it cannot write.
#include "generation_run_fixture.h"

namespace kestrova {
namespace {

using namespace generation_test;

TEST_F(GenerationRunTest, StartChecksAndTheThousandRowLimit) {
  GenerationDriver driver(shell_, list_, kCannedPool, run_options("127.0.0.1:1", 1));
  // An empty list is refused without any message.
  EXPECT_FALSE(driver.start_run(save_path()));  // empty list: nothing at all
  EXPECT_TRUE(shell_.message_lines().empty());

  list_.append({"a", "1", "u", "1"});
  // A default SavePath is refused with a message prefixed "提示|".
  EXPECT_FALSE(driver.start_run(SavePath{}));
  EXPECT_EQ(shell_.message_lines().back(), std::string("提示|") + kBadSavePathMessage);

  // 1001 rows is one past the limit. The start is refused, and the list keeps all its rows.
  std::vector<ItemRow> rows(1001, ItemRow{"n", "1", "u", ""});
  list_.replace_all(rows);
  EXPECT_FALSE(driver.start_run(save_path()));
  EXPECT_EQ(shell_.message_lines().back(), std::string("提示|") + kTooManyRowsMessage);
  EXPECT_EQ(list_.row_count(), 1001);
  EXPECT_TRUE(shell_.states().empty());
}

// Exactly 1000 rows are accepted. The 998 rows with empty ids are removed, leaving the two rows
// with id "5".
TEST_F(GenerationRunTest, ThousandRowsRunAfterEmptyIdsAreRemoved) {
  CannedMarket market;
  market.set_offer("5", "<subject>five</subject>");
  std::vector<ItemRow> rows(1000, ItemRow{"n", "1", "u", ""});
  rows[500].id = "5";
  rows[501].id = "5";  // the list keeps duplicates
  list_.replace_all(rows);
  use(kTaobao);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(market.host(), 5)));
  // The log line gives the count left after removing empty ids: 2.
  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为2  个宝贝】\r\n"), 1);
  expect_completion(2, 2, 0);
  EXPECT_EQ(taobao_rows().size(), 2u);
  // The list ends empty: the written rows and the removed empty-id rows are all gone.
  EXPECT_EQ(list_.row_count(), 0);
}

// With nothing to fetch, the run still writes a header-only data file and goes from Running to
// Idle.
TEST_F(GenerationRunTest, AllEmptyIdsStillWriteTheHeaderAndComplete) {
  list_.append_rows({{"a", "1", "u", ""}, {"b", "1", "u", ""}, {"c", "1", "u", ""}});
  use(kTaobao);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options("127.0.0.1:1", 1)));
  expect_completion(0, 0, 0);
  EXPECT_EQ(read_file(data_file()), utf8_to_gbk(data_file_header(kTaobao)));
  EXPECT_EQ(shell_.states(), (std::vector<RunState>{RunState::Running, RunState::Idle}));
  EXPECT_EQ(list_.row_count(), 0);
  // The summary line reports 0/0, with zero successes and zero failures.
  EXPECT_EQ(shell_.count_lines("第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件..."), 1);
}

TEST_F(GenerationRunTest, PauseHoldsTheRunAndContinueFinishesIt) {
  sim::Options options;
  options.shops = 1;
  options.items = 4;
  // A 30 ms delay on each answer keeps the run going long enough for the pause to land before it
  // ends.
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
  // While paused, the run does not finish within 400 ms: no completion is reported and it is still
  // running.
  EXPECT_FALSE(driver.wait_for_run_end(std::chrono::milliseconds(400)));
  EXPECT_TRUE(shell_.completions().empty());
  EXPECT_TRUE(driver.running());
  // Continuing lets the run finish all four items.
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
  // Stopping right after a pause records Stopped after Running.
  driver.stop_run();
  // The log size at the stop marks where the new run's lines begin.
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
  // The empty-id line appears twice, once for each start, and both runs counted five items.
  EXPECT_EQ(shell_.count_lines("  去除空ID宝贝【实际宝贝数量为5  个宝贝】\r\n"), 2);
  // Every line after the stop belongs to the new run: exactly one claim line per item.
  auto log = shell_.log();
  int claims = 0;
  // Counts claim lines only from the new run. Exactly five means no line from the stopped run's
  // workers got in.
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
    // Stopped right after the start, before any item can finish.
    driver.stop_run();
    const size_t lines_at_stop = shell_.log().size();
    driver.wait_for_run_end();
    // Nothing is logged after the stop, even while waiting for the run to end.
    EXPECT_EQ(shell_.log().size(), lines_at_stop);
  }
  // The driver is gone by now. No data file was written, no completion was reported, and the list
  // is unchanged.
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
  // A non-empty folder at the data file's path makes the file write fail after every item has been
  // fetched.
  fs::create_directories(data_file() / "in-the-way");
  use(kTaobao);
  ASSERT_TRUE(run_to_end(pool_of(sim), run_options(sim.server_settings().api_gateway_host, 5)));
  expect_completion(2, 2, 0, false);
  EXPECT_FALSE(shell_.completions()[0].error.empty());
  // Both rows stay because the file was not written, and none are left selected.
  EXPECT_EQ(list_.row_count(), 2);
  EXPECT_TRUE(list_.selected_rows().empty());
  EXPECT_EQ(shell_.count_lines(" 文件写成功！"), 0);
  EXPECT_EQ(shell_.count_lines(" 文件写入失败！"), 1);
  EXPECT_EQ(shell_.states().back(), RunState::Idle);
}

// A main-image folder that cannot be made: a message naming it and why, and nothing else moves.
TEST_F(GenerationRunTest, AnImageFolderThatCannotBeMadeStartsNothing) {
  // Each case builds an obstacle in a fresh folder and returns a data file path whose image folder
  // cannot then be made. The reason is the text expected inside the full-width brackets.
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
         // A symbolic link that points to itself.
         fs::create_symlink(d / "aliT1", d / "aliT1");
         return d / "aliT1.csv";
       },
       "符号链接构成了循环，找不到真正的位置", false},
      {"a read-only parent folder",
       [](const fs::path& d) {
         fs::create_directories(d / "ro");
         // The owner keeps read and execute rights but loses write.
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
    // Under effective user id 0, permission bits do not stop writing, so the read-only case would
    // succeed and is skipped.
    if (c.needs_permissions && geteuid() == 0) continue;
#endif
    const fs::path dir = root_->path() / c.name;
    fs::create_directories(dir);
    const SavePath path = derive_save_path(c.arrange(dir).string());
    RecordingShell shell;
    ItemList list;
    // One row with an id and one without. Neither may be removed, because the run never starts.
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
    // The count label is still -1, the value it has before any run.
    EXPECT_EQ(shell.count_label(), -1);
    // Gives the owner full rights back on the case folder and on the read-only folder.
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
  // The description image is saved in a folder named after the title 满, inside the image folder.
  // Its file name is md5_middle16_gbk of host plus path, followed by .jpg. Linking that name to
  // /dev/full makes the write fail with a full disk.
  const fs::path full = image_folder() / fs::path(u8"满") / (md5_middle16_gbk(h + "/d/a.jpg") + ".jpg");
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", full);
  use(kTaobao, true, FailedImageHandling::Keep);
  ASSERT_TRUE(run_to_end(kCannedPool, run_options(h, 5)));
  // Two items, one written and one failed.
  expect_completion(2, 1, 1);
  EXPECT_EQ(shell_.count_lines("图片写入失败！"), 1) << shell_.log_text();
  EXPECT_EQ(shell_.count_lines("  第：1/2 个宝贝 图片写入失败！" + full.string() +
                               "：磁盘空间不足  宝贝已保留在列表中\r\n"),
            1)
      << shell_.log_text();
  // Item 1's download still completes; its failure comes when the image is written.
  EXPECT_EQ(shell_.count_lines(" 第：1/2 个宝贝 下载完成！\r\n"), 1);
  ASSERT_EQ(list_.row_count(), 1);
  // Only the failed item stays in the list.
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
  // Serving gone.jpg removes the image folder and puts a plain file in its place. Saving the image
  // then meets a path part that is not a folder.
  market.on_serve("/m/gone.jpg", [folder] {
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::ofstream(folder) << "in the way";
  });
  // The offer lists two main images, both gone.jpg, yet each run expects exactly one failure line.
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
  // One run saves images one at a time, the other with kDefaultImageParallel. Counts in the log
  // add up across runs, so the checks compare against runs.
  for (int parallel : {1, kDefaultImageParallel}) {
    SCOPED_TRACE(parallel);
    use(kTaobao, false, FailedImageHandling::Keep, HyperlinkHandling::Remove, "", parallel);
    // Removes the file left by the previous run, so the run can make its folder again.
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
  // big is 2000 bytes longer than a JPEG, so it is over the 1000-byte limit set below; small is
  // asserted to be under it.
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
    // Two oversize lines per run: the same body at two addresses counts once per address.
    EXPECT_EQ(shell_.count_lines("图片超过大小上限"), 2 * runs);
    EXPECT_EQ(shell_.count_lines(" 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"), runs);
    auto rows = taobao_rows();
    ASSERT_EQ(rows.size(), 1u);
    // The oversized description image's address is emptied from the record.
    EXPECT_EQ(rows[0]["description"], "<img src=\"\">");
    auto names = picture_names(rows[0]["picture"]);
    ASSERT_EQ(names.size(), 2u);
    // The oversized main image keeps its place in picture as an empty .tbi file, while the small
    // one holds its real bytes.
    EXPECT_EQ(read_file(image_folder() / (names[0] + ".tbi")), "");
    EXPECT_EQ(read_file(image_folder() / (names[1] + ".tbi")), small);
  }
}

TEST_F(GenerationRunTest, HostileTitlesStayInsideTheMainImageFolder) {
  CannedMarket market;
  market.set_image("/i/m.jpg", sim::make_jpeg(1));
  market.set_image("/i/d.jpg", sim::make_jpeg(2));
  // The titles hold path parts, separators, a drive letter, encoded dots, quotes and an empty
  // string, each of which could steer an image folder elsewhere if used as it stands.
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
  // Walks every path under the root. Apart from the data file's folder, the data file, its preview
  // and the image folder itself, each path must lie inside the image folder: its relative path is
  // not empty and does not start with "..".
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
  // In the last title, &amp;, *, | and ? each come out as a space.
  EXPECT_TRUE(got.count("a b c d "));
  // Only the item with the empty title stays in the list.
  EXPECT_EQ(list_.row_count(), 1);
}

}  // namespace
}  // namespace kestrova
