#pragma once
// The 采集 page: address box, the Item list with its buttons, Save path, run buttons and the
// Operation log. Pure layout: the buttons and menu entries carry their commands, the window
// connects them.
#include <QWidget>

#include "window_logic/window_commands.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;

namespace kestrova::gui {

class AddressBox;
class MonitorModel;

class CollectPage : public QWidget {
  Q_OBJECT
 public:
  explicit CollectPage(QWidget* parent = nullptr);

  QLabel* address_caption;     // 透明标签1
  AddressBox* address_box;     // 编辑框1
  QPushButton* add_button;     // 添加到列表
  QTableView* list_view;       // 超级列表框1
  QLabel* count_caption;       // 透明标签2 "宝贝数："
  QLabel* count_label;         // 透明标签4
  QPushButton* delete_button;  // 按钮6
  QPushButton* clear_button;   // 按钮7
  QPushButton* import_button;  // 添加到列表1
  QPushButton* export_button;  // 按钮8
  QLabel* save_caption;
  QLineEdit* save_path_box;    // 编辑框3
  QPushButton* change_button;  // 添加到列表2
  QPushButton* start_button;   // 开始 "生成数据包"
  QPushButton* pause_button;   // 暂停按钮
  QPushButton* stop_button;    // 停止按钮
  QTabWidget* log_tabs;
  QPlainTextEdit* log = nullptr;  // 编辑框2
  QWidget* monitor = nullptr;     // the 货源监控 tab
  QTableView* monitor_view = nullptr;
  MonitorModel* monitor_model = nullptr;
  QMenu* list_menu;  // 列表菜单

  // The list menu's entry that gives `command`; nullptr when it has none.
  QAction* menu_entry(window_logic::Command command) const;

  // Appends at the end with the caret there and scrolled into view; "\r\n" becomes one line break.
  void append_log(const QString& text);

 private:
  void add_monitor_tab(const QString& caption);
};

}  // namespace kestrova::gui
