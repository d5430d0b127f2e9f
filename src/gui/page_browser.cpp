#include "gui/page_browser.h"

namespace kestrova::gui {

PageBrowser::PageBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    emit link_activated(base_.isValid() && !base_.isEmpty() ? base_.resolved(url) : url);
  });
}

void PageBrowser::show_html(const QString& html, const QUrl& address) {
  base_ = address;
  setHtml(html);
}

}  // namespace kestrova::gui
