/*
 * Tests WindowController through FakeView and QueueShell over a fresh temporary program folder,
 * without start-up, so nothing reaches the network. The tests cover navigation and the address
 * box, which controls are enabled in each run state, and how worker-thread calls to the shell are
 * queued, ordered, coalesced and dropped once the controller is gone. They also cover the list
 * commands and their file dialogs, settings, the close-to-tray rule, completion text, and the key
 * pairs on the 配置 page. Workers are std::threads joined before pumping, so the test thread, as the
 * shell's UI thread, decides exactly when queued calls reach the view.
 */
#include "window_logic/window_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fake_view.h"
#include "settings/local_keys.h"
#include "support/files.h"

namespace kestrova::test {
namespace {

// A controller over a fresh program folder, never started up (no network).
class ControllerTest : public ::testing::Test {
 protected:
  // The controller gets view_ as both its view and its desktop; start_up is never called.
  void SetUp() override {
    context_.program_folder = home_.path();
    controller_ = std::make_unique<WindowController>(context_, shell_, view_, view_);
  }
  // Appends n rows with ids 1 to n. For example, n = 3 gives 宝贝1 to 宝贝3, each priced 1.00, with
  // address …/offer/1.html and so on.
  void add_rows(int n) {
    for (int i = 0; i < n; ++i) {
      const std::string id = std::to_string(i + 1);
      context_.items.append({"宝贝" + id, "1.00", "http://detail.example/offer/" + id + ".html", id});
    }
  }

