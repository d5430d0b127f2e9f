/*
 * Runs a GenerationDriver over a list of items, against the simulator or a canned server, inside a
 * temporary folder, and gives the tests helpers to read back what the run left behind. Each test
 * starts with a fresh work directory, a RecordingShell and an ItemList. It fills the list with
 * add_items or list_.append, chooses settings with use, then calls run_to_end or builds a driver
 * itself. Afterwards the helpers parse the GBK data file, match the main image files named in the
 * picture text, and check the single completion the shell recorded.
 */
#pragma once
// A Generation run against the simulator in a temporary folder, and what the tests read back.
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
#include "generate/generation_run.h"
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

namespace kestrova::generation_test {

namespace fs = std::filesystem;
constexpr OutputKind kTaobao = OutputKind::TaobaoAssistant;
constexpr OutputKind kBusiness = OutputKind::BusinessAssistant;
using test::CannedMarket;
using test::DataFileRow;
using test::DataFileTable;
using test::read_data_file;
using test::read_file;
using test::RecordingShell;

// Copies every appkey/appsecret pair the simulator lists into a pool, keeping the simulator's
// order, so the driver tries exactly the keys that simulator was built with.
inline ApiKeyPool pool_of(const sim::Simulator& sim) {
  ApiKeyPool pool;
  for (const auto& k : sim.keys()) pool.push_back({k.appkey, k.appsecret});
  return pool;
}

// One fixed pair, used by each CannedMarket test in place of pool_of.
const ApiKeyPool kCannedPool = {{"1234567", "abcdefghij"}};

// Short time-outs, so a broken fetch never stalls the suite.
inline GenerationOptions run_options(const std::string& gateway_host, int image_timeout_seconds) {
  GenerationOptions options;
  options.gateway_host = gateway_host;
  options.image_timeout_seconds = image_timeout_seconds;
  options.fetcher = PageFetcher(5);
  return options;
}

// Splits "M1:1:0:|;M2:1:1:|;" into the digests, checking the running numbers.
inline std::vector<std::string> picture_names(const std::string& picture) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < picture.size()) {
    size_t end = picture.find("|;", pos);
    // Text after the last "|;" is dropped without a check rather than reported.
    if (end == std::string::npos) break;
    std::string entry = picture.substr(pos, end - pos);
    // Each entry is a 32-character digest followed by ":1:<n>:", where n counts from zero in entry
    // order. So the second entry's suffix must be ":1:1:", and an entry with a skipped or repeated
    // number fails here.
    EXPECT_EQ(entry.substr(32), ":1:" + std::to_string(names.size()) + ":") << entry;
    names.push_back(entry.substr(0, 32));
    pos = end + 2;
  }
  return names;
}

class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names the temporary folder after the running test. The run writes into its "work" subfolder,
    // which some tests wipe and recreate between runs.
    root_ =
        std::make_unique<test::TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = root_->path() / "work";
    fs::create_directories(dir_);
  }
  void TearDown() override { root_.reset(); }

  // A run of the list to its end with a driver of its own; false when it did not start.
  bool run_to_end(ApiKeyPool pool, GenerationOptions options) {
    // The driver lives only inside this call, so it is gone before the caller checks results. The
    // shell and list outlive it and keep what the run recorded.
    GenerationDriver driver(shell_, list_, std::move(pool), std::move(options));
    if (!driver.start_run(save_path())) return false;
    driver.wait_for_run_end();
    return true;
  }

  // The save path, data file and image folder all come from the same aliT1 stem, so they must be
  // changed together.
  SavePath save_path() const { return derive_save_path((dir_ / "aliT1.csv").string()); }
  fs::path data_file() const { return dir_ / "aliT1.csv"; }
  fs::path image_folder() const { return dir_ / "aliT1"; }

  void use(OutputKind output_kind, bool description_images = false,
           FailedImageHandling failed_handling = FailedImageHandling::RetryThenDelete,
           HyperlinkHandling hyperlinks = HyperlinkHandling::Remove, const std::string& link = "",
           int image_parallel = kDefaultImageParallel) {
    // Builds a whole new LiveSettings and installs it, so any field not set here goes back to its
    // default. A test needing another field, such as taobao_only, must read the settings back
    // after calling use and set that field then.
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
      // Starting from -1, the post-decrement never meets zero, so the default appends every item.
      // With count 2 the checks see 2, 1, 0 and the third pass breaks after two appends.
      if (count-- == 0) break;
      list_.append({item->title, item->price, item->item_page, item->id});
    }
  }
  // Data rows of a kind-5 file (header checked and dropped).
  std::vector<DataFileRow> taobao_rows() const {
    // The header must match byte for byte once converted to GBK, and every row must have 48
    // columns. These are EXPECTs, so the rows are still returned when a check fails.
    std::string bytes = read_file(data_file());
    std::string header = utf8_to_gbk(data_file_header(kTaobao));
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    DataFileTable table = read_data_file(bytes);
    for (const auto& r : table.rows) EXPECT_EQ(r.size(), 48u);
    return std::move(table.rows);
  }
  void expect_main_images(const std::string& picture, const sim::Simulator& sim,
                          const sim::CatalogueItem& item, const char* extension) {
    // The k-th name in the picture text is paired with the k-th image address of the item, so the
    // run must keep catalogue order. Each file must hold exactly the bytes the simulator serves
    // for that address.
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
    // Exactly one completion is allowed, so this helper only fits tests that run once on this
    // fixture.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].total, total);
    EXPECT_EQ(done[0].written, written);
    EXPECT_EQ(done[0].failures, failures);
    EXPECT_EQ(done[0].file_written, file_written);
  }

  // Owns the temporary folder; released in TearDown.
  std::unique_ptr<test::TempFolder> root_;
  fs::path dir_;
  // Shared by every driver a test creates, so its log, states and completions pile up across runs
  // within one test.
  RecordingShell shell_;
  ItemList list_;
};

}  // namespace kestrova::generation_test
