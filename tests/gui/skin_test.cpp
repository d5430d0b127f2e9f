#include "ui/skin.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "gui_test_support.h"
#include "ui/navigation_bar.h"
#include "ui/pictures.h"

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
    EXPECT_NEAR(out.hsvHue(), c.hue, c.hue < 0 ? 0 : 1) << c.in.name().toStdString();
    EXPECT_NEAR(out.hsvSaturation(), c.saturation, 1) << c.in.name().toStdString();
    EXPECT_NEAR(out.value(), c.value, 1) << c.in.name().toStdString();
  }
  // The style sheet carries the shifted colours, not the warm base ones.
  const QString sheet = skin_style_sheet();
  EXPECT_TRUE(sheet.contains(skin_color(SkinColor::Accent).name()));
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
  QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.entry_rect(3).center());  // dragged off: nothing
  QTest::mouseClick(&bar, Qt::RightButton, {}, bar.entry_rect(3).center());
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 2);
  EXPECT_EQ(bar.entry_at(QPoint(599, 5)), 0);

  for (BannerPicture p : {BannerPicture::Start, BannerPicture::Single, BannerPicture::List,
                          BannerPicture::Shop, BannerPicture::Settings, BannerPicture::Help}) {
    EXPECT_EQ(banner_picture(p).size(), QSize(kBannerWidth, kBannerHeight));
  }
  EXPECT_EQ(splash_picture().size(), QSize(460, 280));
}

}  // namespace
}  // namespace kestrova::ui
