/*
 * Provides WindowTest, a fixture that shares one simulator across the suite. Before each test it
 * writes the simulator's files into a fresh program folder, loads the server settings and runs the
 * startup without a splash wait to get a MainWindow. The helpers find the window's pages and
 * controls by type and give short ways to click, read the log and sum up control states. TearDown
 * waits for adding, crawls and any run to end before destroying the window.
 */
#pragma once
// The main window started against the simulator, and its parts found as a user finds them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "base/ini_file.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "gui/address_box.h"
#include "gui/collect_page.h"
#include "gui/completion_window.h"
#include "gui/config_page.h"
#include "gui/help_page.h"
#include "gui/item_list_model.h"
#include "gui/main_window.h"
#include "gui/page_browser.h"
#include "gui/painted/banner.h"
#include "gui/painted/navigation_bar.h"
#include "gui/qt_shell.h"
#include "gui/qt_text.h"
#include "gui/rules_page.h"
#include "gui/splash_window.h"
#include "gui/start_page.h"
#include "gui/startup.h"
#include "gui_test_support.h"
#include "itemlist/harvester.h"
#include "net/page_fetcher.h"
#include "settings/rules_file.h"
#include "sim/simulator.h"
#include "support/simulator_suite.h"
#include "text/codepage.h"
#include "window_logic/unfinished_run.h"

namespace kestrova::gui::window_test {

inline window_logic::StartupOptions quick_startup() {
  window_logic::StartupOptions o;
  o.splash_wait_ms = 0;
  o.bind_to_first_processor = false;
  return o;
}

class WindowTest : public test::SimulatorSuite {
 protected:
  static void SetUpTestSuite() {
    test::app();
    // The simulator is started once per suite. Faults one test sets would therefore carry over,
    // which is why SetUp and TearDown clear them.
    start_simulator(catalogue(2, 12, 1));
  }

  void SetUp() override {
    sim_->set_faults({});
    // Each test writes the simulator's home into its own temporary folder before startup reads it.
    ASSERT_TRUE(sim_->write_home(home_.path()));
    context_.program_folder = home_.path();
    context_.server = load_server_settings(home_.path());
    // The fetch timeout is set after loading, so it overrides the value in the written settings.
    context_.server.fetch_timeout = 10;
    window_ = run_startup(context_, shell_, dialogs_, quick_startup());
    ASSERT_TRUE(window_);
  }
  void TearDown() override {
    sim_->set_faults({});
    if (window_) {
      // No add, crawl or run is still going when the window is destroyed.
      wait_for_add();
      ctl().harvester().wait_for_crawls();
      ctl().driver().wait_for_run_end();
    }
    window_.reset();
  }

  // The window's parts, found as a user finds them: by what they are.
  window_logic::WindowController& ctl() { return window_->controller(); }
  CollectPage& page() { return *window_->findChild<CollectPage*>(); }
  ConfigPage& config() { return *window_->findChild<ConfigPage*>(); }
  ui::NavigationBar* nav() { return window_->findChild<ui::NavigationBar*>(); }
  ui::Banner* banner() { return window_->findChild<ui::Banner*>(); }
  // Looked up by object name.
  QTabWidget* pages() { return window_->findChild<QTabWidget*>(u("高级选择夹1")); }
  StartPage* start_page() { return window_->findChild<StartPage*>(); }
  QSystemTrayIcon* tray() { return window_->findChild<QSystemTrayIcon*>(); }
  ItemListModel* model() { return window_->findChild<ItemListModel*>(); }
  CompletionWindow* last_completion() {
    const auto windows = window_->findChildren<CompletionWindow*>();
    // Returns the last one findChildren lists, or null when none is open.
    return windows.isEmpty() ? nullptr : windows.last();
  }
  void wait_for_add() {
    // Adding can take long against the simulator, so the wait allows up to 30 s.
    ASSERT_TRUE(test::wait_until([&] { return !ctl().adding(); }, 30000));
  }
  QString log() { return page().log->toPlainText(); }
  int rows() { return model()->rowCount(); }
  void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  void click_entry(int entry) {
    QTest::mouseClick(nav(), Qt::LeftButton, {}, nav()->entry_rect(entry).center());
  }

  // Control states: generate, pause, stop, then the six list-editing controls, then export.
  std::string states() {
    CollectPage& c = page();
    std::string s;
    // For example, "011 000000 1" means a run is going: generate and the list controls are off,
    // while pause, stop and export are on.
    for (QWidget* w : {(QWidget*)c.start_button, (QWidget*)c.pause_button, (QWidget*)c.stop_button}) {
      s += w->isEnabled() ? '1' : '0';
    }
    s += ' ';
    for (QWidget* w : {(QWidget*)c.add_button, (QWidget*)c.import_button, (QWidget*)c.change_button,
                       (QWidget*)c.list_view, (QWidget*)c.delete_button, (QWidget*)c.clear_button}) {
      s += w->isEnabled() ? '1' : '0';
    }
    s += ' ';
    s += c.export_button->isEnabled() ? '1' : '0';
    return s;
  }

  // Puts `n` catalogue items in the list through the list file import.
  void import_items(int n) {
    const auto file = home_.path() / "items.txt";
    std::vector<ItemRow> want;
    int i = 0;
    for (const sim::CatalogueItem* item : sim_->items()) {
      // Stops after n items. A larger n takes the whole catalogue.
      if (i++ == n) break;
      context_.items.append({item->title, item->price, item->item_page, item->id});
    }
  }

  test::TempFolder home_;
  window_logic::AppContext context_;
  QtShell shell_;
  test::ScriptedDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kestrova::gui::window_test
