#pragma once
// Every picture the window shows, drawn by us with QPainter on first use and then cached. Each is
// painted at the device pixel ratio it is asked for (0: the highest of the screens), so it stays
// crisp at 125-200 % scaling; sizes below are in logical pixels.
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "window_logic/banner.h"

class QPainter;

namespace kestrova::ui {

inline constexpr int kBannerWidth = 695;
inline constexpr int kBannerHeight = 38;

// The banner strip's pictures (695x38), each with its tag's text (which stays the same for a
// picture: the first one asked for is kept).
QPixmap banner_picture(window_logic::Banner which, const QString& tag, qreal ratio = 0);

// Icons of the Navigation bar's seven entries (1 to 7), 32x32.
QPixmap navigation_icon(int entry, qreal ratio = 0);

// The Splash window's picture, 460x280.
QPixmap splash_picture(const QString& brand, const QString& tag_line, const QString& version,
                       qreal ratio = 0);

// The customer-service picture of the 开始 page.
QPixmap service_picture(const QString& title, const QString& note, qreal ratio = 0);

// The program's icon on a square of side `size`, for the window and tray (every size from 16 to
// 256) and for the icon files the installation carries (also as SVG, through any painter).
void paint_application_icon(QPainter& p, int size);
QImage application_icon_image(int size);
QIcon application_icon();

}  // namespace kestrova::ui
