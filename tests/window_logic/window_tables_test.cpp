// The tables both windows build themselves from: commands and keys, the 配置 page's controls, the
// geometry and the command line.
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <set>

#include "fake_view.h"
#include "support/files.h"
#include "window_logic/command_line.h"
#include "window_logic/list_columns.h"
#include "window_logic/monitor_rows.h"
#include "window_logic/page_texts.h"
#include "window_logic/settings_controls.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_layout.h"

namespace kestrova::test {
namespace {

// The expected answers for each command are listed in three states: idle, which is the
// default-constructed ControlStates, running and adding. While adding, a command still works
// unless it adds to the list, pauses or stops.
TEST(WindowCommands, ControlStatesDecideWhichCommandsTakeInput) {
  const ControlStates running{false, true, true, false, false, false};
  const ControlStates adding{true, false, false, true, false};
  struct Case {
    Command command;
    bool idle, running, adding;
  } cases[] = {
      {Command::StartGeneration, true, false, true},  {Command::PauseOrContinue, false, true, false},
      {Command::StopGeneration, false, true, false},  {Command::AddToList, true, false, false},
      {Command::ImportList, true, false, true},       {Command::DeleteSelected, true, false, true},
      {Command::ClearList, true, false, true},        {Command::ChangeSavePath, true, false, true},
      {Command::ExportList, true, true, true},        {Command::SaveSettings, true, true, true},
      {Command::Navigate, true, true, true},          {Command::StartCheck, true, false, true},
      {Command::AddChangedToList, true, false, true}, {Command::ExportCheckReport, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(command_caption(c.command));
    EXPECT_EQ(command_enabled(ControlStates{}, c.command), c.idle);
    EXPECT_EQ(command_enabled(running, c.command), c.running);
    EXPECT_EQ(command_enabled(adding, c.command), c.adding);
  }
}

TEST(WindowCommands, MenusKeysAndTipsComeFromTheTables) {
  std::vector<std::string> menu;
  // Command::None entries in the menu table stand for separators and are shown as "-".
  for (Command c : list_menu()) menu.push_back(c == Command::None ? "-" : menu_caption(c));
  // A separator only between entries: none at either end.
  const std::vector<std::string> want = {"导出宝贝列表", "用IE打开宝贝链接", "用EXCEL打开宝贝列表", "-",
                                         "复制宝贝地址", "复制宝贝名称",     "删除选中宝贝"};
  EXPECT_EQ(menu, want);
  ASSERT_EQ(tray_menu().size(), 1u);
  EXPECT_STREQ(menu_caption(tray_menu()[0]), "退出程序");

  // Alt+1.. choose the entries, one key each; Delete in the list and Enter in the address box.
  std::set<int> entries;
  // Each Navigate binding is Alt plus a digit, active in the window, with the digit equal to its
  // entry. The distinct entries must be as many as the navigation entries, and the largest must
  // equal their count.
  for (const KeyBinding& k : key_bindings()) {
    if (k.command != Command::Navigate) continue;
    EXPECT_TRUE(k.alt && k.key == Key::Digit && k.place == KeyPlace::Window && k.digit == k.entry);
    entries.insert(k.entry);
  }
  EXPECT_EQ(entries.size(), navigation_entries().size());
  EXPECT_EQ(*entries.rbegin(), static_cast<int>(navigation_entries().size()));
  // Finds the first non-Alt binding for the place and key, or gives None when there is none.
  auto bound = [](KeyPlace place, Key key) {
    for (const KeyBinding& k : key_bindings())
      if (k.place == place && k.key == key && !k.alt) return k.command;
    return Command::None;
  };
  EXPECT_EQ(bound(KeyPlace::ItemList, Key::Delete), Command::DeleteSelected);
  EXPECT_EQ(bound(KeyPlace::AddressBox, Key::Enter), Command::AddToList);

  // The banner's tag says the entry that shows the picture.
  EXPECT_STREQ(banner_tag(Banner::Start), "开始页面");
  EXPECT_STREQ(banner_tag(Banner::Settings), "下载配置");
  EXPECT_EQ(text::window_caption(), "Kestrova V2.11");
}

// The controller is built without start_up and without a simulator, which is enough for commands
// that only touch the list and the view.
class CommandRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.program_folder = home_.path();
    controller_ = std::make_unique<WindowController>(context_, shell_, view_, view_);
  }
  TempFolder home_;
  AppContext context_;
  QueueShell shell_;
  FakeView view_;
  std::unique_ptr<WindowController> controller_;
};

TEST_F(CommandRunTest, RunGivesTheCommandOnlyWhileItsControlTakesInput) {
  context_.items.append({"宝贝", "1.00", "http://detail.example/offer/1.html", "1"});
  context_.items.set_selected_rows({0});
  context_.items.set_current_row(0);
  // The run state is set directly, with no run behind it, so that run() can be checked against the
  // enabled table: the list commands and ChangeSavePath are dropped.
  controller_->apply_run_state(RunState::Running);
  for (Command c :
       {Command::DeleteSelected, Command::ClearList, Command::ImportList, Command::ChangeSavePath})
    controller_->run(c);
  EXPECT_EQ(context_.items.row_count(), 1u);
  EXPECT_TRUE(view_.file_dialogs.empty());
  // Commands no run state touches still work during a run.
  controller_->run(Command::CopyName);
  EXPECT_EQ(view_.clipboard, "宝贝");
  // Entry 5 opens the Settings page; entry 7 asks to exit, and asks once.
  controller_->run(Command::Navigate, 5);
  EXPECT_EQ(view_.page, Page::Settings);
  controller_->run(Command::Navigate, 7);
  EXPECT_EQ(view_.exit_confirmations, 1);

  controller_->apply_run_state(RunState::Idle);
  controller_->run(Command::DeleteSelected);
  EXPECT_EQ(context_.items.row_count(), 0u);
  // The controller goes: the view lets go first.
  controller_.reset();
  EXPECT_TRUE(view_.controller_gone);
}

TEST(SettingControls, ThePageGoesToTheControlsAndBackWhole) {
  // Each row edits one thing; reading back what was set gives the page unchanged.
  struct Case {
    const char* name;
    SettingsPage page;
  } cases[] = {
      {"defaults", SettingsPage{}},
      {"every flag, a choice, a link and the business kind",
       {true, true, false, kFailureDelete, HyperlinkHandling::Replace, "http://my.shop/", true, 3}},
      {"links removed, Taobao kind, the most images",
       {false, false, true, "", HyperlinkHandling::Remove, "", false, kMaxImageParallel}},
      {"links left", {false, true, true, kFailureRetry, HyperlinkHandling::Leave, "x", false, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turns the page into one value per control row and reads a page back from those values; each
    // field must come back unchanged.
    const std::vector<ControlValue> values = control_values(c.page);
    ASSERT_EQ(values.size(), setting_controls().size());
    const SettingsPage back = settings_page_from(values);
    EXPECT_EQ(back.download_description_images, c.page.download_description_images);
    EXPECT_EQ(back.taobao_only, c.page.taobao_only);
    EXPECT_EQ(back.taobao_only_enabled, c.page.taobao_only_enabled);
    EXPECT_EQ(back.failure_handling_text, c.page.failure_handling_text);
    EXPECT_EQ(back.hyperlink_choice, c.page.hyperlink_choice);
    EXPECT_EQ(back.replacement_link, c.page.replacement_link);
    EXPECT_EQ(back.business_assistant, c.page.business_assistant);
    EXPECT_EQ(back.image_parallel, c.page.image_parallel);
  }
  // No link choice made: the link buttons are left as they are, none reads as checked.
  for (size_t i = 0; const ControlValue& v : control_values(SettingsPage{})) {
    const SettingControl& row = setting_controls()[i++];
    if (row.group == RadioGroup::Hyperlinks) {
      EXPECT_TRUE(v.keep && !v.checked) << row.name;
    }
  }
  // Out of range: set as the nearest the box allows.
  SettingsPage many;
  many.image_parallel = kMaxImageParallel + 5;
  EXPECT_EQ(settings_page_from(control_values(many)).image_parallel, kMaxImageParallel);
}

TEST(SettingControls, RowsAreWholeAndNamedOnce) {
  std::set<std::string> names;
  int live = 0;
  // Every name is unique; every row except a Title edits exactly one thing, and a Title edits
  // none. A row is in a radio group only if it is a Radio, and every Choice has three choices.
  for (const SettingControl& c : setting_controls()) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(names.insert(c.name).second);
    // Each bool adds as 0 or 1, so the sum counts a row's edit targets.
    const int edits =
        (c.flag != nullptr) + (c.text != nullptr) + (c.number != nullptr) + (c.kind == SettingKind::Radio);
    EXPECT_EQ(edits, c.kind == SettingKind::Title ? 0 : 1);
    EXPECT_EQ(c.group != RadioGroup::None, c.kind == SettingKind::Radio);
    if (c.kind == SettingKind::Choice) {
      EXPECT_EQ(choices_of(c).size(), 3u);
    }
    live += c.live;
  }
  // What a run reads as it goes: the two image flags, the image count and the link handling.
  EXPECT_EQ(live, 7);
}

TEST(WindowLayout, SizesPlacesAndColumnWidths) {
  const Size wanted = kMainWindowLayout.window;
  const Size minimum = kMainWindowLayout.minimum();
  EXPECT_EQ(minimum, (Size{780, 540}));
  struct Fit {
    const char* name;
    Size available;
    Size want;
  } fits[] = {
      {"full HD", {1920, 1050}, wanted},
      {"1366x768 at 125 %, panel on top", {1093, 587}, {780, 547}},
      {"1366x768 at 150 %", {911, 512}, minimum},
      {"1280x720 at 100 %", {1280, 690}, {780, 625}},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(f.name);
    // Each screen's available area is fitted with margins {10, 40}. The 150 % case, at 512 high,
    // is below the minimum height of 540, so the minimum size is used.
    EXPECT_EQ(fitted_window_size(wanted, minimum, f.available, {10, 40}), f.want);
  }

  // Completion windows: the lowest place first, each next slot above; past the top, the bottom again.
  const Rect screen{0, 0, 1280, 800};
  struct Place {
    int slot;
    Point want;
  } places[] = {{0, {1280 - 300 - 10, 800 - 200 - 30}},
                {1, {970, 570 - 210}},
                {2, {970, 570 - 420}},
                {3, {970, 570}},
                {-1, {970, 570}}};
  for (const Place& p : places) EXPECT_EQ(completion_place({300, 200}, screen, p.slot), p.want) << p.slot;
  // The screen's origin is added: 100+970 and 50+570.
  EXPECT_EQ(completion_place({300, 200}, {100, 50, 1280, 800}, 0), (Point{1070, 620}));
  // A screen lower than one window still has its one place.
  EXPECT_EQ(completion_place({300, 200}, {0, 0, 800, 150}, 1), (Point{490, -80}));

  // Columns: samples measured at 10 pixels a character (3 bytes each for the Chinese ones).
  auto measure = [](const char* text) { return static_cast<int>(std::string(text).size()) * 10; };
  const int price = 120 + 24, id = 120 + 16;
  // With the two fixed columns taking 144 and 136, 600 leaves 320 to split 160 and 160; 601 leaves
  // 321, and the odd pixel goes to the third column. At 100 the split columns are held at
  // kMinColumnWidth while the fixed columns keep their widths.
  EXPECT_EQ(list_column_widths(600, measure), (std::vector<int>{160, price, 160, id}));
  EXPECT_EQ(list_column_widths(601, measure), (std::vector<int>{160, price, 161, id}));
  EXPECT_EQ(list_column_widths(100, measure),
            (std::vector<int>{kMinColumnWidth, price, kMinColumnWidth, id}));
}

TEST(MonitorRows, AnEntryShowsItsLatestValuesAndTheLastCheckInWords) {
  CatalogueEntry moved;
  moved.offer_id = "1001";
  moved.copied.title = "旧标题";
  moved.copied.price = "12.30";
  moved.last_seen.title = "新标题";
  moved.last_seen.price = "13.50";
  moved.last_seen.amount_on_sale = 0;
  moved.last_checked = "2026-12-15 08:30:00";
  moved.last_outcome = CheckOutcome::Changed;
  CatalogueEntry fresh;
  fresh.copied.title = fresh.last_seen.title = "标题";
  fresh.copied.price = fresh.last_seen.price = "9.90";
  struct Case {
    CatalogueEntry entry;
    std::optional<CheckOutcome> outcome;
    MonitorState state;
    std::string status, title, price, stock;
    bool marked;
  } cases[] = {
      {moved, CheckOutcome::Changed, MonitorState::Changed, "有变化", "新标题", "12.30 → 13.50", "0", true},
      {moved, CheckOutcome::Gone, MonitorState::Gone, "已失效", "新标题", "12.30 → 13.50", "0", true},
      {moved, CheckOutcome::NotChecked, MonitorState::NotChecked, "未能检查", "新标题", "12.30 → 13.50", "0",
       false},
      {fresh, std::nullopt, MonitorState::New, "未检查", "标题", "9.90", "", false},
      {fresh, CheckOutcome::Unchanged, MonitorState::Unchanged, "未变", "标题", "9.90", "", false},
  };
  for (Case& c : cases) {
    // The outcome is set per case, and a check time only when there is an outcome, so the New case
    // has neither.
    c.entry.last_outcome = c.outcome;
    if (c.outcome) c.entry.last_checked = "2026-12-15 08:30:00";
    const MonitorRow row = monitor_row_of(c.entry);
    SCOPED_TRACE(c.status);
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.status, c.status);
    EXPECT_EQ(row.title, c.title);
    EXPECT_EQ(row.price, c.price);
    EXPECT_EQ(row.stock, c.stock);
    EXPECT_EQ(monitor_row_marked(row), c.marked);
  }
  // The title takes what the fixed columns leave.
  auto measure = [](const char* text) { return static_cast<int>(std::string(text).size()) * 10; };
  const std::vector<int> widths = monitor_column_widths(1000, measure);
  ASSERT_EQ(widths.size(), kMonitorColumns.size());
  // The widths add up to exactly the given 1000.
  EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), 1000);
}

