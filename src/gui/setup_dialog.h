#pragma once
// The key-pair dialog: the configuration address (first run only), an app key and its secret
// (masked), a status line and 测试 / 保存 / 取消. It only reports which button was pressed with the
// fields; the controller decides and writes the status.
#include <QDialog>

#include "window_logic/window_view.h"

class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova::gui {

class SetupDialog : public QDialog {
  Q_OBJECT
 public:
  SetupDialog(window_logic::SetupKind kind, const QString& intro, QWidget* parent = nullptr);

  window_logic::SetupKind kind() const { return kind_; }
  // Shows the dialog when hidden and waits for a button; the buttons take input only meanwhile.
  window_logic::SetupInput wait_for_action();
  void set_status(const QString& text, bool good);

  QLineEdit* endpoint = nullptr;  // nullptr in the pair-only dialog
  QLineEdit* appkey = nullptr;
  QLineEdit* appsecret = nullptr;
  QLabel* status = nullptr;
  QPushButton* test_button = nullptr;
  QPushButton* save_button = nullptr;
  QPushButton* cancel_button = nullptr;

 public slots:
  void reject() override;  // Esc: reported as 取消; the controller closes the dialog

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void answer(window_logic::SetupAction action);
  void set_buttons_enabled(bool on);

  window_logic::SetupKind kind_;
  QEventLoop* loop_ = nullptr;
  window_logic::SetupAction action_ = window_logic::SetupAction::Cancel;
};

}  // namespace kestrova::gui
