#include "window_logic/window_layout.h"

#include <algorithm>

#include "window_logic/list_columns.h"
#include "window_logic/monitor_rows.h"

namespace kestrova::window_logic {

Size fitted_window_size(Size wanted, Size minimum, Size available, Size frame) {
  const int width = std::min(wanted.width, available.width - frame.width);
  const int height = std::min(wanted.height, available.height - frame.height);
  return {std::max(width, minimum.width), std::max(height, minimum.height)};
}

Point completion_place(Size window, Rect screen, int slot) {
  const int step = window.height + 10;
  const int places = std::max(1, (screen.height - 30 + 10) / step);
  const int up = (std::max(0, slot) % places) * step;
  return {screen.x + screen.width - window.width - 10, screen.y + screen.height - window.height - 30 - up};
}

namespace {

// A column with a sample text is as wide as it and its padding; the others share what is left.
template <typename Columns>
std::vector<int> column_widths(const Columns& columns, int width,
                               const std::function<int(const char*)>& text_width) {
  std::vector<int> widths;
  int fixed = 0;
  int shared = 0;
  for (const auto& c : columns) {
    widths.push_back(c.sample ? text_width(c.sample) + c.padding : 0);
    fixed += widths.back();
    if (!c.sample) ++shared;
  }
  // The first sharing columns get the smaller parts, the last one what division leaves over.
  int free = std::max(0, width - fixed);
  for (size_t i = 0; i < widths.size(); ++i) {
    if (columns[i].sample) continue;
    const int part = shared > 1 ? free / shared : free;
    widths[i] = std::max(kMinColumnWidth, part);
    free -= part;
    --shared;
  }
  return widths;
}

}  // namespace

std::vector<int> list_column_widths(int width, const std::function<int(const char*)>& text_width) {
  return column_widths(kListColumns, width, text_width);
}

std::vector<int> monitor_column_widths(int width, const std::function<int(const char*)>& text_width) {
  return column_widths(kMonitorColumns, width, text_width);
}

}  // namespace kestrova::window_logic
