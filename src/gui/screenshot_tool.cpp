// kestrova-screenshots DIR: runs the window against an in-process marketplace simulator, walks
// through the pages, collects a shop, generates its package and saves a PNG of every page, the
// 规则 page, the Splash, the Completion (two, stacked) and the Exit confirmation windows, the
// key-pair dialog, a message box, a save dialog and the address box's edit menu into DIR.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/server_settings.h"
#include "generate/generation_run.h"
#include "gui/address_box.h"
#include "gui/collect_page.h"
#include "gui/completion_window.h"
#include "gui/config_page.h"
#include "gui/dialogs.h"
#include "gui/exit_confirmation.h"
#include "gui/help_page.h"
#include "gui/item_list_model.h"
#include "gui/main_window.h"
#include "gui/page_browser.h"
#include "gui/qt_shell.h"
#include "gui/rules_page.h"
#include "gui/setup_dialog.h"
#include "gui/splash_window.h"
#include "gui/start_page.h"
#include "gui/startup.h"
#include "gui/translations.h"
#include "itemlist/harvester.h"
#include "settings/local_keys.h"
#include "sim/simulator.h"
#include "window_logic/window_controller.h"

namespace {

using namespace kestrova;

// Message boxes go to the console; nothing is opened and the process is never ended from here.
class QuietDialogs : public gui::Dialogs {
 public:
  void message(QWidget*, const QString& title, const QString& text) override {
    std::fprintf(stderr, "[%s] %s\n", title.toUtf8().constData(), text.toUtf8().constData());
  }
  bool confirm_exit(QWidget*) override { return false; }
  void open_url(const QUrl&) override {}
  void exit_process(int code) override { std::fprintf(stderr, "exit %d requested\n", code); }
};

bool wait_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

void settle() {
  wait_until([] { return false; }, 300);
}

bool save(QWidget* widget, const QDir& dir, const char* name) {
  settle();
  const QString path = dir.filePath(name);
  const bool ok = widget->grab().save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", path.toUtf8().constData());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  gui::install_chinese_translations(app);
  const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
  QDir().mkpath(dir.path());

  sim::Options o;
  o.shops = 2;
  o.items = 36;
  o.items_per_page = 12;
  o.images_per_item = 1;
  sim::Simulator sim(o);
  if (!sim.start()) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  QTemporaryDir home;
  if (!home.isValid() || !sim.write_home(home.path().toStdString())) return 1;
  // Two pairs kept on this computer, for the 配置 page's list.
  std::string key_error;
  if (!write_local_keys(local_keys_path(home.path().toStdString()),
                        {{"4628105", "k1-secret"}, {"7713520", "k2-secret"}}, key_error))
    return 1;

  window_logic::AppContext context;
  context.program_folder = home.path().toStdString();
  context.server = load_server_settings(context.program_folder);
  gui::QtShell shell;
  QuietDialogs dialogs;
  bool ok = true;
  window_logic::StartupOptions options;
  options.bind_to_first_processor = false;
  auto window = gui::run_startup(context, shell, dialogs, options, [&](gui::SplashWindow& splash) {
    if (splash.progress() == 65) ok &= save(&splash, dir, "0-splash.png");
  });
  if (!window) return 1;
  gui::CollectPage* collect = window->findChild<gui::CollectPage*>();
  window_logic::WindowController& controller = window->controller();

  wait_until([&] { return window->findChild<gui::StartPage*>()->news->loaded_from_address(); }, 5000);
  ok &= save(window.get(), dir, "1-start.png");

  controller.navigate(4);
  collect->address_box->setText(QString::fromStdString(sim.shops()[0].address));
  controller.add_to_list();
  wait_until([&] { return !controller.adding(); }, 30000);
  controller.harvester().wait_for_crawls();
  const int items = static_cast<int>(sim.shops()[0].item_ids.size());
  wait_until([&] { return collect->list_view->model()->rowCount() == items; }, 10000);
  collect->list_view->selectRow(2);
  ok &= save(window.get(), dir, "2-collect.png");

  controller.navigate(5);
  window->findChild<gui::ConfigPage*>()->local_keys->setCurrentRow(1);
  ok &= save(window.get(), dir, "3-settings.png");
  // Rules entered on the 规则 page; the run below goes through them.
  controller.open_rules_page();
  auto* rules = window->findChild<gui::RulesPage*>();
  auto set_text = [&](const char* key, const char* text) {
    if (auto* edit = qobject_cast<QLineEdit*>(rules->editor(key))) edit->setText(QString::fromUtf8(text));
  };
  set_text("price_multiply", "1.8");
  set_text("price_add", "5");
  set_text("title_prefix", "2024新款 ");
  set_text("banned_words", "最|第一|国家级");
  if (auto* ending = qobject_cast<QComboBox*>(rules->editor("price_ending")))
    ending->setCurrentIndex(ending->findText(".9"));
  controller.save_rules();
  ok &= save(window.get(), dir, "3b-rules.png");
  controller.navigate(6);
  wait_until([&] { return window->findChild<gui::HelpPage*>() != nullptr; }, 1000);
  ok &= save(window.get(), dir, "4-help.png");

  controller.navigate(4);
  // A slow marketplace keeps the run going long enough to be seen with pause and stop enabled.
  sim::Faults slow;
  slow.latency_ms = 1500;
  sim.set_faults(slow);
  controller.start_generation();
  wait_until([&] { return controller.run_state() == RunState::Running; }, 5000);
  ok &= save(window.get(), dir, "5-running.png");
  sim.set_faults({});
  if (!wait_until([&] { return window->findChild<gui::CompletionWindow*>() != nullptr; }, 60000)) {
    std::fprintf(stderr, "the run did not finish\n");
    return 1;
  }
  ok &= save(window->findChild<gui::CompletionWindow*>(), dir, "6-completion.png");
  // A second run's window sits above the first one's, which is still open.
  CompletionReport again;
  again.total = 3;
  again.written = 2;
  again.failures = 1;
  again.save_path = (home.path() + "/第二个包/第二个包.csv").toStdString();
  controller.show_completion(again);
  settle();
  if (QScreen* screen = window->screen()) {
    const QString path = dir.filePath("6b-two-completions.png");
    const bool saved = screen->grabWindow(0).save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", path.toUtf8().constData());
    ok &= saved;
  }
  ok &= save(window.get(), dir, "7-after-run.png");

  // The market moves; 检查更新 on the 货源监控 tab marks the changed and gone items.
  sim.advance_market(4);
  collect->log_tabs->setCurrentWidget(collect->monitor);
  controller.run(window_logic::Command::StartCheck);
  if (!wait_until([&] { return !controller.checking() && !controller.monitor_loading(); }, 60000)) {
    std::fprintf(stderr, "the check did not finish\n");
    return 1;
  }
  ok &= save(window.get(), dir, "7b-monitor.png");
  collect->log_tabs->setCurrentWidget(collect->log);
  ok &= save(window.get(), dir, "7c-check-log.png");

  gui::ExitConfirmation exit_window(window.get());
  exit_window.show();
  ok &= save(&exit_window, dir, "8-exit.png");
  exit_window.close();

  // The key-pair dialog as a first start without any pair shows it, after a test.
  const std::string intro = window_logic::setup_intro(
      window_logic::SetupKind::FirstRun, options_file_path(context.program_folder).parent_path());
  gui::SetupDialog setup(window_logic::SetupKind::FirstRun, QString::fromStdString(intro));
  setup.appkey->setText(QString::fromStdString(sim.keys()[0].appkey));
  setup.appsecret->setText(QString::fromStdString(sim.keys()[0].appsecret));
  setup.set_status(QString::fromUtf8("密钥可用：网关接受了 App Key ") + setup.appkey->text(), true);
  setup.setWindowModality(Qt::NonModal);
  for (QPushButton* b : {setup.test_button, setup.save_button, setup.cancel_button}) b->setEnabled(true);
  setup.show();
  ok &= save(&setup, dir, "12-key-dialog.png");
  setup.hide();

  // Qt's own dialogs and menus speak Chinese too.
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8("提示"), QString::fromUtf8("配置已保存"),
                  QMessageBox::Ok | QMessageBox::Cancel, window.get());
  box.show();
  ok &= save(&box, dir, "9-message.png");
  box.close();
  QFileDialog file_dialog(window.get(), QString(), home.path(), QString::fromUtf8("CSV文件(*.csv)"));
  file_dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  file_dialog.setAcceptMode(QFileDialog::AcceptSave);
  file_dialog.show();
  ok &= save(&file_dialog, dir, "10-save-dialog.png");
  file_dialog.close();
  std::unique_ptr<QMenu> edit_menu(collect->address_box->createStandardContextMenu());
  edit_menu->popup(collect->address_box->mapToGlobal(collect->address_box->rect().center()));
  ok &= save(edit_menu.get(), dir, "11-edit-menu.png");
  edit_menu->close();

  controller.driver().wait_for_run_end();
  return ok ? 0 : 1;
}
