// kestrova.exe driven by window messages against the simulator: scripts/test-windows starts the
// simulator on Linux, writes the program folder and passes the addresses in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "win32/control_ids.h"
#include "window_driver.h"

namespace kestrova::test {
namespace {

using namespace std::chrono_literals;
namespace ids = win32::ids;

struct TestSetting {
  std::string program = getenv_utf8("KESTROVA_TEST_PROGRAM");
  std::string home = getenv_utf8("KESTROVA_TEST_HOME");
  std::string shop = getenv_utf8("KESTROVA_TEST_SHOP");
  std::string save = getenv_utf8("KESTROVA_TEST_SAVE");
  int rows = std::atoi(getenv_utf8("KESTROVA_TEST_ROWS").c_str());
  std::string shots = getenv_utf8("KESTROVA_SCREENSHOT_DIR");
  bool complete() const { return !program.empty() && !home.empty() && !shop.empty() && !save.empty(); }
};

std::filesystem::path utf8_path(const std::string& text) { return std::filesystem::path(widen(text)); }

// Collects the shop into the list: 店铺采集, the address, 添加到列表, until every row is in.
void collect_shop(WindowDriver& app, const TestSetting& setup) {
  app.command(ids::kNavigateBase + 4);
  HWND caption = app.control(ids::kCollectPage, ids::kAddressCaption);
  ASSERT_TRUE(wait_for([&] { return app.text(caption) == "店铺地址："; }, 10s));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(app.main_window(), ids::kCollectPage)));
  app.set_text(app.control(ids::kCollectPage, ids::kAddressBox), setup.shop);
  HWND add = app.control(ids::kCollectPage, ids::kAddButton);
  app.click(add);
  HWND count = app.control(ids::kCollectPage, ids::kCountLabel);
  if (setup.rows <= 0) {
    // Any number of rows, once the crawl has stopped adding them.
    int seen = -1;
    auto last_change = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for(
        [&] {
          const int now = app.list_rows();
          if (now != seen) {
            seen = now;
            last_change = std::chrono::steady_clock::now();
          }
          return now > 0 && std::chrono::steady_clock::now() - last_change > 3s;
        },
        120s));
    return;
  }
  ASSERT_TRUE(wait_for(
      [&] { return app.list_rows() == setup.rows && app.text(count) == std::to_string(setup.rows); }, 60s))
      << "rows in the list view: " << app.list_rows() << ", count label: " << app.text(count);
  EXPECT_TRUE(wait_for([&] { return IsWindowEnabled(add) != FALSE; }, 10s));
}

// Answers the message box the program shows with `button` (IDOK, IDYES); false when none came.
bool answer_message_box(WindowDriver& app, int button) {
  HWND box = app.find_window(L"#32770", 10s);
  if (!box) return false;
  app.click(GetDlgItem(box, button));
  return wait_for([&] { return !IsWindow(box); }, 10s);
}

int local_key_count(WindowDriver& app) {
  return static_cast<int>(SendMessageW(app.control(ids::kSettingsPage, ids::kLocalKeys), LB_GETCOUNT, 0, 0));
}

