#pragma once
// The window's geometry as every toolkit lays it out, in design pixels (96 DPI; a window scales
// them to its screen): the Main window's and the pages' sizes, where a Completion window stands
// and how wide the Item list's columns are.
#include <functional>
#include <vector>

namespace kestrova::window_logic {

struct Size {
  int width;
  int height;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x;
  int y;
  int width;
  int height;
};

struct Point {
  int x;
  int y;
  bool operator==(const Point&) const = default;
};

struct MainWindowLayout {
  Size window{780, 625};  // the designed size, frame included
  int page_height = 466;  // the pages' height at that size
  // The smallest pages still show the list and the log; with them the window fits the work area of
  // a 1366x768 screen at 125 % (1093x614 logical, less a panel and the title bar).
  int min_page_height = 381;
  // Only the pages change height: the smallest window is the designed one less what the pages give.
  Size minimum() const { return {window.width, window.height - (page_height - min_page_height)}; }
};
inline constexpr MainWindowLayout kMainWindowLayout;

// The window's size on a screen whose work area is `available`: `wanted`, made smaller to leave
// `frame` (the window manager's title bar and borders, when the size does not count them) inside
// the work area, never below `minimum`.
Size fitted_window_size(Size wanted, Size minimum, Size available, Size frame = {0, 0});

// The top left corner of a Completion window of `window` size (frame included) in slot `slot` on
// a screen `screen`: 10 pixels from the right edge and 30 from the bottom for slot 0, each next slot
// a window's height and a 10 pixel gap higher, starting again at the bottom past the top.
Point completion_place(Size window, Rect screen, int slot);

// The Item list's column widths for a list `width` wide: a column with a sample text is as wide as
// that text (measured by `text_width`) and its padding, the others share what is left, never below
// the smallest width.
inline constexpr int kMinColumnWidth = 40;
std::vector<int> list_column_widths(int width, const std::function<int(const char*)>& text_width);
// The same rule for the 货源监控 tab's columns (monitor_rows.h).
std::vector<int> monitor_column_widths(int width, const std::function<int(const char*)>& text_width);

}  // namespace kestrova::window_logic
