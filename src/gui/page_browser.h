#pragma once
// A read-only browser for the news and help pages. Links go to the desktop's browser through
// `link_activated`, resolved against the address the page came from.
#include <QTextBrowser>
#include <QUrl>

namespace kestrova::gui {

class PageBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit PageBrowser(QWidget* parent = nullptr);

  // `address` is where the page came from; empty for a page the program carries.
  void show_html(const QString& html, const QUrl& address);
  QUrl base_address() const { return base_; }
  bool loaded_from_address() const { return !base_.isEmpty(); }

 signals:
  void link_activated(const QUrl& url);

 private:
  QUrl base_;
};

}  // namespace kestrova::gui
