#pragma once
// The address box ("编辑框1"). The mode's prompt is drawn as a placeholder, never held as text, so
// pasting or typing (also after a context menu took the focus) gives the address alone.
#include <QLineEdit>

#include "itemlist/address_mode.h"

namespace kestrova::gui {

class AddressBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit AddressBox(QWidget* parent = nullptr);
  void set_mode(AddressMode mode);
  AddressMode mode() const { return mode_; }
  // What the user sees: the text, or the prompt while the box is empty.
  QString shown_text() const { return text().isEmpty() ? placeholderText() : text(); }

 private:
  AddressMode mode_ = AddressMode::None;
};

}  // namespace kestrova::gui
