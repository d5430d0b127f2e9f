/*
 * Shows a fallback page at once, then fetches the real page on a worker thread and swaps it in on
 * the widget's thread when the body comes back non-empty. Only one fetch thread exists at a time:
 * a new show_page and the destructor both join the previous one, so either may wait for a slow
 * fetch.
 */
#include "gui/page_browser.h"

#include <QPointer>

#include "text/codepage.h"
#include "text/utf8.h"

namespace kestrova::gui {

QString page_bytes_to_html(const std::string& bytes) {
  if (is_valid_utf8(bytes)) return QString::fromUtf8(bytes);
  // Bytes that are not valid UTF-8 go through page_text_from_bytes, and its result is read as
  // UTF-8.
  return QString::fromUtf8(page_text_from_bytes(bytes));
}

PageBrowser::PageBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    emit link_activated(base_.isValid() && !base_.isEmpty() ? base_.resolved(url) : url);
  });
}

PageBrowser::~PageBrowser() {
  if (fetcher_.joinable()) fetcher_.join();
}

void PageBrowser::show_page(const std::string& address, const QString& fallback_html,
                            const PageFetcher& fetcher) {
  setHtml(fallback_html);
  loaded_ = false;
  base_ = QUrl();
  if (address.empty()) {
    // With no address there is nothing to fetch, so failure is reported at once and the fallback
    // stays.
    emit page_loaded(false);
    return;
  }
  if (fetcher_.joinable()) fetcher_.join();
  base_ = QUrl(QString::fromStdString(address));
  QPointer<PageBrowser> self(this);
  fetcher_ = std::thread([self, address, fetcher] {
    const std::string body = fetcher.fetch(address);
    const QString html = page_bytes_to_html(body);
    // The widget joins this thread before it goes, so `self` is alive while the call is queued.
    QMetaObject::invokeMethod(
        self.data(),
        [self, html, ok = !body.empty()] {
          if (self) self->finish_load(html, ok);
        },
        Qt::QueuedConnection);
  });
}

void PageBrowser::finish_load(const QString& html, bool ok) {
  if (ok) {
    setHtml(html);
    loaded_ = true;
  }
  emit page_loaded(ok);
}

}  // namespace kestrova::gui
