#include "gui/painted/banner.h"

#include <QPainter>

#include "gui/painted/skin.h"

namespace kestrova::ui {

Banner::Banner(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kBannerHeight);
  setMinimumWidth(kBannerWidth);
}

void Banner::set_picture(window_logic::Banner picture, const QString& tag) {
  picture_ = picture;
  tag_ = tag;
  update();
}

void Banner::set_text(const QString& text) {
  text_ = text;
  setToolTip(text);
  update();
}

void Banner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), skin_color(SkinColor::Panel));
  p.drawPixmap(0, 0, banner_picture(picture_, tag_, devicePixelRatioF()));
  // The picture's bottom rule runs on across a window wider than the picture.
  p.setPen(skin_color(SkinColor::AccentDark));
  p.drawLine(kBannerWidth, height() - 1, width(), height() - 1);
  if (text_.isEmpty()) return;
  // The text stands right of the picture's tag and is elided rather than cut mid-glyph.
  const QRect area(144, 0, width() - 150, height());
  p.setPen(skin_color(SkinColor::AccentDark));
  p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}

}  // namespace kestrova::ui
