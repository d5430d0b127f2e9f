/*
 * Shows a non-modal dialog that deletes itself on close, holding a bold heading, selectable lines
 * and a right-aligned row of buttons that re-emit their action. place_bottom_right computes the
 * spot with window_logic::completion_place from the framed window size, the screen geometry and
 * slot_. Until that call, event() leaves the position alone; after it, every resize, move or show
 * recomputes the spot and moves the window there when it differs.
 */
#include "gui/completion_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "window_logic/window_layout.h"

namespace kestrova::gui {

CompletionWindow::CompletionWindow(const window_logic::CompletionText& text, QWidget* parent)
    : QDialog(parent), heading_(QString::fromStdString(text.heading)), slot_(text.slot) {
  setWindowTitle(QString::fromStdString(text.title));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  for (const std::string& line : text.lines) lines_ << QString::fromStdString(line);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 16, 24, 20);
  layout->setSpacing(8);
  auto* head = new QLabel(heading_, this);
  QFont f = head->font();
  f.setBold(true);
  // The heading is 1.2 times the label font, so 10 pt becomes 12 pt.
  f.setPointSizeF(f.pointSizeF() * 1.2);
  head->setFont(f);
  layout->addWidget(head);
  for (const QString& line : lines_) {
    auto* label = new QLabel(line, this);
    label->setWordWrap(true);
    // The package's path: long, and worth copying.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
  }
  if (!text.actions.empty()) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const window_logic::CompletionAction& action : text.actions) {
      auto* button = new QPushButton(QString::fromStdString(action.caption), this);
      // Without auto-default, Enter does not press an action button just because it has focus.
      button->setAutoDefault(false);
      // The action is captured by value, so the lambda keeps its own copy after `text` is gone.
      connect(button, &QPushButton::clicked, this, [this, action] { emit action_clicked(action); });
      buttons->addWidget(button);
    }
    layout->addSpacing(4);
    layout->addLayout(buttons);
  }
  // Width is kept between 240 and 520 px; word-wrapped lines break within that limit.
  setMinimumWidth(240);
  setMaximumWidth(520);
  adjustSize();
}

QPoint CompletionWindow::bottom_right_position() const {
  // Falls back to the primary screen; with no screen at all the window keeps its current position.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return pos();
  const QRect s = screen->geometry();
  // Before the window manager has framed the window, frameGeometry() is the bare window.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  // Outer size is the client size plus the frame margins: 300x120 with margins 8, 8, 30, 8 gives
  // 316x158.
  const window_logic::Size outer{size().width() + frame.left() + frame.right(),
                                 size().height() + frame.top() + frame.bottom()};
  const window_logic::Point at =
      window_logic::completion_place(outer, {s.x(), s.y(), s.width(), s.height()}, slot_);
  return QPoint(at.x, at.y);
}

void CompletionWindow::place_bottom_right() {
  // Activating the layout first makes size() reflect the contents before it is measured.
  if (layout()) layout()->activate();
  // Set before move(), so the Move event that move() raises is compared with target_ in event().
  placed_ = true;
  target_ = bottom_right_position();
  move(target_);
}

bool CompletionWindow::event(QEvent* event) {
  // A closed window deletes itself in here; nothing of it may be read afterwards.
  if (event->type() == QEvent::DeferredDelete) return QDialog::event(event);
  // The base class runs first, so size() and the frame are already updated when the spot is
  // recomputed.
  const bool done = QDialog::event(event);
  // Resizes (a wrapped line) and frame changes (a move reported by the window manager) re-place it.
  if (placed_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)) {
    const QPoint at = bottom_right_position();
    // The spot depends on size, frame and screen, not on position, so a move to target_ recomputes
    // the same point and stops there, with no move loop.
    if (at != target_) {
      target_ = at;
      move(at);
    }
  }
  return done;
}

}  // namespace kestrova::gui
