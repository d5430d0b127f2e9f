#include "gui/address_box.h"

#include "itemlist/address_prompt.h"

namespace kestrova::gui {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {}

void AddressBox::mousePressEvent(QMouseEvent* event) {
  const std::string now = text().toStdString();
  const std::string after = box_text_after_press(now);
  if (after != now) setText(QString::fromStdString(after));
  QLineEdit::mousePressEvent(event);
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
  const std::string now = text().toStdString();
  const std::string after = box_text_after_focus_loss(now, mode_);
  if (after != now) setText(QString::fromStdString(after));
  QLineEdit::focusOutEvent(event);
}

}  // namespace kestrova::gui