  TempFolder home_;
  AppContext context_;
  QueueShell shell_;
  FakeView view_;
  std::unique_ptr<WindowController> controller_;
};

TEST_F(ControllerTest, NavigationEntriesShowTheirPageAndKeepOrReplaceTheAddress) {
  struct Case {
    int entry;
    Banner banner;
    const char* banner_text;
    const char* caption;
    Page page;
    AddressMode mode;
    const char* typed;  // typed into the box before choosing the entry
    const char* box_after;
  };
  // The cases run in order, and each starts from the address mode the previous one left.
  // Reordering them changes whether the typed text is kept.
  const Case cases[] = {
      {2, Banner::Single, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个",
       "宝贝地址：", Page::Collect, AddressMode::SingleItem, "", ""},
      {5, Banner::Settings, "可以对采集的一些信息进行设置", "宝贝地址：", Page::Settings,
       AddressMode::SingleItem, "http://typed/", "http://typed/"},
      // The same mode again keeps what was typed; another mode clears it for its prompt.
      {2, Banner::Single, "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个",
       "宝贝地址：", Page::Collect, AddressMode::SingleItem, "http://typed/", "http://typed/"},
      {3, Banner::List, "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集",
       "列表地址：", Page::Collect, AddressMode::ShopList, "http://typed/", ""},
      {6, Banner::Help, "", "列表地址：", Page::Help, AddressMode::ShopList, "x", "x"},
      {4, Banner::Shop, "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集",
       "店铺地址：", Page::Collect, AddressMode::WholeShop, "请输入列表地址", ""},
      {1, Banner::Start, "", "店铺地址：", Page::Start, AddressMode::WholeShop, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Setting the box before navigating stands in for what the user typed.
    view_.address = c.typed;
    controller_->navigate(c.entry);
    EXPECT_EQ(view_.banner, c.banner);
    EXPECT_EQ(view_.banner_text, c.banner_text);
    EXPECT_EQ(view_.address_caption, c.caption);
    EXPECT_EQ(view_.page, c.page);
    EXPECT_EQ(view_.address_mode, c.mode);
    EXPECT_EQ(controller_->address_mode(), c.mode);
    EXPECT_EQ(view_.address, c.box_after);
    EXPECT_EQ(view_.highlighted, c.entry);
  }
  // Out of range: nothing; 退出系统 asks, and only "确 定" ends the process, with 0.
  controller_->navigate(0);
  controller_->navigate(8);
  EXPECT_EQ(view_.highlighted, 1);
  // No answer is queued, so confirm_exit returns false: nothing exits and the highlight does not
  // move.
  controller_->navigate(7);
  EXPECT_EQ(view_.exit_confirmations, 1);
  EXPECT_TRUE(view_.exit_codes.empty());
  EXPECT_EQ(view_.highlighted, 1);
  view_.exit_answers = {true};
  controller_->navigate(7);
  EXPECT_EQ(view_.exit_codes, std::vector<int>{0});
}

TEST_F(ControllerTest, ControlStatesFollowTheRunStateFromAnyThread) {
  const ControlStates idle{true, false, false, true, true};
  const ControlStates running{false, true, true, false, false, false};
  const ControlStates stopped{true, false, false, false, false};  // list editing waits for a finished run
  EXPECT_EQ(view_.controls, idle);
  struct Step {
    RunState state;
    ControlStates want;
  } steps[] = {{RunState::Running, running},
               {RunState::Stopped, stopped},
               {RunState::Running, running},
               {RunState::Idle, idle}};
  for (const Step& s : steps) {
    const ControlStates before = view_.controls;
    // set_run_state from another thread only queues the update; the joined thread leaves it
    // waiting in the shell.
    std::thread([&] { shell_.set_run_state(s.state); }).join();
    EXPECT_EQ(view_.controls, before);  // not before the UI thread runs it
    // Pumping until the controller reports the new state is what applies the matching control
    // states.
    ASSERT_TRUE(shell_.pump_until([&] { return controller_->run_state() == s.state; }));
    EXPECT_EQ(view_.controls, s.want);
  }
  // While a run edits the list, the Delete key (and every delete command) leaves it alone.
  add_rows(3);
  // Row 0 is selected. Deleting it is ignored while Running and takes effect once Idle, and the
  // count label follows.
  context_.items.set_selected_rows({0});
  controller_->apply_run_state(RunState::Running);
  controller_->delete_selected();
  EXPECT_EQ(context_.items.row_count(), 3u);
  controller_->apply_run_state(RunState::Idle);
  controller_->delete_selected();
  EXPECT_EQ(context_.items.row_count(), 2u);
  EXPECT_EQ(view_.count, 2);
}

TEST_F(ControllerTest, WorkersCallsArriveInOrderAndNotAfterTheControllerIsGone) {
  // All the worker's calls are queued before the test pumps, because the thread is joined first.
  std::thread([&] {
    for (int i = 0; i < 50; ++i) shell_.append_log("行 " + std::to_string(i) + "\r\n");
    CompletionReport report;
    report.total = 3;
    report.failures = 3;
    report.file_written = false;
    report.error = "磁盘已满";
    shell_.trigger_completion(report);
    shell_.show_message("出错了");
  }).join();
  EXPECT_TRUE(view_.log.empty()) << "nothing reaches the view off its thread";
  // The message was posted last, so once it arrives every earlier call has already run.
  ASSERT_TRUE(shell_.pump_until([&] { return !view_.messages.empty(); }));
  std::string want;
  for (int i = 0; i < 50; ++i) want += "行 " + std::to_string(i) + "\r\n";
  EXPECT_EQ(view_.log, want);
  ASSERT_EQ(view_.completions.size(), 1u);
  EXPECT_EQ(view_.messages[0], (std::pair<std::string, std::string>{"提示", "出错了"}));

  // Queued before the controller went, run after: dropped.
  std::thread([&] { shell_.append_log("迟到的一行\r\n"); }).join();
  controller_.reset();
  shell_.pump_for(50);
  EXPECT_EQ(view_.log, want);
  // After the controller is gone, a call made directly on the UI thread is dropped as well.
  shell_.append_log("窗口已关闭\r\n");
  EXPECT_EQ(view_.log, want);
}

TEST_F(ControllerTest, WorkersCallsReachTheViewCoalesced) {
  // A fast run's calls while the UI thread is busy: one append for the lines, the latest count,
  // and the run state between them where it came.
  std::string first, second;
  // 1000 lines, each followed by a count update, then a run state change, then 10 more lines, all
  // queued before any pumping.
  std::thread([&] {
    for (int i = 0; i < 1000; ++i) {
      first += "行 " + std::to_string(i) + "\r\n";
      shell_.append_log("行 " + std::to_string(i) + "\r\n");
      shell_.set_count_label(1000 - i);
    }
    shell_.set_run_state(RunState::Running);
    for (int i = 0; i < 10; ++i) {
      second += "后 " + std::to_string(i) + "\r\n";
      shell_.append_log("后 " + std::to_string(i) + "\r\n");
    }
  }).join();
  ASSERT_TRUE(shell_.pump_until([&] { return view_.log.size() == first.size() + second.size(); }));
  EXPECT_EQ(view_.log, first + second);
  // The run state change splits the lines into two appends: 1000 lines before it and 10 after.
  EXPECT_EQ(view_.log_appends, 2);
  // The last count set is 1000 − 999 = 1; the earlier counts are superseded.
  EXPECT_EQ(view_.count, 1);
  EXPECT_EQ(controller_->run_state(), RunState::Running);

  // Lines that trickle in over a while come in hand-overs at most every 50 ms, whatever the
  // pace of the worker.
  const int appends_before = view_.log_appends;
  // Atomic because the worker writes it while the pumping thread reads it.
  std::atomic<bool> done = false;
  const auto began = std::chrono::steady_clock::now();
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      shell_.append_log("慢 " + std::to_string(i) + "\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  ASSERT_TRUE(shell_.pump_until([&] { return done && view_.log.ends_with("慢 199\r\n"); }));
  worker.join();
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  // Hand-overs are limited to one per kHandOverInterval, plus slack for the first and the last.
  // For example, 230 ms at 50 ms allows at most 4 + 2 = 6 appends.
  EXPECT_LE(view_.log_appends - appends_before, took / kHandOverInterval + 2) << took.count() << " ms";
  EXPECT_GE(view_.log_appends - appends_before, 2) << "the lines show as they come, not only at the end";
}

TEST(CompletionText, TotalsAndAFileThatWasNotWritten) {
  CompletionReport ok;
  ok.total = 5;
  ok.written = 4;
  ok.failures = 1;
  const CompletionText a = completion_text(ok);
  EXPECT_EQ(a.title, "复制完成！");
  EXPECT_EQ(a.heading, "复制已经完成：");
  // One line for the total, one for the successes and one for the failures, in that order.
  EXPECT_EQ(a.lines, (std::vector<std::string>{"下载总数： 5", "成功下载： 4", "下载失败： 1"}));
  CompletionReport failed = ok;
  failed.file_written = false;
  failed.error = "磁盘已满";
  // A file that was not written adds a last line carrying the error text.
  EXPECT_EQ(completion_text(failed).lines.back(), "数据文件写入失败：磁盘已满");
}

TEST_F(ControllerTest, ListCommandsAskTheViewForFilesAndSayWhatHappened) {
  // Nothing to export: no dialog at all.
  controller_->export_list();
  EXPECT_TRUE(view_.file_dialogs.empty());

  add_rows(3);
  // Every file dialog opens in the folder of the Save path the box shows.
  const std::string packages = (home_.path() / "packages").string() + "/";
  // Only the folder of this path matters: dialogs open there, with a trailing separator.
  view_.save_path = packages + "aliT1.csv";
  const std::string file = (home_.path() / "list.txt").string();
  view_.file_answers = {file};
  controller_->export_list();
  ASSERT_EQ(view_.file_dialogs.size(), 1u);
  EXPECT_EQ(view_.file_dialogs[0].folder, packages);
  EXPECT_EQ(view_.file_dialogs[0].caption, "宝贝列表文件");
  EXPECT_EQ(view_.file_dialogs[0].pattern, "*.txt");
  EXPECT_EQ(view_.file_dialogs[0].default_suffix, "txt");
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].second, "宝贝列表已经成功导出！");

  controller_->clear_list();
  EXPECT_EQ(context_.items.row_count(), 0u);
  EXPECT_EQ(view_.count, 0);
  // No answer is queued, so the dialog returns an empty path and nothing is imported or reported.
  controller_->import_list();  // cancelled
  EXPECT_EQ(view_.messages.size(), 1u);
  view_.file_answers = {file};
  controller_->import_list();
  EXPECT_EQ(view_.file_dialogs.back().default_suffix, "");
  EXPECT_EQ(view_.file_dialogs.back().folder, packages);
  EXPECT_EQ(view_.messages.back(),
            (std::pair<std::string, std::string>{"温馨提示：", "已经成功导入宝贝列表！"}));
  EXPECT_EQ(context_.items.row_count(), 3u);
  EXPECT_EQ(view_.count, 3);

  // The current row's cells to the clipboard and the browser.
  controller_->copy_current_name();
  // There is no current row yet, so neither command has anything to act on.
  EXPECT_EQ(view_.clipboard, "");
  controller_->open_current_in_browser();
  EXPECT_TRUE(view_.opened_addresses.empty());
  context_.items.set_current_row(1);
  controller_->copy_current_name();
  EXPECT_EQ(view_.clipboard, "宝贝2");
  controller_->copy_current_address();
  EXPECT_EQ(view_.clipboard, "http://detail.example/offer/2.html");
  controller_->open_current_in_browser();
  EXPECT_EQ(view_.opened_addresses, std::vector<std::string>{"http://detail.example/offer/2.html"});
  // This address is not handed to the desktop, so only the earlier one stays in the list.
  controller_->open_link("javascript:alert(1)");
  EXPECT_EQ(view_.opened_addresses.size(), 1u);

  // The spreadsheet: written to temp.xls and opened; a file that cannot be written is said so.
  controller_->open_in_spreadsheet();
  EXPECT_EQ(view_.opened_files, std::vector<std::string>{(home_.path() / "temp.xls").string()});
  std::filesystem::remove(home_.path() / "temp.xls");
  // A folder named temp.xls stands in the way, so writing fails, nothing is opened, and the
  // message names the path.
  std::filesystem::create_directories(home_.path() / "temp.xls" / "in-the-way");
  controller_->open_in_spreadsheet();
  EXPECT_EQ(view_.opened_files.size(), 1u);
  EXPECT_EQ(view_.messages.back().second, "无法写入文件：" + (home_.path() / "temp.xls").string());

  // "更改": a name without a suffix gets ".csv"; a dot only in a folder name is refused.
  view_.file_answers = {(home_.path() / "out").string()};
  controller_->change_save_path();
  EXPECT_EQ(view_.file_dialogs.back().pattern, "*.csv");
  EXPECT_EQ(view_.file_dialogs.back().folder, packages);
  EXPECT_EQ(view_.save_path, (home_.path() / "out.csv").string());
  EXPECT_EQ(controller_->save_path().package_base_name, "out");
  // The dot is only in the folder name "a.b", so the name is refused and the save path is cleared.
  // The dialog opened in the home folder, where the previous save path out.csv lived.
  view_.file_answers = {(home_.path() / "a.b" / "c").string()};
  controller_->change_save_path();
  EXPECT_EQ(view_.file_dialogs.back().folder, home_.path().string() + "/");
  EXPECT_EQ(view_.messages.back().second, "请检查文件名是否正确！");
  EXPECT_EQ(view_.save_path, "");
  // An empty save path stops "生成数据包" with its message; nothing starts.
  controller_->start_generation();
  EXPECT_EQ(view_.messages.back().second, "请检查保存的文件名是否正确！");
  EXPECT_EQ(view_.controls, (ControlStates{true, false, false, true, true}));
}

TEST_F(ControllerTest, SettingsLoadPushTheLiveCopyAndSaveSaysWhatStoppedIt) {
  controller_->load_settings();
  EXPECT_EQ(view_.settings.failure_handling_text, "重新下载 仍失败删除");
  // Loading pushes the settings to the shell's live copy, so workers see them without a save.
  EXPECT_EQ(shell_.live_settings().failed_image_handling, FailedImageHandling::RetryThenDelete);
  view_.settings.download_description_images = true;
  view_.settings.image_parallel = 5;
  // Edits reach the live copy as soon as they are reported, before any save.
  controller_->settings_edited();
  EXPECT_TRUE(shell_.live_settings().download_description_images);
  EXPECT_EQ(shell_.live_settings().image_parallel, 5);

  view_.settings.hyperlink_choice = HyperlinkHandling::Replace;
  view_.settings.replacement_link.clear();
  // Choosing Replace with no replacement link is refused with a message.
  controller_->save_settings();
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].second, "请填写待替换链接！");
  view_.settings.hyperlink_choice = HyperlinkHandling::Remove;
  view_.settings.business_assistant = true;
  controller_->save_settings();
  EXPECT_EQ(view_.messages.back(), (std::pair<std::string, std::string>{"提示", "已经保存！"}));
  EXPECT_EQ(shell_.live_settings().output_kind, OutputKind::BusinessAssistant);
}

