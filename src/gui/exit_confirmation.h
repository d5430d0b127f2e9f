#pragma once
// "退出程序？": the only way to end the program once it runs.
#include <QDialog>

class QPushButton;

namespace kestrova::gui {

class ExitConfirmation : public QDialog {
  Q_OBJECT
 public:
  explicit ExitConfirmation(QWidget* parent = nullptr);
  QPushButton* ok_button() const { return ok_; }
  QPushButton* cancel_button() const { return cancel_; }
  QString text() const;

 private:
  QPushButton* ok_;
  QPushButton* cancel_;
  QString text_;
};

}  // namespace kestrova::gui
