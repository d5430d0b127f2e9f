/*
 * Lays out the start page in two columns stretched 5:4. The left column holds the introduction
 * group, filled with bundled rich-text HTML, and a clickable picture below it. The right column
 * holds the news group, a PageBrowser loaded with bundled HTML. Clicks on the picture reach the
 * page through an event filter, which re-emits them as service_clicked.
 */
#include "gui/start_page.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "gui/page_browser.h"
#include "window_logic/bundled_pages.h"
#include "window_logic/page_texts.h"

namespace kestrova::gui {

StartPage::StartPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);

  auto* left = new QVBoxLayout;
  auto* intro_group = new QGroupBox(QString::fromUtf8(window_logic::text::kIntroductionGroup), this);
  auto* intro_layout = new QVBoxLayout(intro_group);
  introduction = new QLabel(QString::fromStdString(window_logic::introduction_html()), intro_group);
  introduction->setWordWrap(true);
  introduction->setTextFormat(Qt::RichText);
  introduction->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  intro_layout->addWidget(introduction, 1);
  left->addWidget(intro_group, 1);
  service_picture = new QLabel(this);
  service_picture->setObjectName(QString::fromUtf8("动画框1"));
  service_picture->setCursor(Qt::PointingHandCursor);
  service_picture->setToolTip(QString::fromUtf8(window_logic::text::kServiceTitle));
  service_picture->setAlignment(Qt::AlignCenter);
  // A QLabel has no click signal, so the page watches the picture's mouse events itself.
  service_picture->installEventFilter(this);
  left->addWidget(service_picture);
  layout->addLayout(left, 5);

  auto* news_group = new QGroupBox(QString::fromUtf8(window_logic::text::kNewsGroup), this);
  auto* news_layout = new QVBoxLayout(news_group);
  news = new PageBrowser(news_group);
  news->setHtml(QString::fromStdString(window_logic::bundled_news_html()));
  news_layout->addWidget(news);
  layout->addWidget(news_group, 4);
}

bool StartPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == service_picture && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Only a left-button release still inside the picture counts, so dragging off before releasing
    // cancels the click; returning true consumes the event.
    if (mouse->button() == Qt::LeftButton && service_picture->rect().contains(mouse->position().toPoint())) {
      emit service_clicked();
      return true;
    }
  }
  // Every other event, and every other watched object, passes on unchanged.
  return QWidget::eventFilter(watched, event);
}

}  // namespace kestrova::gui
