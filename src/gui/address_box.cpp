/*
 * Sets the box's mode and shows that mode's prompt as placeholder text, leaving typed text
 * untouched.
 */
#include "gui/address_box.h"

#include "itemlist/address_prompt.h"

namespace kestrova::gui {

AddressBox::AddressBox(QWidget* parent) : QLineEdit(parent) {}

void AddressBox::set_mode(AddressMode mode) {
  mode_ = mode;
  setPlaceholderText(QString::fromStdString(std::string(address_prompt(mode))));
}

}  // namespace kestrova::gui
