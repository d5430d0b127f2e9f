#pragma once
// "复制完成！": the totals of a finished Generation run and the package's buttons, at the bottom
// right of the screen, above the Completion windows still open.
#include <QDialog>
#include <QStringList>

#include "window_logic/window_view.h"

namespace kestrova::gui {

class CompletionWindow : public QDialog {
  Q_OBJECT
 public:
  explicit CompletionWindow(const window_logic::CompletionText& text, QWidget* parent = nullptr);
  QString heading() const { return heading_; }
  QStringList lines() const { return lines_; }
  int slot() const { return slot_; }
  // The outer frame (title bar and borders included) ends 10 px left of the screen's right edge
  // and 30 px above its bottom; it stays there when the window manager adds its frame late or a
  // wrapped line makes the window taller.
  void place_bottom_right();

 signals:
  void action_clicked(const window_logic::CompletionAction& action);

 protected:
  bool event(QEvent* event) override;

 private:
  QPoint bottom_right_position() const;
  bool placed_ = false;
  QPoint target_;  // where it was last moved; a window manager that insists elsewhere wins
  QString heading_;
  QStringList lines_;
  int slot_ = 0;
};

}  // namespace kestrova::gui
