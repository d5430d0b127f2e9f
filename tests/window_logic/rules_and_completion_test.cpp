// The 规则 page and the Completion window's buttons, through the controller.
#include <gtest/gtest.h>

#include "fake_view.h"
#include "settings/rules_file.h"
#include "settings/settings_store.h"
#include "support/files.h"
#include "text/codepage.h"
#include "window_logic/window_controller.h"

namespace kestrova::test {
namespace {

// The controller gets an empty temporary program folder and is never started up. view_ is passed
// as both the view and the desktop.
class RulesPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.program_folder = home_.path();
    controller_ = std::make_unique<WindowController>(context_, shell_, view_, view_);
  }
  // The rules file is located from the options file path under the temporary home.
  fs::path rules_file() const { return rules_file_path(options_file_path(home_.path())); }
  // Writes into rules_entered at every field whose key matches; an unknown key changes nothing.
  // rules_fields must first be filled by open_rules_page.
  void enter(const std::string& key, const std::string& value) {
    for (size_t i = 0; i < view_.rules_fields.size(); ++i)
      if (view_.rules_fields[i].key == key) view_.rules_entered[i] = value;
  }

  TempFolder home_;
  AppContext context_;
  QueueShell shell_;
  FakeView view_;
  std::unique_ptr<WindowController> controller_;
};

TEST_F(RulesPageTest, PageShowsEveryKeyWithAnExampleAndSavesGbk) {
  // Navigates first, so the test can check that opening the rules page keeps entry 5 highlighted.
  controller_->navigate(5);
  controller_->open_rules_page();
  EXPECT_EQ(view_.page, Page::Rules);
  EXPECT_EQ(view_.highlighted, 5) << "the 规则 page belongs to 下载配置";
  std::vector<std::string> keys;
  for (const RulesField& f : view_.rules_fields) {
    keys.push_back(f.key);
    EXPECT_FALSE(f.caption.empty()) << f.key;
    EXPECT_TRUE(f.example.starts_with("例：")) << f.key;
  }
  std::vector<std::string> file_keys;
  // The page's keys must come in the same order as a default ExportRules writes them to the file.
  // The indices used below (2, 3, 5, 7, 9) depend on that order.
  for (const auto& [key, value] : export_rule_entries(ExportRules{})) file_keys.push_back(key);
  EXPECT_EQ(keys, file_keys);
  EXPECT_EQ(view_.rules_fields[2].choices.size(), 4u) << "price_ending is a choice";
  EXPECT_EQ(view_.rules_fields[9].choices.size(), 2u) << "skip_duplicates is a choice";
  EXPECT_EQ(view_.rules_fields[7].value, "60") << "a missing file shows the defaults";

  // Values are edited as a user would in the open page, then saved together.
  enter("price_multiply", "1.5");
  enter("title_prefix", "新款 ");
  enter("skip_duplicates", "1");
  controller_->save_rules();
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_TRUE(view_.messages.back().second.starts_with("规则已保存")) << view_.messages.back().second;
  // The file is stored in GBK, so the expected text is converted before it is searched for in the
  // raw bytes.
  EXPECT_NE(read_bytes(rules_file()).find(utf8_to_gbk("title_prefix=\"新款 \"")), std::string::npos);
  // Saving also pushes the parsed rules to the shell's live settings. A multiplier of 1.5 is kept
  // as a fixed-point price_multiply_e4 of 1.5 × 10000 = 15000.
  const LiveSettings live = shell_.live_settings();
  EXPECT_TRUE(live.rules.present);
  EXPECT_EQ(live.rules.price_multiply_e4, 15000);
  // Two identical rows: with skip_duplicates on, the list keeps only the first.
  context_.items.append({"宝贝", "1", "http://detail.example/offer/1.html", "1"});
  context_.items.append({"宝贝", "1", "http://detail.example/offer/1.html", "1"});
  EXPECT_EQ(context_.items.row_count(), 1) << "skip_duplicates reaches the list";
  // Housekeeping reports the skipped count in the log.
  controller_->housekeeping();
  EXPECT_NE(view_.log.find("跳过重复宝贝 1 个"), std::string::npos);

  // Opened again, the page shows what the file holds.
  view_.rules_fields.clear();
  // Reopening reads the values back from the saved file, not from the old fields.
  controller_->open_rules_page();
  EXPECT_EQ(view_.rules_fields[0].value, "1.5");
  EXPECT_EQ(view_.rules_fields[5].value, "新款 ");
  // Closing the rules page returns to the Settings page.
  controller_->close_rules_page();
  EXPECT_EQ(view_.page, Page::Settings);
}

