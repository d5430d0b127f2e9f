#pragma once
// A page of the main window: a plain container that hands its controls' commands and notices to
// the main window and paints its labels on the skin's background.
#include <windows.h>

#include <string>
#include <vector>

namespace kestrova::win32 {

// A page as a child of `parent`, hidden until shown.
HWND make_page(HWND parent, int id);

// A label drawn in the hint colour.
void mark_as_hint(HWND label);

// A group box that is drawn but takes no part in the tab order or in painting the page.
HWND make_group(HWND parent, const char* caption);

// A read-only rich-text pane for the pages' HTML (the introduction, the news, the help): bold runs
// drawn bold and links drawn as links, whose clicks come to the main window as EN_LINK notices.
class TextPane {
 public:
  void create(HWND parent, int id);
  HWND handle = nullptr;
  void show(const std::string& html);
  // Draws the text again after a WM_SETFONT, which sets the whole text in the plain face.
  void reformat() { show(std::string(html_)); }
  // The address of the link at a character position, "" where there is none.
  std::string link_at(LONG position) const;

 private:
  struct Link {
    LONG start = 0;
    LONG end = 0;
    std::string address;
  };
  std::vector<Link> links_;
  std::string html_;
};

// The address a click on a pane's link goes to ("" for anything else): EN_LINK on a button's release.
std::string clicked_link(const NMHDR& header, const TextPane& pane);

}  // namespace kestrova::win32