// 配置 page: a key pair added through the key-pair dialog and removed again; the 规则 page saved.
void edit_keys_and_rules(WindowDriver& app, const TestSetting& setup) {
  app.command(ids::kNavigateBase + 5);
  HWND main = app.main_window();
  ASSERT_TRUE(wait_for([&] { return IsWindowVisible(GetDlgItem(main, ids::kSettingsPage)) != FALSE; }, 10s));
  const int keys_before = local_key_count(app);
  app.click(app.control(ids::kSettingsPage, ids::kAddKey));
  HWND dialog = app.find_window(ids::kSetupClass, 10s);
  ASSERT_NE(dialog, nullptr) << "添加 opens the key-pair dialog";
  EXPECT_EQ(app.text(dialog), "添加密钥");
  EXPECT_EQ(GetDlgItem(dialog, ids::kSetupEndpoint), nullptr) << "a pair only";
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(dialog, ids::kSetupSecret), GWL_STYLE) & ES_PASSWORD);
  // 保存 with an empty secret is refused in the status line and the dialog stays.
  app.set_text(GetDlgItem(dialog, ids::kSetupAppkey), "win32-test-key");
  app.click(GetDlgItem(dialog, IDOK));
  HWND status = GetDlgItem(dialog, ids::kSetupStatus);
  ASSERT_TRUE(wait_for([&] { return !app.text(status).empty(); }, 10s));
  EXPECT_EQ(app.text(status), "请填写密钥（App Secret）");
  ASSERT_TRUE(wait_for([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }, 10s));
  app.set_text(GetDlgItem(dialog, ids::kSetupSecret), "s3cret");
  app.click(GetDlgItem(dialog, IDOK));
  ASSERT_TRUE(answer_message_box(app, IDOK)) << "密钥已保存";
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_EQ(local_key_count(app), keys_before + 1);
  EXPECT_TRUE(IsWindowEnabled(main)) << "the main window takes input again";

  // 删除 the new key (the last row) after 是.
  HWND list = app.control(ids::kSettingsPage, ids::kLocalKeys);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(keys_before), 0);
  RECT add_rect{}, remove_rect{};
  GetWindowRect(app.control(ids::kSettingsPage, ids::kAddKey), &add_rect);
  GetWindowRect(app.control(ids::kSettingsPage, ids::kRemoveKey), &remove_rect);
  EXPECT_LT(add_rect.right, remove_rect.left) << "添加 and 删除 keep a gap";
  app.click(app.control(ids::kSettingsPage, ids::kRemoveKey));
  HWND question = app.find_window(L"#32770", 10s);
  ASSERT_NE(question, nullptr);
  // Named by the program whatever the system's language (the tests' Wine speaks English).
  ASSERT_TRUE(wait_for([&] { return app.text(GetDlgItem(question, IDYES)) == "是"; }, 10s))
      << app.text(GetDlgItem(question, IDYES));
  EXPECT_EQ(app.text(GetDlgItem(question, IDNO)), "否");
  ASSERT_TRUE(answer_message_box(app, IDYES));
  EXPECT_TRUE(wait_for([&] { return local_key_count(app) == keys_before; }, 10s));

  // 导出规则… shows the 规则 page; 保存规则 writes options/rules.ini; 返回配置 goes back.
  app.click(app.control(ids::kSettingsPage, ids::kRulesButton));
  ASSERT_TRUE(wait_for([&] { return IsWindowVisible(GetDlgItem(main, ids::kRulesPage)) != FALSE; }, 10s));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, ids::kSettingsPage)));
  HWND multiply = app.control(ids::kRulesPage, ids::kRulesField);
  ASSERT_NE(multiply, nullptr);
  HWND skip_duplicates = app.control(ids::kRulesPage, ids::kRulesField + 9);
  ASSERT_NE(skip_duplicates, nullptr);
  EXPECT_EQ(SendMessageW(skip_duplicates, CB_GETCOUNT, 0, 0), 2) << "否 and 是";
  app.set_text(multiply, "1.8");
  app.click(app.control(ids::kRulesPage, ids::kRulesSave));
  ASSERT_TRUE(answer_message_box(app, IDOK)) << "规则已保存";
  std::ifstream rules(utf8_path(setup.home) / "options" / "rules.ini");
  const std::string saved((std::istreambuf_iterator<char>(rules)), std::istreambuf_iterator<char>());
  EXPECT_NE(saved.find("price_multiply=1.8"), std::string::npos) << saved;
  app.click(app.control(ids::kRulesPage, ids::kRulesBack));
  EXPECT_TRUE(wait_for([&] { return IsWindowVisible(GetDlgItem(main, ids::kSettingsPage)) != FALSE; }, 10s));
}

// The 货源监控 tab after a package: its content in place of the log, the package's items listed.
void show_monitor_tab(WindowDriver& app, const TestSetting& setup) {
  HWND check = app.control(ids::kCollectPage, ids::kCheckButton);
  HWND monitor = app.control(ids::kCollectPage, ids::kMonitorList);
  EXPECT_EQ(app.text(check), "检查更新");
  EXPECT_FALSE(IsWindowVisible(monitor));
  app.choose_collect_tab(1);
  ASSERT_TRUE(wait_for([&] { return IsWindowVisible(monitor) && app.monitor_rows() == setup.rows; }, 20s))
      << "rows: " << app.monitor_rows();
  EXPECT_FALSE(IsWindowVisible(app.control(ids::kCollectPage, ids::kLog)));
  EXPECT_TRUE(IsWindowEnabled(check));
  app.choose_collect_tab(0);
  EXPECT_TRUE(
      wait_for([&] { return IsWindowVisible(app.control(ids::kCollectPage, ids::kLog)) != FALSE; }, 10s));
  EXPECT_FALSE(IsWindowVisible(monitor));
}

