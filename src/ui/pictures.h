#pragma once
// Every picture the window shows, drawn by us with QPainter on first use and then cached.
#include <QIcon>
#include <QPixmap>

namespace kestrova::ui {

// The banner strip's six pictures (695x38), one per page the Navigation bar leads to.
enum class BannerPicture { Start, Single, List, Shop, Settings, Help };

inline constexpr int kBannerWidth = 695;
inline constexpr int kBannerHeight = 38;

QPixmap banner_picture(BannerPicture which);

// Icons of the Navigation bar's seven entries (1 to 7), 32x32.
QPixmap navigation_icon(int entry);

// The Splash window's picture, 460x280.
QPixmap splash_picture();

// The customer-service picture of the 开始 page.
QPixmap service_picture();

// The window and tray icon.
QIcon application_icon();

}  // namespace kestrova::ui
