/*
 * Paints a row of numbered entries, each a fixed-width cell with an icon over its text, on a
 * gradient, with an optional product name to their right. Mouse events keep hover_ and pressed_ as
 * entry numbers, 0 meaning none. A click is reported only when the left button goes up over the
 * entry it went down on. Numbers run from 1, so texts_[number - 1] is each entry's text.
 */
#include "gui/painted/navigation_bar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "gui/painted/pictures.h"
#include "gui/painted/skin.h"

namespace kestrova::ui {
namespace {
constexpr int kEntryWidth = 84;
constexpr int kBarHeight = 66;
constexpr int kLeftMargin = 6;
}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves with no button held, which the hover highlight and tool tips
  // depend on.
  setMouseTracking(true);
  // paintEvent fills the whole rectangle, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedHeight(kBarHeight);
}

void NavigationBar::set_entries(const QStringList& texts) {
  texts_ = texts;
  // sizeHint depends on the entry count, so layouts are told to ask again.
  updateGeometry();
  update();
}

QString NavigationBar::entry_text(int number) const {
  return number >= 1 && number <= entry_count() ? texts_[number - 1] : QString();
}

QString NavigationBar::entry_tip(int number) const {
  if (number >= 1 && number <= tips_.size() && !tips_[number - 1].isEmpty()) return tips_[number - 1];
  return entry_text(number);
}

QRect NavigationBar::entry_rect(int number) const {
  if (number < 1 || number > entry_count()) return {};
  // Cells sit 84 px apart with a 4 px gap; entry 3, say, is at x 174, y 2, 80 by 62.
  return QRect(kLeftMargin + (number - 1) * kEntryWidth, 2, kEntryWidth - 4, kBarHeight - 4);
}

int NavigationBar::entry_at(const QPoint& pos) const {
  for (int i = 1; i <= entry_count(); ++i) {
    if (entry_rect(i).contains(pos)) return i;
  }
  return 0;
}

void NavigationBar::set_current(int number) {
  current_ = number;
  update();
}

QSize NavigationBar::sizeHint() const {
  // The extra 170 px leaves room for the brand text; seven entries give 12 + 588 + 170 = 770.
  return QSize(kLeftMargin * 2 + entry_count() * kEntryWidth + 170, kBarHeight);
}

void NavigationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, height());
  bg.setColorAt(0, skin_color(SkinColor::Panel));
  bg.setColorAt(1, skin_color(SkinColor::AccentLight));
  p.fillRect(rect(), bg);
  p.setPen(skin_color(SkinColor::Border));
  p.drawLine(0, height() - 1, width(), height() - 1);

  // The product name on the right, where the entries leave room.
  const int brand_left = kLeftMargin + entry_count() * kEntryWidth + 10;
  // With seven entries brand_left is 604, so the brand shows only on a bar wider than 724 px.
  if (width() - brand_left > 120) {
    QRect brand(brand_left, 0, width() - brand_left - 10, height());
    QFont f = font();
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(skin_color(SkinColor::AccentDark));
    p.drawText(brand.adjusted(0, 6, 0, -22), Qt::AlignRight | Qt::AlignVCenter, brand_);
    f.setPixelSize(12);
    f.setBold(false);
    p.setFont(f);
    p.setPen(skin_color(SkinColor::Text));
    p.drawText(brand.adjusted(0, 40, 0, -4), Qt::AlignRight | Qt::AlignVCenter, brand_line_);
  }

  for (int i = 1; i <= entry_count(); ++i) {
    const QRect r = entry_rect(i);
    const bool active = i == current_;
    const bool hover = i == hover_;
    if (active || hover || i == pressed_) {
      QPainterPath path;
      path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      QColor fill = skin_color(active ? SkinColor::Selection : SkinColor::AccentLight);
      // A pressed entry is drawn strongest, then the current one, then a hovered one: alpha 230,
      // 170 and 120.
      fill.setAlpha(i == pressed_ ? 230 : active ? 170 : 120);
      p.fillPath(path, fill);
      p.setPen(QPen(skin_color(SkinColor::Accent), 1));
      p.drawPath(path);
    }
    const QPixmap icon = navigation_icon(i, devicePixelRatioF());
    // The 32 px icon is centred horizontally, and the text starts 38 px down, below it.
    p.drawPixmap(r.center().x() - 16, r.top() + 4, icon);
    QFont f = font();
    f.setBold(active);
    p.setFont(f);
    p.setPen(skin_color(SkinColor::Text));
    p.drawText(QRect(r.left(), r.top() + 38, r.width(), r.height() - 38), Qt::AlignHCenter | Qt::AlignTop,
               texts_[i - 1]);
  }
}

void NavigationBar::mouseMoveEvent(QMouseEvent* event) {
  const int at = entry_at(event->position().toPoint());
  // Cursor, tip and repaint change only when the entry under the mouse does, not on every move.
  if (at != hover_) {
    hover_ = at;
    setCursor(at ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(at ? entry_tip(at) : QString());
    update();
  }
}

void NavigationBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = entry_at(event->position().toPoint());
  update();
}

void NavigationBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int pressed = pressed_;
  // The press is cleared whether or not the release lands on it, so dragging off an entry cancels
  // the click.
  pressed_ = 0;
  update();
  if (pressed && pressed == entry_at(event->position().toPoint())) emit entry_clicked(pressed);
}

void NavigationBar::leaveEvent(QEvent*) {
  hover_ = 0;
  update();
}

}  // namespace kestrova::ui
