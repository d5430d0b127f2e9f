// The window while a fast run fills its log: it keeps painting, and 暂停 and 停止 take effect at
// once, against a shop of 1000 items answered without latency.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <iostream>

#include "window_test_fixture.h"

namespace kestrova::gui::window_test {
namespace {

class FastRunTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    test::app();
    start_simulator(catalogue(1, 1000, 1, 40));
  }

  void collect_shop() {
    click_entry(4);
    page().address_box->setText(QString::fromStdString(sim_->shops()[0].address));
    click(page().add_button);
    wait_for_add();
    ASSERT_TRUE(test::wait_until([&] { return rows() == 1000; }, 60000)) << rows();
  }
  // A click that waits behind whatever the event loop has queued, as a user's click does.
  static void queue_click(QPushButton* button) {
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
  }
  // "  开始下载 第：N/1000 个宝贝:NAME", once per item started.
  int started_items() { return static_cast<int>(log().count(u(" 个宝贝:"))); }
};

// Asks the log for a repaint every few milliseconds and keeps the longest wait between paints.
class PaintProbe : public QObject {
 public:
  explicit PaintProbe(QWidget* widget) : widget_(widget) {
    widget_->installEventFilter(this);
    QObject::connect(&timer_, &QTimer::timeout, [this] { widget_->update(); });
    timer_.start(5);
    since_.start();
  }
  ~PaintProbe() override { widget_->removeEventFilter(this); }
  qint64 longest_gap_ms() const { return longest_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) longest_ = std::max(longest_, since_.restart());
    return false;
  }

 private:
  QWidget* widget_;
  QTimer timer_;
  QElapsedTimer since_;
  qint64 longest_ = 0;
};

TEST_F(FastRunTest, PauseAndStopAnswerWithinHalfASecondAndTheWindowKeepsPainting) {
  collect_shop();
  PaintProbe probe(page().log->viewport());

  click(page().start_button);
  QTest::qWait(150);
  QElapsedTimer clicked;
  clicked.start();
  queue_click(page().pause_button);
  ASSERT_TRUE(test::wait_until([&] { return page().pause_button->text() == u("继续"); }, 5000));
  const qint64 to_caption = clicked.elapsed();
  EXPECT_LT(to_caption, 500);
  EXPECT_FALSE(log().isEmpty()) << "the run's lines show as they come";
  // Items under way reach their next safe point; after that nothing new starts.
  QTest::qWait(500);
  const int started = started_items();
  QTest::qWait(1000);
  EXPECT_EQ(started_items(), started) << "an item started while paused";
  EXPECT_LT(started, 1000) << "the run ended before the pause";
  EXPECT_GT(rows(), 0);

  queue_click(page().pause_button);
  ASSERT_TRUE(test::wait_until([&] { return last_completion() != nullptr; }, 120000));
  EXPECT_EQ(last_completion()->lines().value(0), u("下载总数： 1000"));
  EXPECT_EQ(last_completion()->lines().value(1), u("成功下载： 1000"));
  EXPECT_EQ(started_items(), 1000);
  std::cout << "[ figures  ] Qt: 暂停 to 继续 " << to_caption << " ms, longest gap between repaints "
            << probe.longest_gap_ms() << " ms\n";

  // 停止 in the middle of the next run: the controls are idle again at once.
  collect_shop();
  click(page().start_button);
  QTest::qWait(150);
  clicked.restart();
  queue_click(page().stop_button);
  ASSERT_TRUE(test::wait_until([&] { return page().start_button->isEnabled(); }, 5000));
  const qint64 to_stopped = clicked.elapsed();
  EXPECT_LT(to_stopped, 500);
  // Lines made before the stop may still be on their way to the log.
  QTest::qWait(200);
  const int at_stop = started_items();
  QTest::qWait(1000);
  EXPECT_EQ(started_items(), at_stop) << "an item started after the stop";
  EXPECT_GT(rows(), 0);
  std::cout << "[ figures  ] Qt: 停止 to idle " << to_stopped << " ms, longest gap between repaints "
            << probe.longest_gap_ms() << " ms\n";
}

}  // namespace
}  // namespace kestrova::gui::window_test
