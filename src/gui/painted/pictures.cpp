/*
 * Draws the interface's pictures with QPainter in skin colours onto transparent pixmaps whose
 * device pixel ratio is set, so drawing stays in logical pixels. Banners and navigation icons are
 * cached in function-local hashes keyed by picture number and ratio, so each is painted once per
 * ratio and keeps the colours and tag text of that first paint. The splash, service and icon
 * pictures are drawn anew on each call. Pictograms, shared by banner tags and navigation icons,
 * are laid out on a 32-unit grid and scaled to any size.
 */
#include "gui/painted/pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

#include "gui/painted/skin.h"

namespace kestrova::ui {
namespace {

QColor accent() { return skin_color(SkinColor::Accent); }
QColor accent_dark() { return skin_color(SkinColor::AccentDark); }
QColor accent_light() { return skin_color(SkinColor::AccentLight); }

QFont picture_font(int pixel_size, bool bold) {
  QFont f;
  f.setFamilies({"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Sans Serif"});
  f.setPixelSize(pixel_size);
  f.setBold(bold);
  return f;
}

// Pictograms on a square of side s at the origin, in the current pen and brush.
void draw_pictogram(QPainter& p, int entry, qreal s) {
  // Scaling by s/32 also scales the 2.4 pen, so at s = 24 the strokes are 1.8 px wide.
  const qreal u = s / 32.0;
  p.save();
  p.scale(u, u);
  QPen pen = p.pen();
  pen.setWidthF(2.4);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  switch (entry) {
    case 1: {  // home
      QPainterPath roof;
      roof.moveTo(4, 16);
      roof.lineTo(16, 5);
      roof.lineTo(28, 16);
      p.drawPath(roof);
      p.drawRect(QRectF(8, 15, 16, 13));
      p.drawRect(QRectF(14, 20, 5, 8));
      break;
    }
    case 2: {  // one parcel
      p.drawRect(QRectF(7, 10, 18, 17));
      p.drawLine(QPointF(7, 15), QPointF(25, 15));
      p.drawLine(QPointF(16, 10), QPointF(16, 15));
      p.drawLine(QPointF(12, 5), QPointF(20, 5));
      break;
    }
    case 3: {  // a list
      for (int i = 0; i < 4; ++i) {
        qreal y = 7 + i * 6;
        p.drawEllipse(QPointF(7, y), 1.2, 1.2);
        p.drawLine(QPointF(12, y), QPointF(27, y));
      }
      break;
    }
    case 4: {  // a shop front
      QPainterPath awning;
      awning.moveTo(4, 12);
      awning.lineTo(7, 5);
      awning.lineTo(25, 5);
      awning.lineTo(28, 12);
      awning.closeSubpath();
      p.drawPath(awning);
      p.drawRect(QRectF(6, 12, 20, 15));
      p.drawRect(QRectF(10, 17, 5, 10));
      p.drawRect(QRectF(18, 16, 5, 5));
      break;
    }
    case 5: {  // a gear
      p.drawEllipse(QPointF(16, 16), 4, 4);
      QPainterPath ring;
      for (int i = 0; i < 8; ++i) {
        qreal a = i * M_PI / 4;
        QPointF in(16 + 8 * std::cos(a), 16 + 8 * std::sin(a));
        QPointF out(16 + 12 * std::cos(a), 16 + 12 * std::sin(a));
        p.drawLine(in, out);
      }
      p.drawEllipse(QPointF(16, 16), 8.5, 8.5);
      break;
    }
    case 6: {  // a question mark in a circle
      p.drawEllipse(QPointF(16, 16), 12, 12);
      QPainterPath q;
      q.moveTo(12, 12.5);
      q.cubicTo(12, 7.5, 21, 7.5, 20.5, 12.5);
      q.cubicTo(20, 15.5, 16, 15.5, 16, 19);
      p.setBrush(Qt::NoBrush);
      p.drawPath(q);
      p.drawPoint(QPointF(16, 23.5));
      break;
    }
    case 7: {  // power
      // Angles are in sixteenths of a degree; starting at 120 and sweeping 240 clockwise leaves a
      // gap at the top where the stem is drawn.
      p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, -240 * 16);
      p.drawLine(QPointF(16, 3), QPointF(16, 15));
      break;
    }
    default:
      break;
  }
  p.restore();
}

qreal effective_ratio(qreal ratio) {
  // A ratio of 0 or below means the application's device pixel ratio, or 1 before a
  // QGuiApplication exists.
  if (ratio > 0) return ratio;
  return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

// A transparent pixmap of `w` x `h` logical pixels with the device pixel ratio set, so a painter on
// it draws in logical coordinates at full resolution.
QPixmap scaled_pixmap(int w, int h, qreal ratio) {
  // Rounding up keeps the whole picture: 695 px at ratio 1.25 is 868.75, so 869 device pixels.
  QPixmap pm(qCeil(w * ratio), qCeil(h * ratio));
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  return pm;
}

// Cache key: the picture and the ratio in hundredths.
qint64 cache_key(int which, qreal ratio) { return qint64(which) * 100000 + qRound(ratio * 100); }

QPixmap draw_banner(window_logic::Banner which, const QString& tag_text, qreal ratio) {
  // Banner values 0 to 5 map to pictograms 1 to 6, so index must stay in that range to read
  // kEntry.
  static const int kEntry[] = {1, 2, 3, 4, 5, 6};
  const int index = static_cast<int>(which);
  QPixmap pm = scaled_pixmap(kBannerWidth, kBannerHeight, ratio);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, kBannerWidth, 0);
  bg.setColorAt(0, accent_light().lighter(112));
  bg.setColorAt(1, skin_color(SkinColor::Panel));
  p.fillRect(QRect(0, 0, kBannerWidth, kBannerHeight), bg);
  // A few soft circles on the right give each picture its own pattern.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    QColor c = accent_light();
    c.setAlpha(60 + 10 * i);
    p.setBrush(c);
    // Radii run 10 to 23 px and positions shift with index, so each banner's circles differ; index
    // 2, circle 1 gives r = 10 + 19 % 14 = 15.
    int r = 10 + ((index * 7 + i * 5) % 14);
    p.drawEllipse(QPointF(kBannerWidth - 40 - i * 38 - index * 6, 8 + (i * 11 + index * 5) % 24), r, r);
  }
  // The tag on the left: pictogram and the page's name.
  QPainterPath tag;
  tag.moveTo(0, 0);
  // The tag is a 122 px block ending in a point at x 134, half-way down at y 19.
  tag.lineTo(122, 0);
  tag.lineTo(134, kBannerHeight / 2.0);
  tag.lineTo(122, kBannerHeight);
  tag.lineTo(0, kBannerHeight);
  tag.closeSubpath();
  QLinearGradient tg(0, 0, 0, kBannerHeight);
  tg.setColorAt(0, accent());
  tg.setColorAt(1, accent_dark());
  p.fillPath(tag, tg);
  p.save();
  p.translate(8, 7);
  p.setPen(QPen(Qt::white));
  p.setBrush(Qt::NoBrush);
  // The 24 px pictogram sits at (8, 7), leaving x 38 to 122 for the tag's text.
  draw_pictogram(p, kEntry[index], 24);
  p.restore();
  p.setPen(Qt::white);
  p.setFont(picture_font(14, true));
  p.drawText(QRect(38, 0, 84, kBannerHeight), Qt::AlignVCenter | Qt::AlignLeft, tag_text);
  p.setPen(QPen(accent_dark(), 1));
  p.drawLine(0, kBannerHeight - 1, kBannerWidth, kBannerHeight - 1);
  return pm;
}

}  // namespace