TEST(Win32Window, CollectsGeneratesAndEndsThroughTheExitConfirmation) {
  const TestSetting setup;
  if (!setup.complete() || setup.rows <= 0)
    GTEST_SKIP() << "run by scripts/test-windows, which starts the simulator";
  WindowDriver app(setup.program, setup.home);
  ASSERT_TRUE(app.started());
  HWND main = app.main_window();
  ASSERT_NE(main, nullptr) << "the main window never showed";
  EXPECT_EQ(app.text(main), "Kestrova V2.11");
  EXPECT_EQ(app.find_window(ids::kSplashClass, 0ms), nullptr) << "the splash is closed once the window shows";
  HWND log = app.control(ids::kCollectPage, ids::kLog);

  collect_shop(app, setup);
  EXPECT_NE(app.text(log).find("宝贝"), std::string::npos) << app.text(log);

  // Closing hides the window while a notification area can bring it back; without one it asks to exit.
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(wait_for([&] { return !IsWindowVisible(main) || app.find_window(ids::kExitClass, 0ms); }, 10s));
  if (HWND ask = app.find_window(ids::kExitClass, 0ms)) {
    app.click(GetDlgItem(ask, IDCANCEL));
    ASSERT_TRUE(wait_for([&] { return !IsWindow(ask) || !IsWindowVisible(ask); }, 10s));
  } else {
    PostMessageW(main, ids::kTrayCallback, 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(wait_for([&] { return IsWindowVisible(main) != FALSE; }, 10s))
        << "the tray icon brings it back";
  }

  // Generate into a fresh package; the completion window reports every item.
  std::error_code ec;
  std::filesystem::remove(utf8_path(setup.save), ec);
  // Typing a save path names the data file; the main images stay in the folder the start-up path
  // named (only "更改" moves it): its path without ".csv".
  HWND save_box = app.control(ids::kCollectPage, ids::kSavePathBox);
  std::string pictures = app.text(save_box);
  ASSERT_TRUE(pictures.ends_with(".csv")) << pictures;
  pictures.resize(pictures.size() - 4);
  app.set_text(save_box, setup.save);
  app.click(app.control(ids::kCollectPage, ids::kStartButton));
  HWND done = app.find_window(ids::kCompletionClass, 120s);
  ASSERT_NE(done, nullptr) << "no completion window; log:\n" << app.text(log);
  EXPECT_EQ(app.text(done), "复制完成！");
  EXPECT_EQ(GetWindow(done, GW_OWNER), main) << "it stays above the main window";
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionHeading)), "复制已经完成：");
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionLine)), "下载总数： " + std::to_string(setup.rows));
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionLine + 1)), "成功下载： " + std::to_string(setup.rows));
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionLine + 2)), "下载失败： 0");
  EXPECT_TRUE(wait_for([&] { return app.list_rows() == 0; }, 10s)) << "the finished rows leave the list";
  EXPECT_TRUE(IsWindowEnabled(app.control(ids::kCollectPage, ids::kStartButton)));
  EXPECT_FALSE(IsWindowEnabled(app.control(ids::kCollectPage, ids::kStopButton)));
  EXPECT_GT(std::filesystem::file_size(utf8_path(setup.save), ec), 0u) << setup.save;
  int images = 0;
  for (const auto& entry : std::filesystem::directory_iterator(utf8_path(pictures), ec)) {
    if (entry.is_regular_file()) ++images;
  }
  EXPECT_GE(images, setup.rows) << "main images in " << pictures;
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionAction)), "预览");
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionAction + 1)), "打开文件夹");
  PostMessageW(done, WM_CLOSE, 0, 0);

  show_monitor_tab(app, setup);

  edit_keys_and_rules(app, setup);

  // 退出系统: 取 消 keeps the program, 确 定 ends it with 0.
  app.command(ids::kNavigateBase + 7);
  HWND ask = app.find_window(ids::kExitClass, 10s);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(app.text(ask), "退出程序？");
  app.click(GetDlgItem(ask, IDCANCEL));
  ASSERT_TRUE(wait_for([&] { return !IsWindow(ask); }, 10s));
  EXPECT_EQ(app.wait_for_exit(500ms), -1) << "取 消 ends nothing";
  app.command(ids::kNavigateBase + 7);
  ask = app.find_window(ids::kExitClass, 10s);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(app.text(GetDlgItem(ask, IDOK)), "确 定");
  app.click(GetDlgItem(ask, IDOK));
  EXPECT_EQ(app.wait_for_exit(10s), 0);
}

