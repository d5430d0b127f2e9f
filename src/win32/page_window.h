#pragma once
// A page of the main window: a plain container that hands its controls' commands and notices to
// the main window and paints its labels on the skin's background.
#include <windows.h>

namespace kestrova::win32 {

// A page as a child of `parent`, hidden until shown.
HWND make_page(HWND parent, int id);

// A label drawn in the hint colour.
void mark_as_hint(HWND label);

// A group box that is drawn but takes no part in the tab order or in painting the page.
HWND make_group(HWND parent, const char* caption);

}  // namespace kestrova::win32
