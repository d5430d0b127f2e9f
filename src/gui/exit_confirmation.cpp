/*
 * Builds the modal exit question: an icon, the question text, and confirm and cancel buttons wired
 * to accept and reject, so exec() returns Accepted only for confirm. The question comes from the
 * table once, at construction, and text() returns that copy.
 */
#include "gui/exit_confirmation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/painted/pictures.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {

ExitConfirmation::ExitConfirmation(QWidget* parent)
    : QDialog(parent), text_(QString::fromUtf8(window_logic::text::kExitQuestion)) {
  setWindowTitle(QString::fromUtf8(window_logic::text::kExitTitle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::navigation_icon(7));
  row->addWidget(icon);
  auto* label = new QLabel(text_, this);
  // A fixed object name lets the question label be found by findChild.
  label->setObjectName("exit_text");
  row->addWidget(label, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = new QPushButton(QString::fromUtf8(window_logic::text::kExitConfirm), this);
  cancel_ = new QPushButton(QString::fromUtf8(window_logic::text::kExitCancel), this);
  // Cancel is the default button, so Enter answers no.
  cancel_->setDefault(true);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(280);
}

QString ExitConfirmation::text() const { return text_; }

}  // namespace kestrova::gui