QPixmap banner_picture(window_logic::Banner which, const QString& tag, qreal ratio) {
  ratio = effective_ratio(ratio);
  static QHash<qint64, QPixmap> cache;
  const qint64 key = cache_key(static_cast<int>(which), ratio);
  // The tag only matters when a picture is first drawn for a ratio; later calls with another tag
  // get the cached picture.
  if (!cache.contains(key)) cache.insert(key, draw_banner(which, tag, ratio));
  return cache.value(key);
}

QPixmap navigation_icon(int entry, qreal ratio) {
  ratio = effective_ratio(ratio);
  static QHash<qint64, QPixmap> cache;
  const qint64 key = cache_key(entry, ratio);
  if (cache.contains(key)) return cache.value(key);
  QPixmap pm = scaled_pixmap(32, 32, ratio);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The power entry keeps a fixed red that does not follow the skin.
  p.setPen(QPen(entry == 7 ? QColor(0xC0, 0x39, 0x2B) : accent_dark()));
  p.setBrush(Qt::NoBrush);
  draw_pictogram(p, entry, 32);
  // Ending the painter finishes drawing before the pixmap is stored and returned.
  p.end();
  cache.insert(key, pm);
  return pm;
}

QPixmap splash_picture(const QString& brand, const QString& tag_line, const QString& version, qreal ratio) {
  QPixmap pm = scaled_pixmap(460, 280, effective_ratio(ratio));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, 280);
  bg.setColorAt(0, accent());
  bg.setColorAt(1, accent_dark());
  p.fillRect(QRect(0, 0, 460, 280), bg);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 7; ++i) {
    QColor c(255, 255, 255, 18 + 6 * i);
    p.setBrush(c);
    // Seven translucent white circles, alpha 18 to 54 and radius 20 to 56, step left across the
    // picture.
    p.drawEllipse(QPointF(380 - i * 45, 40 + (i * 67) % 200), 20 + i * 6, 20 + i * 6);
  }
  p.setPen(Qt::white);
  p.setFont(picture_font(46, true));
  p.drawText(QRect(0, 60, 460, 70), Qt::AlignCenter, brand);
  p.setFont(picture_font(18, false));
  p.drawText(QRect(0, 130, 460, 30), Qt::AlignCenter, tag_line);
  p.setFont(picture_font(14, false));
  // The 440 px box right-aligns the version 20 px in from the right edge.
  p.drawText(QRect(0, 236, 440, 30), Qt::AlignRight | Qt::AlignVCenter, version);
  return pm;
}

