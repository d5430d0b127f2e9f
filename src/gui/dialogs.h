#pragma once
// Every message box, file dialog, confirmation, desktop hand-off and process exit of the window
// goes through one injected object, so tests can answer them (next answer / next file name).
#include <QString>
#include <QUrl>

class QWidget;

namespace kestrova::gui {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A plain message box with an OK button; returns when it is closed.
  virtual void message(QWidget* parent, const QString& title, const QString& text);
  // A question with 是 / 否, modal; true for 是.
  virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);
  // The Exit confirmation window, modal; true for "确 定".
  virtual bool confirm_exit(QWidget* parent);
  // File dialogs opening in `folder`; an empty result means the user cancelled. `filter` is in
  // Qt's form.
  virtual QString save_file_name(QWidget* parent, const QString& filter, const QString& default_suffix,
                                 const QString& folder);
  virtual QString open_file_name(QWidget* parent, const QString& filter, const QString& folder);
  // The desktop's handler for an address or a file (default browser, associated application).
  virtual void open_url(const QUrl& url);
  // Whether the desktop offers a notification area for the Tray icon.
  virtual bool system_tray_available() const;
  // Ends the process at once: workers are not stopped and nothing is saved.
  virtual void exit_process(int code);
};

}  // namespace kestrova::gui
