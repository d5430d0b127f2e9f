/*
 * Each method builds the Qt dialog on the stack, runs it modally with exec() and turns the outcome
 * into a bool or a path, so nothing outlives the call.
 */
#include "gui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "base/platform.h"
#include "gui/exit_confirmation.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {

void Dialogs::message(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
  box.exec();
}

bool Dialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
  // The buttons use the table's captions; any way of closing other than this button, such as
  // Escape, gives false.
  QPushButton* yes = box.addButton(QString::fromUtf8(window_logic::text::kYesCaption), QMessageBox::YesRole);
  box.addButton(QString::fromUtf8(window_logic::text::kNoCaption), QMessageBox::NoRole);
  box.exec();
  return box.clickedButton() == yes;
}

bool Dialogs::confirm_exit(QWidget* parent) {
  ExitConfirmation window(parent);
  return window.exec() == QDialog::Accepted;
}

QString Dialogs::save_file_name(QWidget* parent, const QString& filter, const QString& default_suffix,
                                const QString& folder) {
  QFileDialog dialog(parent, QString(), folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The suffix is added when the user types a name without one.
  dialog.setDefaultSuffix(default_suffix);
  // Picking an existing file returns it with no overwrite prompt.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  // An empty QString marks a cancel or no selection.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString Dialogs::open_file_name(QWidget* parent, const QString& filter, const QString& folder) {
  QFileDialog dialog(parent, QString(), folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only a file that already exists can be chosen.
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

void Dialogs::open_url(const QUrl& url) {
  // Invalid or empty addresses are ignored.
  if (url.isValid() && !url.isEmpty()) QDesktopServices::openUrl(url);
}

bool Dialogs::system_tray_available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void Dialogs::exit_process(int code) { platform::exit_immediately(code); }

}  // namespace kestrova::gui
