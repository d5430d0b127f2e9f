// The key-pair dialog at the first start without any pair, and the 配置 page's pairs: real widgets
// on the offscreen platform against the marketplace simulator.
#include "gui/setup_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "generate/generation_run.h"
#include "gui/collect_page.h"
#include "gui/completion_window.h"
#include "gui/config_page.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/qt_text.h"
#include "gui/splash_window.h"
#include "gui/startup.h"
#include "gui_test_support.h"
#include "settings/local_keys.h"
#include "sim/simulator.h"

namespace kestrova::gui {
namespace {

window_logic::StartupOptions quick_startup() {
  window_logic::StartupOptions o;
  o.splash_wait_ms = 0;
  o.bind_to_first_processor = false;
  return o;
}

// Plays `steps` on the key-pair dialog, one each time it waits for a button, and notes the status
// line it shows before each step (the outcome of the step before).
class DialogScript : public QObject {
 public:
  using Step = std::function<void(SetupDialog&)>;
  explicit DialogScript(std::vector<Step> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
    timer_.start(20);
  }
  QStringList statuses;
  std::vector<window_logic::SetupKind> kinds;
  bool done() const { return next_ == steps_.size(); }

 private:
  void poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      for (auto* d : w->findChildren<SetupDialog*>()) {
        if (!d->isVisible() || !d->test_button->isEnabled() || done()) continue;
        statuses << d->status->text();
        kinds.push_back(d->kind());
        steps_[next_++](*d);
        return;
      }
    }
  }
  std::vector<Step> steps_;
  size_t next_ = 0;
  QTimer timer_;
};

void type(QLineEdit* box, const std::string& text) {
  box->clear();
  QTest::keyClicks(box, QString::fromStdString(text));
}

DialogScript::Step press_test(const std::string& key, const std::string& secret) {
  return [=](SetupDialog& d) {
    type(d.appkey, key);
    type(d.appsecret, secret);
    QTest::mouseClick(d.test_button, Qt::LeftButton);
  };
}

void press(SetupDialog& d, QPushButton* SetupDialog::*button) {
  QTest::mouseClick(d.*button, Qt::LeftButton);
}

TEST(FirstRun, SplashStepsAndACancelledKeyDialogEndTheProgram) {
  test::app();
  sim::Options o;
  o.shops = 1;
  o.items = 2;
  o.keys = 0;  // the Configuration file has a root without children
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  test::TempFolder home;
  ASSERT_TRUE(sim.write_home(home.path()));
  window_logic::AppContext context;
  context.program_folder = home.path();
  context.server = load_server_settings(home.path());
  QtShell shell;
  test::ScriptedDialogs dialogs;
  std::vector<std::pair<std::string, int>> steps;
  const window_logic::StartupOptions options = quick_startup();
  const SplashWatch watch = [&](SplashWindow& s) {
    steps.push_back({s.label().toStdString(), s.progress()});
  };
  DialogScript cancel({[](SetupDialog& d) { press(d, &SetupDialog::cancel_button); }});
  EXPECT_EQ(run_startup(context, shell, dialogs, options, watch), nullptr);
  EXPECT_TRUE(cancel.done());
  const std::vector<std::pair<std::string, int>> want = {
      {"正在连接服务器--", 0},
      {"正在加载软件功能模块--", 50},
      {"正在加载预定信息--", 65},
      {"预定信息 加载失败，请重新启动--", 65},
  };
  EXPECT_EQ(steps, want);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].title, u("提示"));
  EXPECT_EQ(dialogs.messages[0].text, u("预定信息 加载失败，请重新启动--"));
  EXPECT_EQ(dialogs.exit_codes, std::vector<int>{0});

  // With key pairs the splash runs on to 100.
  sim::Options good = o;
  good.keys = 2;
  sim::Simulator sim2(good);
  ASSERT_TRUE(sim2.start());
  ASSERT_TRUE(sim2.write_home(home.path()));
  context.server = load_server_settings(home.path());
  steps.clear();
  auto window = run_startup(context, shell, dialogs, options, watch);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[3].second, 85);
  EXPECT_EQ(steps[4].second, 100);
  EXPECT_EQ(context.keys.size(), 2u);
}

