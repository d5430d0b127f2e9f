/*
 * Turns desktop requests into Qt calls: web addresses and local files both become QUrls handed to
 * Dialogs, text goes to the application clipboard, and exit requests go to Dialogs.
 */
#include "gui/qt_desktop.h"

#include <QClipboard>
#include <QGuiApplication>

#include "gui/dialogs.h"

namespace kestrova::gui {

void QtDesktop::open_web_address(const std::string& address) {
  dialogs_.open_url(QUrl(QString::fromStdString(address)));
}

void QtDesktop::open_file(const std::string& path) {
  // fromLocalFile makes a file URL, so a path with spaces or non-ASCII characters is not read as a
  // web address.
  dialogs_.open_url(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void QtDesktop::copy_text(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtDesktop::exit_process(int code) { dialogs_.exit_process(code); }

}  // namespace kestrova::gui
