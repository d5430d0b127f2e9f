/*
 * Checks that the exit confirmation dialog shows its fixed captions and is modal, and that
 * clicking either button closes it with the matching accepted or rejected result.
 */
#include "gui/exit_confirmation.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "gui_test_support.h"

namespace kestrova::gui {
namespace {

TEST(ExitConfirmation, CaptionsAndAnswers) {
  // The shared application object must exist before any widget is built.
  test::app();
  for (bool ok : {true, false}) {
    ExitConfirmation window;
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("退出程序？"));
    EXPECT_EQ(window.text(), QString::fromUtf8("你是否确定退出程序！"));
    EXPECT_EQ(window.ok_button()->text(), QString::fromUtf8("确 定"));
    EXPECT_EQ(window.cancel_button()->text(), QString::fromUtf8("取 消"));
    EXPECT_TRUE(window.isModal());
    window.show();
    QTest::mouseClick(ok ? window.ok_button() : window.cancel_button(), Qt::LeftButton);
    EXPECT_EQ(window.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
  }
}

}  // namespace
}  // namespace kestrova::gui
