#include "win32/help_page.h"

#include <algorithm>

#include "text/html_text.h"
#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"

namespace kestrova::win32 {

HelpPage::HelpPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kHelpPage);
  text = make_child(page, L"Edit", "", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                    ids::kHelpText, WS_EX_CLIENTEDGE);
}

void HelpPage::apply_fonts() { set_font_on_tree(page, fonts_.normal); }

void HelpPage::layout(const RECT& area) {
  const int m = scale(8, fonts_.dpi);
  SetWindowPos(text, nullptr, m, m, area.right - area.left - 2 * m, area.bottom - area.top - 2 * m,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void HelpPage::show(const std::string& html) { set_window_text(text, html_to_text(html)); }

}  // namespace kestrova::win32
