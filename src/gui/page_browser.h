#pragma once
// A read-only browser for the news and help pages: the page at a configured address, fetched off
// the UI thread, or the bundled page when there is no address or the fetch fails. Links go to the
// desktop's browser through `link_activated`.
#include <QTextBrowser>
#include <QUrl>
#include <string>
#include <thread>

#include "net/page_fetcher.h"

namespace kestrova::gui {

class PageBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit PageBrowser(QWidget* parent = nullptr);
  ~PageBrowser() override;

  // Shows `fallback_html` at once and replaces it with the page at `address` once `fetcher` (its
  // time-out and page limit) brings it.
  void show_page(const std::string& address, const QString& fallback_html, const PageFetcher& fetcher);
  QUrl base_address() const { return base_; }
  bool loaded_from_address() const { return loaded_; }

 signals:
  void link_activated(const QUrl& url);
  void page_loaded(bool from_address);

 private:
  void finish_load(const QString& html, bool ok);
  std::thread fetcher_;
  QUrl base_;
  bool loaded_ = false;
};

// Page bytes as text: UTF-8 when they are valid UTF-8, else GBK.
QString page_bytes_to_html(const std::string& bytes);

}  // namespace kestrova::gui
