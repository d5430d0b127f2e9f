#pragma once
// The address box ("编辑框1"): a press clears a prompt, leaving it empty brings the mode's prompt back.
#include <QLineEdit>

#include "itemlist/address_mode.h"

namespace kestrova::gui {

class AddressBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit AddressBox(QWidget* parent = nullptr);
  void set_mode(AddressMode mode) { mode_ = mode; }
  AddressMode mode() const { return mode_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  AddressMode mode_ = AddressMode::None;
};

}  // namespace kestrova::gui
