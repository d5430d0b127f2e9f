// kestrova.exe driven by window messages against the simulator: scripts/test-windows starts the
// simulator on Linux, writes the program folder and passes the addresses in the environment.
#include <gtest/gtest.h>

#include <filesystem>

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
  PostMessageW(done, WM_CLOSE, 0, 0);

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
  ASSERT_NE(app.find_window(ids::kCompletionClass, 180s), nullptr);
  shot("10-completion");
  app.command(ids::kNavigateBase + 7);
  ASSERT_NE(app.find_window(ids::kExitClass, 10s), nullptr);
  shot("11-exit-confirmation");
  app.click(GetDlgItem(app.find_window(ids::kExitClass, 1s), IDOK));
  EXPECT_EQ(app.wait_for_exit(10s), 0);
}

}  // namespace
}  // namespace kestrova::test
