#pragma once
// Shared pieces of the GUI tests: the application object, temporary folders, a scripted Dialogs
// (next answer / next file name) and waiting on the event loop.
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "gui/dialogs.h"
#include "support/files.h"

namespace kestrova::test {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "test_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    // A screen of 1920x1080 leaves the window its default size; the offscreen default (800x600)
    // is smaller than the window.
    static const std::string config = [] {
      // One file per process: test processes run side by side, and a file another one is
      // rewriting reads as broken.
      const std::string file = (std::filesystem::temp_directory_path() /
                                ("kestrova-offscreen-" + std::to_string(getpid()) + ".json"))
                                   .string();
      std::FILE* f = std::fopen(file.c_str(), "w");
      if (f) {
        std::fputs(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080}]})", f);
        std::fclose(f);
      }
      return file;
    }();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    auto* a = new QApplication(argc, argv);
    std::remove(config.c_str());  // read by the platform while the application was made
    a->setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *instance;
}

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool wait_until(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return done();
}

struct ShownMessage {
  QString title;
  QString text;
};

class ScriptedDialogs : public gui::Dialogs {
 public:
  std::vector<ShownMessage> messages;
  std::deque<bool> next_exit_answers;  // confirm_exit answers; false when none is queued
  int exit_confirmations = 0;
  std::deque<QString> next_file_names;  // file dialog answers; "" (cancel) when none is queued
  QStringList file_filters;             // the filter each file dialog was shown with
  QStringList default_suffixes;
  QStringList folders;  // the folder each file dialog opened in
  std::vector<QUrl> opened;
  std::vector<int> exit_codes;
  bool tray_available = false;

  void message(QWidget*, const QString& title, const QString& text) override {
    messages.push_back({title, text});
  }
  std::deque<bool> next_yes_no_answers;  // ask_yes_no answers; false (否) when none is queued
  QStringList questions;
  bool ask_yes_no(QWidget*, const QString&, const QString& text) override {
    questions << text;
    if (next_yes_no_answers.empty()) return false;
    bool a = next_yes_no_answers.front();
    next_yes_no_answers.pop_front();
    return a;
  }
  bool confirm_exit(QWidget*) override {
    ++exit_confirmations;
    if (next_exit_answers.empty()) return false;
    bool a = next_exit_answers.front();
    next_exit_answers.pop_front();
    return a;
  }
  QString save_file_name(QWidget*, const QString& filter, const QString& suffix,
                         const QString& folder) override {
    file_filters << filter;
    folders << folder;
    default_suffixes << suffix;
    return take_file();
  }
  QString open_file_name(QWidget*, const QString& filter, const QString& folder) override {
    file_filters << filter;
    folders << folder;
    default_suffixes << QString();
    return take_file();
  }
  void open_url(const QUrl& url) override { opened.push_back(url); }
  bool system_tray_available() const override { return tray_available; }
  void exit_process(int code) override { exit_codes.push_back(code); }

 private:
  QString take_file() {
    if (next_file_names.empty()) return {};
    QString f = next_file_names.front();
    next_file_names.pop_front();
    return f;
  }
};

}  // namespace kestrova::test
