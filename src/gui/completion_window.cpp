#include "gui/completion_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace kestrova::gui {

CompletionWindow::CompletionWindow(const CompletionReport& report, QWidget* parent)
    : QDialog(parent), heading_(QString::fromUtf8("复制已经完成：")) {
  setWindowTitle(QString::fromUtf8("复制完成！"));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  lines_ << QString::fromUtf8("下载总数： ") + QString::number(report.total)
         << QString::fromUtf8("成功下载： ") + QString::number(report.written)
         << QString::fromUtf8("下载失败： ") + QString::number(report.failures);
  // A data file that could not be written is said here, not hidden behind the totals.
  if (!report.file_written) {
    lines_ << QString::fromUtf8("数据文件写入失败：") + QString::fromUtf8(report.error);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 20);
  layout->setSpacing(8);
  auto* head = new QLabel(heading_, this);
  QFont f = head->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  head->setFont(f);
  layout->addWidget(head);
  for (const QString& line : lines_) {
    auto* label = new QLabel(line, this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  setMinimumWidth(240);
  adjustSize();
}

QPoint CompletionWindow::bottom_right_position() const {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return pos();
  const QRect s = screen->geometry();
  // Before the window manager has framed the window, frameGeometry() is the bare window.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const int width = size().width() + frame.left() + frame.right();
  const int height = size().height() + frame.top() + frame.bottom();
  return QPoint(s.x() + s.width() - width - 10, s.y() + s.height() - height - 30);
}

void CompletionWindow::place_bottom_right() {
  if (layout()) layout()->activate();
  placed_ = true;
  target_ = bottom_right_position();
  move(target_);
}

bool CompletionWindow::event(QEvent* event) {
  const bool done = QDialog::event(event);
  // Resizes (a wrapped line) and frame changes (a move reported by the window manager) re-place it.
  if (placed_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    const QPoint at = bottom_right_position();
    if (at != target_) {
      target_ = at;
      move(at);
    }
  }
  return done;
}

}  // namespace kestrova::gui
