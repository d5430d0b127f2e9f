/*
 * Builds a frameless splash window 460 pixels wide, centred on the primary screen. It holds a
 * painted picture carrying the brand, tag line and version, then a status label and a thin
 * progress bar with no text. Its setters and getters pass straight through to the label and the
 * bar.
 */
#include "gui/splash_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "gui/painted/pictures.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(4);
  auto* picture = new QLabel(this);
  namespace text = window_logic::text;
  picture->setPixmap(ui::splash_picture(QString::fromUtf8(text::kBrand), QString::fromUtf8(text::kTagLine),
                                        QString::fromStdString(text::version())));
  picture->setFixedSize(460, 280);
  layout->addWidget(picture);
  label_ = new QLabel(this);
  label_->setContentsMargins(8, 0, 8, 0);
  layout->addWidget(label_);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(10);
  progress_->setContentsMargins(8, 0, 8, 0);
  auto* bar_row = new QVBoxLayout;
  bar_row->setContentsMargins(8, 0, 8, 0);
  bar_row->addWidget(progress_);
  layout->addLayout(bar_row);
  setFixedWidth(460);
  // Sized before moving, so rect() already has the final height used for centring.
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The top-left corner is placed at the screen's centre minus the window's own centre.
    move(screen->geometry().center() - rect().center());
  }
}

void SplashWindow::set_label(const QString& text) { label_->setText(text); }
QString SplashWindow::label() const { return label_->text(); }
// Qt's progress bar ignores a value outside 0 to 100, keeping the previous one.
void SplashWindow::set_progress(int value) { progress_->setValue(value); }
int SplashWindow::progress() const { return progress_->value(); }

}  // namespace kestrova::gui
