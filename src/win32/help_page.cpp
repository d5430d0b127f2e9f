/*
 * Builds the 帮助 page as a child of the main window holding a single text pane. The pane is kept
 * inset by a margin of 8 pixels scaled to the current DPI, and HTML passed to show goes straight
 * to it. For example, at 144 DPI the margin is 12.
 */
#include "win32/help_page.h"

#include <algorithm>

#include "win32/control_ids.h"
#include "win32/page_window.h"
#include "win32/wide.h"

namespace kestrova::win32 {

HelpPage::HelpPage(HWND parent, const Fonts& fonts) : fonts_(fonts) {
  page = make_page(parent, ids::kHelpPage);
  text.create(page, ids::kHelpText);
}

void HelpPage::apply_fonts() {
  set_font_on_tree(page, fonts_.normal);
  text.reformat();
}

void HelpPage::layout(const RECT& area) {
  const int m = scale(8, fonts_.dpi);
  SetWindowPos(text.handle, nullptr, m, m, area.right - area.left - 2 * m, area.bottom - area.top - 2 * m,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void HelpPage::show(const std::string& html) { text.show(html); }

}  // namespace kestrova::win32