QPixmap service_picture(const QString& title, const QString& note, qreal ratio) {
  QPixmap pm = scaled_pixmap(168, 56, effective_ratio(ratio));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 56);
  g.setColorAt(0, accent());
  g.setColorAt(1, accent_dark());
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(1, 1, 166, 54), 10, 10);
  // A headset.
  p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The band over the head runs from 20 to 160 degrees, and the two earpieces sit at its ends.
  p.drawArc(QRectF(12, 12, 32, 32), 20 * 16, 140 * 16);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(11, 26, 7, 12), 2, 2);
  p.drawRoundedRect(QRectF(38, 26, 7, 12), 2, 2);
  p.setPen(Qt::white);
  p.setFont(picture_font(18, true));
  p.drawText(QRect(52, 4, 112, 30), Qt::AlignCenter, title);
  p.setFont(picture_font(11, false));
  p.drawText(QRect(52, 30, 112, 20), Qt::AlignCenter, note);
  return pm;
}

void paint_application_icon(QPainter& p, int size) {
  // Everything is laid out on a 64-unit grid scaled to size; at size 16 a unit is 0.25 px.
  const qreal u = size / 64.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, accent());
  g.setColorAt(1, accent_dark());
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2 * u, 2 * u, 60 * u, 60 * u), 14 * u, 14 * u);
  // The letter as a path, so it scales like the rest and an SVG needs no font.
  QPainterPath letter;
  // The letter's pixel size is 40 units but at least 1; at size 16 that is 10 px.
  const QFont font = picture_font(qMax(1, qRound(40 * u)), true);
  letter.addText(0, 0, font, "K");
  const QRectF box = letter.boundingRect();
  p.setBrush(Qt::white);
  // Centring on the path's bounding box rather than font metrics puts the glyph's visible shape in
  // the middle.
  p.drawPath(letter.translated(size / 2.0 - box.center().x(), size / 2.0 - box.center().y()));
  p.restore();
}

QImage application_icon_image(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paint_application_icon(p, size);
  p.end();
  return image;
}

QIcon application_icon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addPixmap(QPixmap::fromImage(application_icon_image(size)));
  return icon;
}

}  // namespace kestrova::ui
