/*
 * Presents a vector of MonitorRow values as a flat Qt table whose columns, headers and cell text
 * come from kMonitorColumns, where each column names a string member of MonitorRow. set_rows
 * replaces the whole vector under a model reset, so views drop their selection and re-read
 * everything. Cell text serves both display and tool tip, and a row's state picks its background
 * and text colours.
 */
#include "gui/monitor_model.h"

#include <QBrush>
#include <QColor>

namespace kestrova::gui {

using window_logic::kMonitorColumns;
using window_logic::MonitorState;

void MonitorModel::set_rows(std::vector<window_logic::MonitorRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int MonitorModel::rowCount(const QModelIndex& parent) const {
  // Only the invisible root has children; any valid parent gets 0, which keeps the model flat.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MonitorModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kMonitorColumns.size());
}

QVariant MonitorModel::data(const QModelIndex& index, int role) const {
  // Out-of-range indexes yield an empty QVariant rather than reading past rows_ or the column
  // table.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
      index.column() >= static_cast<int>(kMonitorColumns.size()))
    return {};
  const window_logic::MonitorRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(row.*kMonitorColumns[static_cast<size_t>(index.column())].field);
    case Qt::BackgroundRole:
      // Changed: a warm yellow to act on; gone: a grey that says it is over.
      if (row.state == MonitorState::Changed) return QBrush(QColor(255, 236, 179));
      if (row.state == MonitorState::Gone) return QBrush(QColor(224, 224, 224));
      return {};
    case Qt::ForegroundRole:
      if (row.state == MonitorState::Changed) return QBrush(QColor(160, 64, 0));
      if (row.state == MonitorState::Gone) return QBrush(QColor(110, 110, 110));
      return {};
    default:
      return {};
  }
}

QVariant MonitorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(kMonitorColumns.size()))
    return {};
  return QString::fromUtf8(kMonitorColumns[static_cast<size_t>(section)].header);
}

}  // namespace kestrova::gui