TEST_F(RulesPageTest, WrongValueIsRefusedByNameAndAWrongFileStopsTheRun) {
  controller_->open_rules_page();
  const struct {
    const char* key;
    const char* value;
    const char* caption;
  } cases[] = {
      {"price_multiply", "1,5", "价格倍数"},
      {"price_add", "五元", "价格加减"},
      {"title_max_bytes", "-1", "标题最长字节"},
      {"title_replace", "批发", "标题替换"},
  };
  // Each case saves one wrong field, then restores the snapshot, so only that field is wrong in
  // the next save.
  for (const auto& c : cases) {
    const auto entered = view_.rules_entered;
    enter(c.key, c.value);
    controller_->save_rules();
    const std::string& text = view_.messages.back().second;
    EXPECT_TRUE(text.starts_with("规则未保存")) << text;
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
    EXPECT_NE(text.find(c.caption), std::string::npos) << text;
    EXPECT_NE(text.find("例："), std::string::npos) << text;
    // A refused save writes no file, so the file must still not exist after every case.
    EXPECT_FALSE(fs::exists(rules_file())) << "nothing written";
    view_.rules_entered = entered;
  }

  // A hand-edited file with a wrong value: the page shows it as written, a run does not start.
  fs::create_directories(rules_file().parent_path());
  // CRLF endings, with the bad value on the file's second line, which the refusal message must
  // name.
  write_bytes(rules_file(), "[RULES]\r\nprice_min=abc\r\n");
  controller_->open_rules_page();
  // Index 3 is price_min. The page shows the raw text even though it does not parse.
  EXPECT_EQ(view_.rules_fields[3].value, "abc");
  context_.items.append({"宝贝", "1", "http://detail.example/offer/1.html", "1"});
  // A list row and a save path are given, so a bad rules file is the only thing that can stop
  // generation.
  view_.save_path = (home_.path() / "out" / "包.csv").string();
  controller_->start_generation();
  const std::string& text = view_.messages.back().second;
  EXPECT_NE(text.find("没有开始生成"), std::string::npos) << text;
  EXPECT_NE(text.find("price_min"), std::string::npos) << text;
  EXPECT_NE(text.find("line 2"), std::string::npos) << text;
  EXPECT_EQ(controller_->run_state(), RunState::Idle);
  // A rules file that fails to parse is not pushed to the live settings.
  EXPECT_FALSE(shell_.live_settings().rules.present);
}

TEST_F(RulesPageTest, CompletionNamesThePackageOffersItsFilesAndStacks) {
  const fs::path folder = home_.path() / "包";
  fs::create_directories(folder);
  write_bytes(folder / "货.csv", "x");
  write_bytes(folder / "货.html", "<p>");
  CompletionReport report;
  report.total = 2;
  report.written = 2;
  report.save_path = (folder / "货.csv").string();
  report.preview_path = (folder / "货.html").string();
  // completion_text offers a preview action and an open-folder action when the package and its
  // preview both exist.
  const CompletionText text = completion_text(report);
  EXPECT_EQ(text.lines.back(), "数据包： " + report.save_path);
  ASSERT_EQ(text.actions.size(), 2u);
  EXPECT_EQ(text.actions[0].caption, "预览");
  EXPECT_EQ(text.actions[0].path, report.preview_path);
  EXPECT_EQ(text.actions[1].caption, "打开文件夹");
  EXPECT_EQ(text.actions[1].path, folder.string());

  // With the file not written, there is no package to show, so no actions are offered.
  CompletionReport not_written = report;
  not_written.file_written = false;
  not_written.error = "磁盘已满";
  EXPECT_TRUE(completion_text(not_written).actions.empty()) << "no package to show";
  CompletionReport no_preview = report;
  no_preview.preview_path.clear();
  ASSERT_EQ(completion_text(no_preview).actions.size(), 1u);

  // Each window still open keeps its place; a closed one's place is taken again.
  for (int i = 0; i < 3; ++i) controller_->show_completion(report);
  ASSERT_EQ(view_.completions.size(), 3u);
  EXPECT_EQ(view_.completions[0].slot, 0);
  EXPECT_EQ(view_.completions[1].slot, 1);
  EXPECT_EQ(view_.completions[2].slot, 2);
  controller_->completion_closed(1);
  controller_->show_completion(report);
  EXPECT_EQ(view_.completions[3].slot, 1);
  controller_->show_completion(report);
  EXPECT_EQ(view_.completions[4].slot, 3);

  // Both actions hand their paths to the desktop's open_file.
  controller_->completion_action(text.actions[0]);
  controller_->completion_action(text.actions[1]);
  EXPECT_EQ(view_.opened_files, (std::vector<std::string>{report.preview_path, folder.string()}));
  // With the preview deleted, the action opens nothing and shows a message naming the missing
  // file.
  fs::remove(folder / "货.html");
  controller_->completion_action(text.actions[0]);
  EXPECT_EQ(view_.opened_files.size(), 2u) << "a file gone since is not handed to the desktop";
  EXPECT_NE(view_.messages.back().second.find("货.html"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::test