TEST(WindowCommandLine, HomeHelpVersionAndTheToolkitsRest) {
  using A = WindowArguments::Action;
  struct Case {
    std::vector<std::string> args;
    A action;
    std::string home;
    std::vector<std::string> toolkit;
  } cases[] = {
      {{}, A::Run, "", {}},
      {{"--home", "/tmp/k 1"}, A::Run, "/tmp/k 1", {}},
      {{"--home=/tmp/家", "-style", "fusion"}, A::Run, "/tmp/家", {"-style", "fusion"}},
      {{"-style", "fusion", "--help"}, A::Help, "", {"-style", "fusion"}},
      {{"-h"}, A::Help, "", {}},
      {{"--version", "--home"}, A::Version, "", {}},
      {{"--home"}, A::Wrong, "", {}},
      {{"--home="}, A::Wrong, "", {}},
      {{"--", "--help"}, A::Run, "", {"--", "--help"}},
  };
  for (const Case& c : cases) {
    const WindowArguments a = read_window_arguments(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(a.action, c.action);
    EXPECT_EQ(a.home, c.home);
    EXPECT_EQ(a.toolkit, c.toolkit);
    // A problem text is given exactly when the action is Wrong.
    EXPECT_EQ(a.problem.empty(), c.action != A::Wrong);
  }
  EXPECT_NE(window_usage("Qt options").find("[--home DIR] [Qt options]"), std::string::npos);
  EXPECT_EQ(window_version_line(), "kestrova 2.11");

  // --home's folder holds the settings and the packages alike.
  TempFolder home;
  AppContext context;
  // Preparing the context from a home folder makes it both the program folder and the save folder.
  prepare_app_context(context, home.path().string());
  EXPECT_EQ(context.program_folder, home.path());
  EXPECT_EQ(context.save_folder, home.path());
}

}  // namespace
}  // namespace kestrova::test
