#pragma once
// The pages the program carries: the 开始 page's introduction and news, and the help page.
#include <string>

namespace kestrova::window_logic {

std::string introduction_html();
std::string bundled_news_html();
std::string bundled_help_html();

}  // namespace kestrova::window_logic
