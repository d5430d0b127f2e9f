/*
 * Builds the help page: a PageBrowser filling the widget inside 8-pixel margins, loaded once, at
 * construction, with the bundled help HTML.
 */
#include "gui/help_page.h"

#include <QVBoxLayout>

#include "gui/page_browser.h"
#include "window_logic/bundled_pages.h"

namespace kestrova::gui {

HelpPage::HelpPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  browser = new PageBrowser(this);
  browser->setHtml(QString::fromStdString(window_logic::bundled_help_html()));
  layout->addWidget(browser);
}

}  // namespace kestrova::gui
