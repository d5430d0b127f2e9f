#pragma once
// The pages the program carries: the 开始 page's introduction and news, and the help page.
#include <QString>

namespace kestrova::gui {

QString introduction_html();
QString bundled_news_html();
QString bundled_help_html();

}  // namespace kestrova::gui
