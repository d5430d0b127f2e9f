#pragma once
// The 帮助 page: the help page in a browser.
#include <QWidget>

namespace kestrova::gui {

class PageBrowser;

class HelpPage : public QWidget {
  Q_OBJECT
 public:
  explicit HelpPage(QWidget* parent = nullptr);
  PageBrowser* browser;
};

}  // namespace kestrova::gui