TEST_F(ControllerTest, CloseHidesOnlyWhenTheTrayIconCanBringTheWindowBack) {
  struct Case {
    bool icon_visible;
    bool area;
    bool hides;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  int confirmations = 0;
  for (const Case& c : cases) {
    view_.window_shown = true;
    view_.tray_visible = c.icon_visible;
    view_.area_available = c.area;
    controller_->close_requested();
    EXPECT_EQ(view_.window_shown, !c.hides);
    EXPECT_EQ(view_.exit_confirmations, confirmations += c.hides ? 0 : 1);
  }
  // No exit answers are queued, so every confirmation is declined and the process never ends.
  EXPECT_TRUE(view_.exit_codes.empty());
}

// 配置 page: 添加 opens the pair-only dialog, 删除 the chosen app key; the page lists app keys only.
TEST_F(ControllerTest, SettingsPageAddsAndRemovesThePairsKeptHere) {
  std::vector<ApiKeyPair> checked;
  // The stub accepts a pair only when its secret is "good", and records every pair it is asked to
  // check.
  controller_->set_key_checker([&](const ApiKeyPair& p) {
    checked.push_back(p);
    return KeyCheck{p.appsecret == "good", "签名无效"};
  });
  auto input = [](SetupAction a, const char* key, const char* secret) {
    return SetupInput{a, "", key, secret};
  };
  // The first add_local_key uses four of these answers. A save with no secret keeps the dialog
  // open, a failed test and a passed test follow, and a padded save is trimmed to k1/good and
  // closes the dialog. The fifth answer is left for the second add.
  view_.setup_answers = {input(SetupAction::Save, "k1", ""), input(SetupAction::Test, "k1", "bad"),
                         input(SetupAction::Test, "k1", "good"), input(SetupAction::Save, " k1 ", " good "),
                         input(SetupAction::Save, "k2", "s2")};
  controller_->add_local_key();
  EXPECT_EQ(view_.setup_asks, std::vector<SetupKind>(4, SetupKind::AddPair));
  const std::string options = (home_.path() / "options").string();
  EXPECT_NE(view_.setup_intro.find("密钥保存在 " + options + "，"), std::string::npos) << view_.setup_intro;
  const std::vector<std::pair<std::string, bool>> statuses = {
      {"请填写密钥（App Secret）", false},
      {"密钥不可用：签名无效", false},
      {"密钥可用：网关接受了 App Key k1", true},
      {"", false},  // saved: the dialog closed
  };
  // The fourth entry stays blank because the dialog closed without showing a status after its ask.
  EXPECT_EQ(view_.setup_statuses, statuses);
  EXPECT_EQ(checked, (std::vector<ApiKeyPair>{{"k1", "bad"}, {"k1", "good"}}));
  EXPECT_FALSE(view_.setup_open);
  EXPECT_EQ(view_.local_keys, std::vector<std::string>{"k1"});
  EXPECT_EQ(view_.messages.back().second, "密钥已保存，重新启动程序后使用。");
  controller_->add_local_key();
  EXPECT_EQ(view_.local_keys, (std::vector<std::string>{"k1", "k2"}));
  const fs::path file = local_keys_path(home_.path());
  EXPECT_EQ(read_bytes(file), "k1\tgood\nk2\ts2\n");
  // The key file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // Cancelled: nothing written.
  controller_->add_local_key();
  EXPECT_EQ(read_bytes(file), "k1\tgood\nk2\ts2\n");

  // No key is chosen in the list, so the command asks for one instead of removing anything.
  controller_->remove_local_key();
  EXPECT_EQ(view_.messages.back().second, "请先在列表中选择要删除的 App Key");
  view_.chosen_local_key = "k1";
  // No yes/no answer is queued, so the question is answered 否 and both keys stay.
  controller_->remove_local_key();  // 否
  EXPECT_EQ(view_.questions.back(), "确定删除 App Key k1 吗？");
  EXPECT_EQ(view_.local_keys.size(), 2u);
  view_.yes_no_answers = {true};
  controller_->remove_local_key();
  EXPECT_EQ(view_.local_keys, std::vector<std::string>{"k2"});
  EXPECT_EQ(read_bytes(file), "k2\ts2\n");
  // No secret reached a message, a question or the log.
  for (const auto& [title, text] : view_.messages) EXPECT_EQ(text.find("good"), std::string::npos) << text;
  EXPECT_EQ(view_.log.find("good"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::test
