/*
 * Checks the painted look. shift_hsv turns hue with wraparound and clamps saturation and
 * brightness, and the style sheet is built from the shifted colours. The navigation bar reports a
 * click only when a left press and release land on the same entry. Each painted picture has its
 * logical size multiplied by the pixel ratio and rounded up.
 */
#include "gui/painted/skin.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <functional>
#include <string>

#include "gui/painted/navigation_bar.h"
#include "gui/painted/pictures.h"
#include "gui_test_support.h"

namespace kestrova::ui {
namespace {

TEST(Skin, HsvShiftTurnsHueAndClampsSaturationAndBrightness) {
  struct Case {
    QColor in;
    HsvShift shift;
    int hue, saturation, value;
  };
  const Case cases[] = {
      {QColor::fromHsv(30, 200, 180), {180, -14, 10}, 210, 200 - 35, 180 + 25},
      {QColor::fromHsv(300, 100, 250), {180, -14, 10}, 120, 65, 255},  // brightness clamps
      {QColor(128, 128, 128), {180, -14, 10}, -1, 0, 153},             // grey keeps no hue, saturation clamps
      {QColor::fromHsv(10, 100, 100), {-30, 0, 0}, 340, 100, 100},     // negative turns wrap
  };
  for (const Case& c : cases) {
    const QColor out = shift_hsv(c.in, c.shift).toHsv();
    // The achromatic -1 must match exactly, while real hues may be off by one from rounding.
    EXPECT_NEAR(out.hsvHue(), c.hue, c.hue < 0 ? 0 : 1) << c.in.name().toStdString();
    EXPECT_NEAR(out.hsvSaturation(), c.saturation, 1) << c.in.name().toStdString();
    EXPECT_NEAR(out.value(), c.value, 1) << c.in.name().toStdString();
  }
  // The style sheet carries the shifted colours, not the warm base ones.
  const QString sheet = skin_style_sheet();
  EXPECT_TRUE(sheet.contains(skin_color(SkinColor::Accent).name()));
  // A zero shift gives the base accent colour, which must not appear in the sheet.
  EXPECT_FALSE(sheet.contains(skin_color(SkinColor::Accent, {0, 0, 0}).name()));
}

TEST(NavigationBar, ReportsAnEntryOnlyWhenPressAndReleaseMeetOnIt) {
  test::app();
  NavigationBar bar;
  bar.set_entries({"a", "b", "c"});
  bar.resize(600, bar.sizeHint().height());
  QSignalSpy clicks(&bar, &NavigationBar::entry_clicked);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.entry_rect(2).center());
  QTest::mousePress(&bar, Qt::LeftButton, {}, bar.entry_rect(1).center());
  // A press on entry 1 and a release on entry 3 emits nothing.
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.entry_rect(3).center());  // dragged off: nothing
  // A right click does not count.
  QTest::mouseClick(&bar, Qt::RightButton, {}, bar.entry_rect(3).center());
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 2);
  // Entries are addressed from 1 here, since three entries have rects 1 to 3. The point at the far
  // right of the 600-pixel bar is expected to give 0.
  EXPECT_EQ(bar.entry_at(QPoint(599, 5)), 0);

  for (window_logic::Banner p :
       {window_logic::Banner::Start, window_logic::Banner::Single, window_logic::Banner::List,
        window_logic::Banner::Shop, window_logic::Banner::Settings, window_logic::Banner::Help}) {
    EXPECT_EQ(banner_picture(p, "tag").size(), QSize(kBannerWidth, kBannerHeight));
  }
  EXPECT_EQ(splash_picture("Kestrova", "line", "V1").size(), QSize(460, 280));
}

TEST(Pictures, PaintedAtTheScreensPixelRatioForCrispScaling) {
  test::app();
  struct Case {
    const char* name;
    std::function<QPixmap(qreal)> make;
    QSize logical;
  } cases[] = {
      {"banner",
       [](qreal r) { return banner_picture(window_logic::Banner::Shop, "tag", r); },
       {kBannerWidth, kBannerHeight}},
      {"navigation icon", [](qreal r) { return navigation_icon(3, r); }, {32, 32}},
      {"splash", [](qreal r) { return splash_picture("Kestrova", "line", "V1", r); }, {460, 280}},
      {"service", [](qreal r) { return service_picture("title", "note", r); }, {168, 56}},
  };
  for (const Case& c : cases) {
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(ratio));
      const QPixmap pm = c.make(ratio);
      // The pixel size is rounded up. For example, the 168x56 service picture at 1.25 gives
      // 210x70, and the 460x280 splash at 1.5 gives 690x420.
      EXPECT_EQ(pm.size(), QSize(qCeil(c.logical.width() * ratio), qCeil(c.logical.height() * ratio)));
      EXPECT_EQ(pm.devicePixelRatio(), ratio);
      EXPECT_EQ(pm.deviceIndependentSize().toSize(), c.logical);
    }
  }
  // The banner's gradient reaches the far corner at 2x too (painted in logical coordinates).
  const QImage banner = banner_picture(window_logic::Banner::Start, "tag", 2.0).toImage();
  // At 2x the pixmap is twice as wide, so this samples its last column at mid-height.
  EXPECT_NE(banner.pixelColor(banner.width() - 1, banner.height() / 2).alpha(), 0);
}

TEST(Pictures, ApplicationIconAtEverySize) {
  test::app();
  for (int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    const QImage icon = application_icon_image(size);
    EXPECT_EQ(icon.size(), QSize(size, size));
    // The top-left corner pixel lies outside the rounded tile and stays fully transparent.
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0);                  // rounded corner
    EXPECT_EQ(icon.pixelColor(size / 2, size / 8).alpha(), 255);  // the tile
  }
  const QIcon icon = application_icon();
  // The icon must offer at least six sizes, 256x256 among them.
  EXPECT_GE(icon.availableSizes().size(), 6);
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
}

}  // namespace
}  // namespace kestrova::ui
