#pragma once
// "复制完成！": the totals of a finished Generation run, at the bottom right of the screen.
#include <QDialog>
#include <QStringList>

#include "base/shell.h"

namespace kestrova::gui {

class CompletionWindow : public QDialog {
  Q_OBJECT
 public:
  explicit CompletionWindow(const CompletionReport& report, QWidget* parent = nullptr);
  QString heading() const { return heading_; }
  QStringList lines() const { return lines_; }
  // Left edge at screen width - width - 10, top edge at screen height - height - 30.
  void place_bottom_right();

 private:
  QString heading_;
  QStringList lines_;
};

}  // namespace kestrova::gui
