#include "gui/startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "base/platform.h"
#include "gui/app_context.h"
#include "gui/dialogs.h"
#include "gui/main_window.h"
#include "gui/qt_shell.h"
#include "gui/splash_window.h"
#include "net/page_fetcher.h"
#include "settings/default_save_path.h"
#include "ui/skin.h"

namespace kestrova::gui {
namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Runs `work` on a helper thread while the UI thread keeps painting, and returns its result.
template <typename T, typename F>
T run_while_painting(F work) {
  T result{};
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread worker([&] {
    result = work();
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  if (!done) loop.exec();
  worker.join();
  return result;
}

void wait_ms(int ms) {
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

void bind_process_to_first_processor() { platform::bind_process_to_first_processor(); }

std::unique_ptr<MainWindow> run_startup(AppContext& context, QtShell& shell, Dialogs& dialogs,
                                        const StartupOptions& options) {
  auto step = [&](SplashWindow& splash) {
    if (options.on_splash_step) options.on_splash_step(splash);
  };
  context.fetcher = page_fetcher_for(context.server);
  context.fetcher.set_log(&shell);

  ui::apply_skin(*qApp);
  auto window = std::make_unique<MainWindow>(context, shell, dialogs);

  SplashWindow splash;
  splash.set_label(u("正在连接服务器--"));
  splash.show();
  QCoreApplication::processEvents();
  step(splash);
  splash.set_progress(25);
  window->hide();
  splash.set_progress(35);
  splash.set_progress(50);
  splash.set_label(u("正在加载软件功能模块--"));
  step(splash);
  splash.set_label(u("正在加载预定信息--"));
  splash.set_progress(65);
  step(splash);

  context.keys = run_while_painting<ApiKeyPool>([&] { return fetch_key_pool(context.server, &shell); });
  if (context.keys.empty()) {
    splash.set_label(u(kKeyPoolFailedMessage));
    step(splash);
    dialogs.message(&splash, u("提示"), u(kKeyPoolFailedMessage));
    dialogs.exit_process(0);
    return nullptr;
  }

  window->show_start_pictures();
  window->set_save_path(derive_save_path(
      default_save_path(context.save_folder.empty() ? context.program_folder : context.save_folder)));
  window->apply_layout_heights();
  splash.set_progress(85);
  step(splash);
  window->build_navigation_bar();
  window->load_settings();
  window->add_tray_icon();
  window->hide_page_tabs();
  window->load_web_pages();
  splash.set_progress(100);
  step(splash);
  wait_ms(options.splash_wait_ms);
  splash.close();
  window->show();
  window->offer_unfinished_run();
  window->start_memory_trim();
  if (options.bind_to_first_processor) bind_process_to_first_processor();
  return window;
}

}  // namespace kestrova::gui
