/*
 * A key-pair dialog driven by the controller through wait_for_action. That call runs a nested
 * event loop, and a button, Esc or the close box ends it through answer(). The buttons are enabled
 * only while that loop runs, so clicks during the controller's own work are refused. Closing never
 * hides the dialog; it only reports Cancel, and the controller closes it.
 */
#include "gui/setup_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/qt_text.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {
namespace {}  // namespace

using window_logic::SetupAction;
using window_logic::SetupKind;
namespace text = window_logic::text;

SetupDialog::SetupDialog(SetupKind kind, const QString& intro_text, QWidget* parent)
    : QDialog(parent), kind_(kind) {
  // Only the first-run form has the endpoint field; otherwise endpoint stays nullptr, which
  // wait_for_action checks.
  const bool first = kind == SetupKind::FirstRun;
  setWindowTitle(u(first ? text::kSetupFirstTitle : text::kSetupAddTitle));
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);
  auto* intro = new QLabel(intro_text, this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (first) {
    endpoint = new QLineEdit(this);
    endpoint->setObjectName("config_endpoint");
    endpoint->setPlaceholderText(u(text::kSetupEndpointPrompt));
    form->addRow(u(text::kSetupEndpointCaption), endpoint);
  }
  appkey = new QLineEdit(this);
  appkey->setObjectName("appkey");
  form->addRow(u(text::kSetupAppkeyCaption), appkey);
  appsecret = new QLineEdit(this);
  appsecret->setObjectName("appsecret");
  appsecret->setEchoMode(QLineEdit::Password);
  form->addRow(u(text::kSetupSecretCaption), appsecret);
  layout->addLayout(form);
  status = new QLabel(this);
  status->setObjectName("setup_status");
  status->setWordWrap(true);
  // The status is shown literally, never as rich text.
  status->setTextFormat(Qt::PlainText);
  // Room for two lines, so a wrapped status does not make the dialog grow.
  status->setMinimumHeight(status->fontMetrics().height() * 2 + 4);
  layout->addWidget(status);
  auto* buttons = new QHBoxLayout;
  test_button = new QPushButton(u(text::kSetupTest), this);
  save_button = new QPushButton(u(text::kSetupSave), this);
  cancel_button = new QPushButton(u(text::kSetupCancel), this);
  // Enter presses Save.
  save_button->setDefault(true);
  buttons->addWidget(test_button);
  buttons->addStretch(1);
  buttons->addWidget(save_button);
  buttons->addWidget(cancel_button);
  layout->addLayout(buttons);
  connect(test_button, &QPushButton::clicked, this, [this] { answer(SetupAction::Test); });
  connect(save_button, &QPushButton::clicked, this, [this] { answer(SetupAction::Save); });
  connect(cancel_button, &QPushButton::clicked, this, [this] { answer(SetupAction::Cancel); });
  // Disabled until wait_for_action opens its loop.
  set_buttons_enabled(false);
  setMinimumWidth(440);
}

window_logic::SetupInput SetupDialog::wait_for_action() {
  if (!isVisible()) show();
  raise();
  activateWindow();
  QEventLoop loop;
  // A non-null loop_ tells answer() that a wait is in progress; clicks outside a wait are ignored.
  loop_ = &loop;
  // Reset on each wait so an earlier answer is not reported again.
  action_ = SetupAction::Cancel;
  set_buttons_enabled(true);
  loop.exec();
  // Cleared before the buttons are disabled, so nothing can answer a loop that no longer runs.
  loop_ = nullptr;
  set_buttons_enabled(false);
  window_logic::SetupInput in;
  in.action = action_;
  if (endpoint) in.config_endpoint = endpoint->text().toStdString();
  in.appkey = appkey->text().toStdString();
  in.appsecret = appsecret->text().toStdString();
  return in;
}

void SetupDialog::set_status(const QString& text, bool good) {
  status->setStyleSheet(good ? "color: #1e7b34;" : "color: #b03a2e;");
  status->setText(text);
}

void SetupDialog::answer(SetupAction action) {
  if (!loop_) return;  // a click while a test runs
  // Stored before quitting so wait_for_action reads it once exec returns.
  action_ = action;
  loop_->quit();
}

void SetupDialog::set_buttons_enabled(bool on) {
  for (QPushButton* b : {test_button, save_button, cancel_button}) b->setEnabled(on);
}

// Esc reports Cancel instead of QDialog's default, which would hide the dialog.
void SetupDialog::reject() { answer(SetupAction::Cancel); }

void SetupDialog::closeEvent(QCloseEvent* event) {
  // Ignored so the window stays open; the Cancel answer lets the controller decide.
  event->ignore();
  answer(SetupAction::Cancel);
}

}  // namespace kestrova::gui
