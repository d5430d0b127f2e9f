#pragma once
// The Splash window of start-up: picture, a status line and a progress bar from 0 to 100.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace kestrova::gui {

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SplashWindow(QWidget* parent = nullptr);
  void set_label(const QString& text);
  QString label() const;
  void set_progress(int value);
  int progress() const;

 private:
  QLabel* label_;
  QProgressBar* progress_;
};

}  // namespace kestrova::gui
