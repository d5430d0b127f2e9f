// The controller against the marketplace simulator over loopback: start-up, collecting, a run with
// pause and stop, and a run the last session left unfinished.
#include <gtest/gtest.h>

#include <set>

#include "catalogue/catalogue_store.h"
#include "fake_view.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "itemlist/harvester.h"
#include "run_helpers.h"
#include "settings/key_pool.h"
#include "settings/local_keys.h"
#include "sim/simulator.h"
#include "support/files.h"
#include "support/simulator_suite.h"
#include "text/codepage.h"
#include "window_logic/bundled_pages.h"
#include "window_logic/unfinished_run.h"
#include "window_logic/window_controller.h"

namespace kestrova::test {
namespace {

class RunTest : public SimulatorSuite {
 protected:
  // The simulator starts once for the whole suite and outlives every test, so each test reads its
  // shops, items and keys through sim_ instead of assuming counts of its own.
  static void SetUpTestSuite() { start_simulator(catalogue(2, 8, 1)); }
  // Faults are cleared first because the shared simulator keeps whatever latency an earlier test
  // set. The home folder then gets the simulator's files, and the server settings are read back
  // from that folder, so start-up sees what an installed program folder would hold.
  void SetUp() override {
    sim_->set_faults({});
    ASSERT_TRUE(sim_->write_home(home_.path()));
    context_.program_folder = home_.path();
    context_.server = load_server_settings(home_.path());
  }
  // Work is drained in order before the members go: any pending add, then the crawls it started,
  // then a run in progress, and last a short pump so queued callbacks reach the shell while the
  // controller, view and home folder still exist. Tests that never called start() skip all of it.
  void TearDown() override {
    sim_->set_faults({});
    if (controller_) {
      shell_.pump_until([&] { return !controller_->adding(); });
      controller_->harvester().wait_for_crawls();
      controller_->driver().wait_for_run_end();
      shell_.pump_for(20);
    }
  }
  // Builds the controller over the fixture's context, shell and view, with view_ given for both
  // view arguments, and returns start_up's answer. A false answer means start-up ended the
  // program, as the no-keys tests expect.
  bool start() {
    controller_ = std::make_unique<WindowController>(context_, shell_, view_, view_);
    return controller_->start_up(quick());
  }
  // Pumps until the run's Completion window shows and the controls are idle again.
  void wait_for_completion(size_t completions = 1) {
    // Waits up to 60000 ms. The count is compared exactly, so a test can wait for a second
    // Completion window after a first one by passing 2.
    ASSERT_TRUE(shell_.pump_until(
        [&] { return view_.completions.size() == completions && controller_->run_state() == RunState::Idle; },
        60000));
  }

