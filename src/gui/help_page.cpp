#include "gui/help_page.h"

#include <QVBoxLayout>

#include "gui/bundled_pages.h"
#include "gui/page_browser.h"

namespace kestrova::gui {

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  browser = new PageBrowser(this);
  browser->setHtml(bundled_help_html());
  layout->addWidget(browser);
}

}  // namespace kestrova::gui