// A fresh program folder with nothing set: the dialog takes a pair, tests it against the gateway,
// saves it, and the window that opens generates a package with it. Its 配置 page then lists the
// app key and adds and removes pairs.
TEST(FirstRun, AFreshHomeReachesAWorkingWindowThroughTheKeyDialog) {
  test::app();
  sim::Options o;
  o.shops = 1;
  o.items = 2;
  o.images_per_item = 1;
  sim::Simulator sim(o);
  ASSERT_TRUE(sim.start());
  test::TempFolder home;
  window_logic::AppContext context;
  context.program_folder = home.path();
  context.server.api_gateway_host = sim.server_settings().api_gateway_host;  // the rest as shipped
  context.server.fetch_timeout = 10;
  QtShell shell;
  test::ScriptedDialogs dialogs;
  const sim::KeyPairText good = sim.keys()[0];
  DialogScript script({
      press_test(good.appkey, "wrong"),
      press_test(good.appkey, good.appsecret),
      [](SetupDialog& d) {
        EXPECT_EQ(d.appsecret->echoMode(), QLineEdit::Password);
        press(d, &SetupDialog::save_button);
      },
  });
  auto window = run_startup(context, shell, dialogs, quick_startup());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(script.done());
  EXPECT_EQ(script.statuses[1], u("密钥不可用：Request signature is invalid"));
  EXPECT_EQ(script.statuses[2], u("密钥可用：网关接受了 App Key ") + QString::fromStdString(good.appkey));
  EXPECT_EQ(script.kinds[0], window_logic::SetupKind::FirstRun);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(dialogs.exit_codes.empty());
  const auto file = local_keys_path(home.path());
  EXPECT_EQ(read_local_keys(file), (ApiKeyPool{{good.appkey, good.appsecret}}));
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The pair works: one item becomes a package.
  const sim::CatalogueItem* item = sim.items()[0];
  context.items.append({item->title, item->price, item->item_page, item->id});
  auto* collect = window->findChild<CollectPage*>();
  QTest::mouseClick(collect->start_button, Qt::LeftButton);
  ASSERT_TRUE(test::wait_until([&] { return window->findChild<CompletionWindow*>() != nullptr; }, 30000));
  EXPECT_EQ(window->findChild<CompletionWindow*>()->lines().value(1), u("成功下载： 1"));
  EXPECT_FALSE(collect->log->toPlainText().contains(QString::fromStdString(good.appsecret)));

  // 配置: the app key only; 添加 asks for a pair, 删除 removes the chosen one after asking.
  auto* config = window->findChild<ConfigPage*>();
  ASSERT_EQ(config->local_keys->count(), 1);
  EXPECT_EQ(config->local_keys->item(0)->text().toStdString(), good.appkey);
  DialogScript add({[](SetupDialog& d) {
    EXPECT_EQ(d.endpoint, nullptr);
    type(d.appkey, "k2");
    type(d.appsecret, "s2");
    press(d, &SetupDialog::save_button);
  }});
  QTest::mouseClick(config->add_key_button, Qt::LeftButton);
  ASSERT_TRUE(add.done());
  EXPECT_EQ(add.kinds[0], window_logic::SetupKind::AddPair);
  ASSERT_EQ(config->local_keys->count(), 2);
  EXPECT_EQ(dialogs.messages.back().text, u("密钥已保存，重新启动程序后使用。"));
  config->local_keys->setCurrentRow(0);
  dialogs.next_yes_no_answers = {true};
  QTest::mouseClick(config->remove_key_button, Qt::LeftButton);
  ASSERT_EQ(config->local_keys->count(), 1);
  EXPECT_EQ(config->local_keys->item(0)->text(), "k2");
  EXPECT_EQ(read_local_keys(file), (ApiKeyPool{{"k2", "s2"}}));
  window->controller().driver().wait_for_run_end();
}

}  // namespace
}  // namespace kestrova::gui