  TempFolder home_;
  AppContext context_;
  QueueShell shell_;
  FakeView view_;
  std::unique_ptr<WindowController> controller_;
};

TEST_F(RunTest, StartUpShowsTheSplashStepsThenAReadyWindow) {
  view_.area_available = true;
  // Nothing listens on port 1 on loopback, so this help address never answers and the help view
  // has to keep the bundled page.
  context_.server.help_page = "http://127.0.0.1:1/help.htm";
  ASSERT_TRUE(start());
  // Each splash step is its text with its progress percentage, in the order shown; the last text
  // repeats at 65, 85 and 100.
  const std::vector<std::pair<std::string, int>> steps = {
      {"正在连接服务器--", 0},    {"正在加载软件功能模块--", 50}, {"正在加载预定信息--", 65},
      {"正在加载预定信息--", 85}, {"正在加载预定信息--", 100},
  };
  EXPECT_EQ(view_.splash, steps);
  EXPECT_FALSE(view_.splash_open);
  EXPECT_TRUE(view_.window_shown);
  // The key pool comes from the simulator's configuration address, so it holds as many pairs as
  // the simulator has.
  EXPECT_EQ(context_.keys.size(), sim_->keys().size());
  const std::vector<std::string> entries = {"开始页面", "单个采集", "列表采集", "店铺采集",
                                            "下载配置", "使用帮助", "退出系统"};
  EXPECT_EQ(view_.entries, entries);
  // Tips count entries from 1: index 6 is the seventh entry, reached with Alt+7.
  EXPECT_EQ(view_.tips[6], "退出系统 (Alt+7)");
  // The first entry, the start page, is highlighted, and that matches the Start banner.
  EXPECT_EQ(view_.highlighted, 1);
  EXPECT_EQ(view_.banner, Banner::Start);
  EXPECT_TRUE(view_.fitted && view_.service_picture);
  // The news page comes from its address (GBK there, UTF-8 here); the help page, whose address does
  // not answer, stays the one the program carries.
  ASSERT_TRUE(shell_.pump_until([&] { return view_.news.second == context_.server.news_page; }));
  EXPECT_NE(view_.news.first.find("模拟市场已启动"), std::string::npos) << view_.news.first;
  // An empty second member means the help text was not taken from any address.
  EXPECT_EQ(view_.help, (std::pair<std::string, std::string>{bundled_help_html(), ""}));
  EXPECT_EQ(view_.settings.failure_handling_text, "重新下载 仍失败删除");  // loaded from options.ini
  // The default save path in the program folder, and what is derived from it.
  const std::string folder = home_.path().string() + "/";
  // rfind(prefix, 0) == 0 is a starts-with check: the save path lies in the program folder and its
  // file name begins with "aliT"; the rest of the name is not fixed.
  EXPECT_EQ(view_.save_path.rfind(folder + "aliT", 0), 0u) << view_.save_path;
  EXPECT_EQ(controller_->save_path().output_folder, folder);
  // The idle controls, expected again once a run has completed.
  EXPECT_EQ(view_.controls, (ControlStates{true, false, false, true, true}));
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_TRUE(view_.questions.empty());
  // The tray icon shows where there is a notification area, and comes back when it was lost.
  EXPECT_TRUE(view_.tray_added && view_.tray_visible);
  // The housekeeping timer fires every 3000 ms; the test calls housekeeping() directly instead of
  // waiting for it.
  EXPECT_EQ(view_.timer_ms, 3000);
  // A lost tray icon is stood for by clearing the flag; a single housekeeping pass must show it
  // again.
  view_.tray_visible = false;
  controller_->housekeeping();
  EXPECT_TRUE(view_.tray_visible);
}

// No pair anywhere: the key-pair dialog opens; cancelling it ends the program as before.
class NoKeysTest : public RunTest, public ::testing::WithParamInterface<bool> {};

// A second simulator with no keys supplies the home files, so neither its configuration address
// nor the program folder gives a pair. The parameter adds a local pairs file that cannot be opened
// here.
TEST_P(NoKeysTest, NoKeyPairsOpenTheSetupDialogWhoseCancelEndsTheProgram) {
  sim::Options o;
  o.shops = 1;
  o.items = 1;
  o.keys = 0;
  sim::Simulator empty(o);
  ASSERT_TRUE(empty.start());
  ASSERT_TRUE(empty.write_home(home_.path()));
  context_.server = load_server_settings(home_.path());
  // A pairs file sealed by another Windows user (or on another computer) is said before the dialog.
  const bool foreign_file = GetParam();
  if (foreign_file) {
    fs::create_directories(home_.path() / "options");
    // The file has the sealed-keys header followed by content that this user cannot unseal.
    write_bytes(local_keys_path(home_.path()), "KESTROVA-SEALED-KEYS 1\n\x01\x02");
  }
  // No setup answers are queued, and the expected outcome is the cancel path: start-up returns
  // false, the program exits with code 0 and the main window never shows.
  EXPECT_FALSE(start());
  EXPECT_EQ(view_.setup_asks, std::vector<SetupKind>{SetupKind::FirstRun});
  EXPECT_FALSE(view_.setup_open);
  // The dialog says where it saves.
  const std::string options = (home_.path() / "options").string();
  EXPECT_NE(view_.setup_intro.find("二者保存在 " + options + "；"), std::string::npos) << view_.setup_intro;
  // The splash stops at its fourth step, which shows the key-pool failure at 65, the percentage
  // where key loading sits in a normal start-up.
  ASSERT_EQ(view_.splash.size(), 4u);
  EXPECT_EQ(view_.splash[3], (std::pair<std::string, int>{kKeyPoolFailedMessage, 65}));
  std::vector<std::pair<std::string, std::string>> messages = {{"提示", kKeyPoolFailedMessage}};
  // The foreign-file message comes first, ahead of the key-pool message.
  if (foreign_file) messages.insert(messages.begin(), {"提示", kForeignKeysMessage});
  EXPECT_EQ(view_.messages, messages);
  EXPECT_EQ(view_.exit_codes, std::vector<int>{0});
  EXPECT_FALSE(view_.window_shown);
}
INSTANTIATE_TEST_SUITE_P(WithoutAndWithAForeignPairsFile, NoKeysTest, ::testing::Bool());

// The dialog's fields are checked, 测试 asks the gateway or the configuration address once, and
// 保存 writes where start-up reads; start-up then goes on with the saved pair.
TEST_F(RunTest, FirstRunDialogTestsAndSavesAPairThenStartUpGoesOn) {
  sim::Options o;
  o.shops = 1;
  o.items = 1;
  o.keys = 0;
  sim::Simulator empty(o);
  ASSERT_TRUE(empty.start());
  // The settings come from the simulator without keys, but the gateway host is the suite
  // simulator's, so pairs typed into the dialog are checked against a gateway that knows the good
  // pair.
  context_.server = empty.server_settings();  // its configuration file holds no pair
  context_.server.api_gateway_host = sim_->server_settings().api_gateway_host;
  const ApiKeyPair good = {sim_->keys()[0].appkey, sim_->keys()[0].appsecret};
  const std::string sim_endpoint = sim_->server_settings().config_endpoint;
  // One dialog answer and the status it must produce, with whether that status counts as a
  // success.
  struct Step {
    SetupInput input;
    std::string status;  // the start of the status it ends with
    bool good;
  };
  // Every answer here is a Test, or a Save that fails its field check, so the dialog stays open
  // through all eleven. Local field checks come first, then pairs the gateway refuses, then
  // addresses that are unreachable or give no pair, and last the two that succeed.
  const Step steps[] = {
      {{SetupAction::Save, "", "", ""}, "请填写配置地址，或填写 App Key 和密钥", false},
      {{SetupAction::Test, "ftp://x", "", ""}, "配置地址不正确", false},
      {{SetupAction::Test, "", "key", ""}, "请填写密钥（App Secret）", false},
      {{SetupAction::Test, "", "", "secret"}, "请填写 App Key", false},
      {{SetupAction::Test, "", "a b", "s"}, "App Key 不能含有空格", false},
      {{SetupAction::Test, "", good.appkey, "wrong"}, "密钥不可用：Request signature is invalid", false},
      {{SetupAction::Test, "", "nokey", "nokey-secret"}, "密钥不可用：App key does not exist: nokey", false},
      {{SetupAction::Test, "http://127.0.0.1:1", "", ""}, "配置地址不可用：", false},
      {{SetupAction::Test, empty.server_settings().config_endpoint, "", ""},
       "配置地址不可用：no key pairs",
       false},
      {{SetupAction::Test, sim_endpoint, "", ""},
       "配置地址可用：取得 " + std::to_string(sim_->keys().size()) + " 对密钥",
       true},
      {{SetupAction::Test, "", good.appkey, good.appsecret},
       "密钥可用：网关接受了 App Key " + good.appkey,
       true},
  };
  for (const Step& step : steps) view_.setup_answers.push_back(step.input);
  // The final Save has a space before the key and after the secret; the stored pool must still
  // equal the good pair, so both fields are trimmed.
  view_.setup_answers.push_back({SetupAction::Save, "", " " + good.appkey, good.appsecret + " "});
  ASSERT_TRUE(start());
  // One status for each step, plus one for the final Save.
  ASSERT_EQ(view_.setup_statuses.size(), std::size(steps) + 1);
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    // Only prefixes are compared, because some statuses go on with detail; the unreachable
    // address, for example, is followed by the connection error.
    EXPECT_EQ(view_.setup_statuses[i].first.rfind(steps[i].status, 0), 0u) << view_.setup_statuses[i].first;
    EXPECT_EQ(view_.setup_statuses[i].second, steps[i].good);
    // The secret never appears in a status, even when the status is about that pair.
    EXPECT_EQ(view_.setup_statuses[i].first.find(good.appsecret), std::string::npos);
  }
  EXPECT_FALSE(view_.setup_open);
  EXPECT_EQ(context_.keys, ApiKeyPool{good});
  // The pair is written to the local keys file that start-up reads, and that file reads back as
  // the same pool.
  EXPECT_EQ(read_local_keys(local_keys_path(home_.path())), ApiKeyPool{good});
  EXPECT_EQ(view_.local_keys, std::vector<std::string>{good.appkey});
  EXPECT_TRUE(view_.window_shown);
  EXPECT_TRUE(view_.exit_codes.empty());
  // The secret never reaches the log either.
  EXPECT_EQ(view_.log.find(good.appsecret), std::string::npos);
}

TEST_F(RunTest, FirstRunDialogSavesAConfigurationAddress) {
  sim::Options o;
  o.shops = 1;
  o.items = 1;
  o.keys = 0;
  sim::Simulator empty(o);
  ASSERT_TRUE(empty.start());
  ASSERT_TRUE(empty.write_home(home_.path()));
  context_.server = load_server_settings(home_.path());
  // An address that gives no pair keeps the dialog open and says so; one that does goes on.
  const std::string endpoint = sim_->server_settings().config_endpoint;
  // The first Save gives the keyless simulator's own address, which yields no pair, so the dialog
  // stays open with a saved-but-no-key status. The second gives the suite's address, which does
  // yield pairs.
  view_.setup_answers = {{SetupAction::Save, context_.server.config_endpoint, "", ""},
                         {SetupAction::Save, endpoint, "", ""}};
  ASSERT_TRUE(start());
  ASSERT_EQ(view_.setup_statuses.size(), 2u);
  EXPECT_EQ(
      view_.setup_statuses[0],
      (std::pair<std::string, bool>{"已保存，但配置地址没有给出密钥（no key pairs in the answer）", false}));
  // The address the user saved is written into the home folder's server settings.
  EXPECT_EQ(load_server_settings(home_.path()).config_endpoint, endpoint);
  EXPECT_EQ(context_.keys.size(), sim_->keys().size());
  EXPECT_TRUE(view_.window_shown);
}

// The configuration address gives none, the user keeps a pair here: the window opens.
TEST_F(RunTest, NoKeyPairsFromTheConfigurationAddressTakesThePairsKeptHere) {
  sim::Options o;
  o.shops = 1;
  o.items = 1;
  o.keys = 0;
  sim::Simulator empty(o);
  ASSERT_TRUE(empty.start());
  ASSERT_TRUE(empty.write_home(home_.path()));
  context_.server = load_server_settings(home_.path());
  std::string error;
  // A single local pair is written where start-up looks for one; with it, start-up goes on without
  // a message or an exit.
  ASSERT_TRUE(write_local_keys(local_keys_path(context_.program_folder), {{"k", "s"}}, error)) << error;
  EXPECT_TRUE(start());
  EXPECT_TRUE(view_.messages.empty());
  EXPECT_TRUE(view_.exit_codes.empty());
  EXPECT_TRUE(view_.window_shown);
}

TEST_F(RunTest, CollectAShopThenGenerateWithPauseAndStop) {
  ASSERT_TRUE(start());
  const sim::CatalogueShop& shop = sim_->shops()[0];
  // No mode yet: 添加到列表 adds nothing.
  view_.address = shop.address;
  controller_->add_to_list();
  ASSERT_TRUE(shell_.pump_until([&] { return !controller_->adding(); }));
  EXPECT_EQ(context_.items.row_count(), 0u);

  // Entry 4 is the shop collecting entry.
  controller_->navigate(4);
  view_.address = shop.address;
  controller_->add_to_list();
  EXPECT_TRUE(controller_->adding());
  // While the first page loads, the add control refuses input, and the second press below is
  // dropped, so the shop's items are counted once.
  EXPECT_FALSE(view_.controls.add);  // one at a time
  controller_->add_to_list();        // a second press while the first page loads: ignored
  ASSERT_TRUE(shell_.pump_until([&] { return !controller_->adding(); }));
  EXPECT_TRUE(view_.controls.add);
  // Crawls keep going after adding() turns false, so the test waits for them, then pumps until the
  // count equals the shop's item ids and the log reports the download as done.
  controller_->harvester().wait_for_crawls();
  const int items = static_cast<int>(shop.item_ids.size());
  ASSERT_TRUE(shell_.pump_until(
      [&] { return view_.count == items && view_.log.find("宝贝下载完成") != std::string::npos; }));

  // A slow marketplace: pause, continue, stop. Stopped leaves the list as it was.
  sim::Faults slow;
  slow.latency_ms = 300;
  sim_->set_faults(slow);
  controller_->start_generation();
  EXPECT_EQ(view_.controls, (ControlStates{false, true, true, false, false, false}));
  controller_->pause_or_continue();
  EXPECT_EQ(view_.pause_caption, "继续");
  controller_->stop_generation();
  shell_.pump_until([&] { return controller_->run_state() == RunState::Stopped; });
  // A stopped run leaves only the first control taking input, which is not the idle state shown
  // after start-up.
  EXPECT_EQ(view_.controls, (ControlStates{true, false, false, false, false}));
  EXPECT_EQ(view_.pause_caption, "继续");
  controller_->driver().wait_for_run_end();
  shell_.pump_for(50);
  // A stopped run shows no Completion window, keeps every row and writes no package file.
  EXPECT_TRUE(view_.completions.empty());
  EXPECT_EQ(static_cast<int>(context_.items.row_count()), items);
  EXPECT_FALSE(std::filesystem::exists(view_.save_path));

  sim_->set_faults({});
  controller_->start_generation();
  // The pause caption still reads "继续" from the stopped run, so this one press resumes and turns
  // it to "暂停".
  controller_->pause_or_continue();  // "继续": goes on
  EXPECT_EQ(view_.pause_caption, "暂停");
  wait_for_completion();
  // The completion lines give the total, the successes, the failures and the package path, so
  // every item succeeded here.
  const std::vector<std::string> want = {"下载总数： " + std::to_string(items),
                                         "成功下载： " + std::to_string(items), "下载失败： 0",
                                         "数据包： " + view_.save_path};
  EXPECT_EQ(view_.completions[0].lines, want);
  ASSERT_EQ(view_.completions[0].actions.size(), 2u);
  // The first action's path is the preview and must exist on disk.
  EXPECT_TRUE(std::filesystem::exists(view_.completions[0].actions[0].path)) << "the preview";
  EXPECT_EQ(view_.controls, (ControlStates{true, false, false, true, true}));
  EXPECT_EQ(view_.count, 0);
  EXPECT_TRUE(std::filesystem::exists(view_.save_path));
  // A completed run removes its run note, so the next start-up has nothing to offer.
  EXPECT_FALSE(std::filesystem::exists(run_note_path(home_.path())));
}

TEST_F(RunTest, APackageThatStandsGoesIntoTheCatalogueAndAddingItAgainSaysSo) {
  ASSERT_TRUE(start());
  const sim::CatalogueShop& shop = sim_->shops()[1];
  // The helper collects the shop, generates a package and returns the number of rows it used.
  const int rows = collect_and_generate(*controller_, shell_, view_, shop);
  std::string error;
  auto store = open_catalogue(home_.path() / "options" / "catalogue.db", error);
  ASSERT_TRUE(store) << error;
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  // There is one catalogue entry for each distinct item id, so a repeated id in the shop still
  // makes a single entry.
  EXPECT_EQ(entries.size(), std::set<std::string>(shop.item_ids.begin(), shop.item_ids.end()).size());
  for (const CatalogueEntry& e : entries) {
    ASSERT_EQ(e.packages.size(), 1u);
    // Each entry holds one package whose data file is stored absolute and normalised, and the save
    // path is compared in the same form.
    EXPECT_EQ(std::filesystem::path(e.packages[0].data_file),
              std::filesystem::absolute(view_.save_path).lexically_normal());
  }

  // The same shop is added again: the rows still come in, and the next housekeeping pass logs how
  // many of them are already in the catalogue.
  view_.address = shop.address;
  controller_->add_to_list();
  ASSERT_TRUE(shell_.pump_until([&] { return !controller_->adding(); }));
  controller_->harvester().wait_for_crawls();
  ASSERT_TRUE(shell_.pump_until([&] { return view_.count == rows; }));
  controller_->housekeeping();
  EXPECT_NE(view_.log.find("已在货源目录中（以前复制过）的宝贝 " + std::to_string(rows) + " 个"),
            std::string::npos)
      << view_.log;
}

TEST_F(RunTest, ACatalogueThatCannotBeUsedLeavesThePackageAndTheLogSaysSo) {
  const std::filesystem::path file = home_.path() / "options" / "catalogue.db";
  // The catalogue file holds plain text, so it cannot be opened as a catalogue.
  write_bytes(file, "not a catalogue");
  ASSERT_TRUE(start());
  collect_and_generate(*controller_, shell_, view_, sim_->shops()[0]);
  // The package is still written, the log says so and names the file, and the file is left byte
  // for byte as it was.
  EXPECT_TRUE(std::filesystem::exists(view_.save_path));
  EXPECT_NE(view_.log.find("数据包已照常写好"), std::string::npos) << view_.log;
  EXPECT_NE(view_.log.find(file.string()), std::string::npos);
  EXPECT_EQ(read_bytes(file), "not a catalogue");
  // Adding rows asks it too: said once, in the log.
  controller_->housekeeping();
  EXPECT_NE(view_.log.find("无法查询货源目录"), std::string::npos) << view_.log;
}

// A journal of two of four items done, as an interrupted run leaves it.
std::filesystem::path write_unfinished_run(const std::filesystem::path& folder, const sim::Simulator& sim,
                                           JournalHeader& header) {
  // Builds the run's picture folder and a header of the first four simulator items. Rows 0 and 2
  // are journalled as done, each with a "picture" file whose recorded size, 7, is that text's byte
  // count. It returns the journal path.
  std::filesystem::create_directories(folder / "aliT7");
  header.save_path = (folder / "aliT7.csv").string();
  header.settings.output_kind = OutputKind::TaobaoAssistant;
  for (const sim::CatalogueItem* item : sim.items()) {
    if (header.rows.size() == 4) break;
    header.rows.push_back({item->title, item->price, item->item_page, item->id});
  }
  const std::filesystem::path journal = journal_path_for(header.save_path);
  RunJournalWriter writer;
  EXPECT_EQ(writer.create(journal, header), "");
  // Rows 1 and 3 are left without records, so a resumed run has to fetch them.
  for (int i : {0, 2}) {
    write_bytes(folder / "aliT7" / ("done" + std::to_string(i) + ".tbi"), "picture");
    EXPECT_EQ(writer.append({header.rows[static_cast<size_t>(i)],
                             "|*|DONE-" + std::to_string(i) + "|*|\r\n",
                             {{"aliT7/done" + std::to_string(i) + ".tbi", 7}}}),
              "");
  }
  return journal;
}

TEST_F(RunTest, AnUnfinishedRunIsOfferedAtStartUpAndGoesOnOrIsSetAside) {
  // Each pass uses its own folder under the home, so the two journals never meet.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "是" : "否");
    JournalHeader header;
    const std::filesystem::path journal =
        write_unfinished_run(home_.path() / (yes ? "yes" : "no"), *sim_, header);
    const std::filesystem::path note = run_note_path(home_.path());
    ASSERT_TRUE(write_run_note(note, journal));
    // The controller goes before the view is replaced and the list cleared, so each pass starts as
    // a fresh program would.
    controller_.reset();
    view_ = FakeView();
    context_.items.clear();
    view_.yes_no_answers = {yes};
    ASSERT_TRUE(start());
    EXPECT_EQ(view_.questions,
              std::vector<std::string>{"上次生成未完成（已完成 2 / 共 4 个宝贝），是否继续？"});
    // When the answer is no, the journal is renamed with ".old", the note is removed and the list
    // stays empty.
    if (!yes) {
      EXPECT_EQ(context_.items.row_count(), 0u);
      EXPECT_FALSE(std::filesystem::exists(journal));
      EXPECT_TRUE(std::filesystem::exists(journal.string() + ".old"));
      EXPECT_FALSE(std::filesystem::exists(note));
      continue;
    }
    // When the answer is yes, the save path comes from the journal header and the run resumes on
    // its own, with no call to start_generation.
    EXPECT_EQ(view_.save_path, header.save_path);
    wait_for_completion();
    EXPECT_EQ(view_.completions[0].lines,
              (std::vector<std::string>{"下载总数： 4", "成功下载： 4", "下载失败： 0",
                                        "数据包： " + header.save_path}));
    // The package is GBK and is read back as UTF-8. The two journalled lines appear as they were
    // recorded, while row 1 was fetched again and shows up by its id.
    const std::string data = gbk_to_utf8(read_bytes(header.save_path));
    EXPECT_NE(data.find("\"DONE-0\""), std::string::npos);
    EXPECT_NE(data.find("\"DONE-2\""), std::string::npos);
    EXPECT_NE(data.find("," + header.rows[1].id + ","), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_FALSE(std::filesystem::exists(note));
  }
}

TEST_F(RunTest, GeneratingOverAnUnfinishedRunAsksFirstAndADamagedJournalIsSaidAndSetAside) {
  ASSERT_TRUE(start());
  JournalHeader header;
  const std::filesystem::path journal = write_unfinished_run(home_.path() / "again", *sim_, header);
  // A save path that matches the journal makes start_generation ask the same question before it
  // runs.
  view_.save_path = header.save_path;
  view_.yes_no_answers = {true};
  controller_->start_generation();
  EXPECT_EQ(view_.questions,
            std::vector<std::string>{"上次生成未完成（已完成 2 / 共 4 个宝贝），是否继续？"});
  wait_for_completion();
  // The total of 4 comes from the journal header, even though the window's list is empty.
  EXPECT_EQ(view_.completions[0].lines[0], "下载总数： 4");

  // Not a journal: said, set aside, and the run starts afresh with the list as it is.
  write_bytes(journal, "not a journal at all");
  context_.items.append(header.rows[0]);
  controller_->start_generation();
  // No second question is asked; the damaged journal is reported in a message instead.
  EXPECT_EQ(view_.questions.size(), 1u);
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_NE(view_.messages.back().second.find("不是生成记录文件"), std::string::npos)
      << view_.messages.back().second;
  EXPECT_TRUE(std::filesystem::exists(journal.string() + ".old"));
  // The second run starts afresh from the single listed row, so its total is 1.
  wait_for_completion(2);
  EXPECT_EQ(view_.completions[1].lines[0], "下载总数： 1");
}

}  // namespace
}  // namespace kestrova::test