// Asks a window to repaint and keeps the longest wait until it has, polled from this process.
class RepaintProbe {
 public:
  explicit RepaintProbe(HWND window) : window_(window) {}
  void poll() {
    const auto now = std::chrono::steady_clock::now();
    // A wait counts only while it was watched: the test did other things meanwhile.
    if (now - last_poll_ > std::chrono::milliseconds(100)) waiting_ = false;
    last_poll_ = now;
    if (waiting_) {
      if (GetUpdateRect(window_, nullptr, FALSE)) return;
      longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(now - asked_));
    }
    InvalidateRect(window_, nullptr, FALSE);
    asked_ = now;
    waiting_ = true;
  }
  std::chrono::milliseconds longest() const { return longest_; }

 private:
  HWND window_;
  bool waiting_ = false;
  std::chrono::steady_clock::time_point asked_;
  std::chrono::steady_clock::time_point last_poll_;
  std::chrono::milliseconds longest_{0};
};

// Waits up to `timeout` for `ready`, probing the repaints every few milliseconds; the time it took.
std::optional<std::chrono::milliseconds> watch(const std::function<bool()>& ready,
                                               std::chrono::milliseconds timeout, RepaintProbe& probe) {
  const auto began = std::chrono::steady_clock::now();
  for (;;) {
    probe.poll();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    if (ready()) return took;
    if (took >= timeout) return std::nullopt;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(5);
  }
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A shop of 1000 items from a simulator without latency: the run's calls come as fast as the
// workers make them, and 暂停, 继续 and 停止 must still take effect at once.
TEST(Win32Window, PauseAndStopAnswerWithinHalfASecondDuringAFastRun) {
  TestSetting setup;
  setup.home = getenv_utf8("KESTROVA_TEST_FAST_HOME");
  setup.shop = getenv_utf8("KESTROVA_TEST_FAST_SHOP");
  setup.save = getenv_utf8("KESTROVA_TEST_FAST_SAVE");
  setup.rows = 1000;
  if (!setup.complete()) GTEST_SKIP() << "run by scripts/test-windows, which starts the simulator";
  WindowDriver app(setup.program, setup.home);
  ASSERT_NE(app.main_window(), nullptr);
  HWND log = app.control(ids::kCollectPage, ids::kLog);
  HWND start = app.control(ids::kCollectPage, ids::kStartButton);
  HWND pause = app.control(ids::kCollectPage, ids::kPauseButton);
  HWND stop = app.control(ids::kCollectPage, ids::kStopButton);
  const std::string started_line = " 个宝贝:";  // "  开始下载 第：N/1000 个宝贝:NAME", once per item
  RepaintProbe probe(log);
  auto wait = [&](std::chrono::milliseconds ms) { watch([] { return false; }, ms, probe); };

  collect_shop(app, setup);
  app.set_text(app.control(ids::kCollectPage, ids::kSavePathBox), setup.save);
  app.click(start);
  ASSERT_TRUE(watch([&] { return IsWindowEnabled(pause) != FALSE; }, 20s, probe)) << "the run never showed";
  wait(100ms);
  app.click(pause);
  const auto to_caption = watch([&] { return app.text(pause) == "继续"; }, 10s, probe);
  ASSERT_TRUE(to_caption) << "暂停 never took effect";
  EXPECT_LT(*to_caption, 500ms);
  EXPECT_NE(count_of(app.text(log), started_line), 0) << "the log shows the run's lines as they come";
  // Items under way reach their next safe point; after that nothing new starts.
  wait(500ms);
  const int started = count_of(app.text(log), started_line);
  wait(1500ms);
  EXPECT_EQ(count_of(app.text(log), started_line), started) << "an item started while paused";
  EXPECT_LT(started, setup.rows) << "the run ended before the pause";

  app.click(pause);
  ASSERT_TRUE(watch([&] { return app.text(pause) == "暂停"; }, 10s, probe));
  HWND done = nullptr;
  ASSERT_TRUE(
      watch([&] { return (done = app.find_window(ids::kCompletionClass, 0ms)) != nullptr; }, 300s, probe))
      << "the run did not end";
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionLine)), "下载总数： 1000");
  EXPECT_EQ(app.text(GetDlgItem(done, ids::kCompletionLine + 1)), "成功下载： 1000");
  EXPECT_EQ(count_of(app.text(log), started_line), setup.rows);
  std::printf("[ figures  ] Win32: 暂停 to 继续 %lld ms, longest wait for a repaint %lld ms\n",
              static_cast<long long>(to_caption->count()), static_cast<long long>(probe.longest().count()));
  PostMessageW(done, WM_CLOSE, 0, 0);

  // 停止 in the middle of the next run.
  collect_shop(app, setup);
  app.click(start);
  ASSERT_TRUE(watch([&] { return IsWindowEnabled(stop) != FALSE; }, 20s, probe));
  wait(100ms);
  app.click(stop);
  const auto to_stopped = watch([&] { return IsWindowEnabled(start) != FALSE; }, 10s, probe);
  ASSERT_TRUE(to_stopped) << "停止 never took effect";
  EXPECT_LT(*to_stopped, 500ms);
  // Lines made before the stop may still be on their way to the log.
  wait(200ms);
  const int at_stop = count_of(app.text(log), started_line);
  wait(1000ms);
  EXPECT_EQ(count_of(app.text(log), started_line), at_stop) << "an item started after the stop";
  EXPECT_GT(app.list_rows(), 0);
  std::printf("[ figures  ] Win32: 停止 to idle %lld ms, longest wait for a repaint %lld ms\n",
              static_cast<long long>(to_stopped->count()), static_cast<long long>(probe.longest().count()));

  app.command(ids::kNavigateBase + 7);
  HWND ask = app.find_window(ids::kExitClass, 10s);
  ASSERT_NE(ask, nullptr);
  app.click(GetDlgItem(ask, IDOK));
  EXPECT_EQ(app.wait_for_exit(10s), 0);
}

