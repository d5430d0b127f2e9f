#pragma once
// The 货源监控 tab's rows for a QTableView: the columns of window_logic's table, changed and gone
// rows coloured.
#include <QAbstractTableModel>
#include <vector>

#include "window_logic/monitor_rows.h"

namespace kestrova::gui {

class MonitorModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  void set_rows(std::vector<window_logic::MonitorRow> rows);
  const std::vector<window_logic::MonitorRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<window_logic::MonitorRow> rows_;
};

}  // namespace kestrova::gui
