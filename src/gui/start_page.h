#pragma once
// The 开始 page: introduction, the product news page and the customer-service picture.
#include <QWidget>

class QLabel;

namespace kestrova::gui {

class PageBrowser;

class StartPage : public QWidget {
  Q_OBJECT
 public:
  explicit StartPage(QWidget* parent = nullptr);
  QLabel* introduction;
  PageBrowser* news;
  QLabel* service_picture;  // 动画框1

 signals:
  void service_clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrova::gui