// Not a check: the pictures scripts/screenshots-windows asks for (every page, a run in progress,
// the completion and exit windows), taken when KESTROVA_SCREENSHOT_DIR names a folder.
TEST(Win32Window, Screenshots) {
  const TestSetting setup;
  if (!setup.complete() || setup.shots.empty()) GTEST_SKIP() << "run by scripts/screenshots-windows";
  WindowDriver app(setup.program, setup.home);
  ASSERT_NE(app.main_window(), nullptr);
  auto shot = [&](const char* name) {
    wait_for([] { return false; }, 700ms);  // let the window paint
    ASSERT_TRUE(save_screen(setup.shots + "\\" + name + ".bmp")) << name;
  };
  const char* kPages[] = {"1-start", "2-single", "3-list", "4-shop", "5-settings", "6-help"};
  for (int entry = 1; entry <= 6; ++entry) {
    app.command(ids::kNavigateBase + entry);
    shot(kPages[entry - 1]);
    if (entry != 5) continue;
    app.click(app.control(ids::kSettingsPage, ids::kAddKey));
    if (HWND dialog = app.find_window(ids::kSetupClass, 10s)) {
      shot("5-settings-key-pair");
      app.click(GetDlgItem(dialog, IDCANCEL));
      wait_for([&] { return !IsWindow(dialog); }, 10s);
    }
    app.click(app.control(ids::kSettingsPage, ids::kRulesButton));
    shot("5-settings-rules");
    app.click(app.control(ids::kRulesPage, ids::kRulesBack));
  }
  collect_shop(app, setup);
  shot("7-collected");
  app.set_text(app.control(ids::kCollectPage, ids::kSavePathBox), setup.save);
  app.click(app.control(ids::kCollectPage, ids::kStartButton));
  HWND stop = app.control(ids::kCollectPage, ids::kStopButton);
  ASSERT_TRUE(wait_for([&] { return IsWindowEnabled(stop) != FALSE; }, 20s));
  wait_for([] { return false; }, 2s);
  app.command(ids::kPauseButton);
  shot("8-run-paused");
  app.command(ids::kPauseButton);
  shot("9-run-in-progress");
  HWND done = app.find_window(ids::kCompletionClass, 180s);
  ASSERT_NE(done, nullptr);
  shot("10-completion");
  // The 货源监控 tab with the package's items.
  PostMessageW(done, WM_CLOSE, 0, 0);
  app.choose_collect_tab(1);
  shot("10b-monitor");
  app.choose_collect_tab(0);
  shot("10c-check-log");
  app.command(ids::kNavigateBase + 7);
  ASSERT_NE(app.find_window(ids::kExitClass, 10s), nullptr);
  shot("11-exit-confirmation");
  app.click(GetDlgItem(app.find_window(ids::kExitClass, 1s), IDOK));
  EXPECT_EQ(app.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace kestrova::test
