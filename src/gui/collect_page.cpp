#include "gui/collect_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QVBoxLayout>

#include "gui/address_box.h"

namespace kestrova::gui {
namespace {

QPushButton* make_button(const char* caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  return b;
}

}  // namespace

CollectPage::CollectPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(5);

  auto* address_row = new QHBoxLayout;
  address_caption = new QLabel(QString::fromUtf8("商品地址："), this);
  address_caption->setObjectName(QString::fromUtf8("透明标签1"));
  address_caption->setMinimumWidth(
      address_caption->fontMetrics().horizontalAdvance(QString::fromUtf8("宝贝地址：")) + 4);
  address_box = new AddressBox(this);
  address_box->setObjectName(QString::fromUtf8("编辑框1"));
  add_button = make_button("添加到列表", "添加到列表", this);
  address_row->addWidget(address_caption);
  address_row->addWidget(address_box, 1);
  address_row->addWidget(add_button);
  layout->addLayout(address_row);

  auto* list_row = new QHBoxLayout;
  list_view = new QTableView(this);
  list_view->setObjectName(QString::fromUtf8("超级列表框1"));
  list_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_view->setContextMenuPolicy(Qt::CustomContextMenu);
  list_view->setWordWrap(false);
  list_view->verticalHeader()->setDefaultSectionSize(20);
  list_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_view->verticalHeader()->hide();  // a report list: rows are not numbered
  list_view->setShowGrid(false);
  list_view->setAlternatingRowColors(true);
  list_view->horizontalHeader()->setHighlightSections(false);
  list_row->addWidget(list_view, 1);

  auto* panel = new QFrame(this);
  panel->setObjectName(QString::fromUtf8("图片框1"));
  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->setContentsMargins(4, 0, 0, 0);
  panel_layout->setSpacing(6);
  auto* count_row = new QHBoxLayout;
  count_caption = new QLabel(QString::fromUtf8("宝贝数："), panel);
  count_caption->setObjectName(QString::fromUtf8("透明标签2"));
  count_label = new QLabel("0", panel);
  count_label->setObjectName(QString::fromUtf8("透明标签4"));
  QFont bold = count_label->font();
  bold.setBold(true);
  count_label->setFont(bold);
  count_row->addWidget(count_caption);
  count_row->addWidget(count_label, 1);
  panel_layout->addLayout(count_row);
  delete_button = make_button("删除", "按钮6", panel);
  clear_button = make_button("清空", "按钮7", panel);
  import_button = make_button("导入列表", "添加到列表1", panel);
  export_button = make_button("导出列表", "按钮8", panel);
  for (QPushButton* b : {delete_button, clear_button, import_button, export_button})
    panel_layout->addWidget(b);
  panel_layout->addStretch(1);
  panel->setFixedWidth(96);
  list_row->addWidget(panel);
  layout->addLayout(list_row, 5);

  auto* run_row = new QHBoxLayout;
  save_caption = new QLabel(QString::fromUtf8("保存路径："), this);
  save_path_box = new QLineEdit(this);
  save_path_box->setObjectName(QString::fromUtf8("编辑框3"));
  change_button = make_button("更改", "添加到列表2", this);
  start_button = make_button("生成数据包", "开始", this);
  pause_button = make_button("暂停", "暂停按钮", this);
  stop_button = make_button("停止", "停止按钮", this);
  QFont strong = start_button->font();
  strong.setBold(true);
  start_button->setFont(strong);
  run_row->addWidget(save_caption);
  run_row->addWidget(save_path_box, 1);
  run_row->addWidget(change_button);
  run_row->addSpacing(10);
  run_row->addWidget(start_button);
  run_row->addWidget(pause_button);
  run_row->addWidget(stop_button);
  layout->addLayout(run_row);

  log_tabs = new QTabWidget(this);
  log = new QPlainTextEdit(log_tabs);
  log->setObjectName(QString::fromUtf8("编辑框2"));
  log->setReadOnly(true);
  log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  log_tabs->addTab(log, QString::fromUtf8("操作记录"));
  layout->addWidget(log_tabs, 4);

  list_menu = new QMenu(QString::fromUtf8("列表菜单"), this);
  menu_export = list_menu->addAction(QString::fromUtf8("导出宝贝列表"));
  menu_open_browser = list_menu->addAction(QString::fromUtf8("用IE打开宝贝链接"));
  menu_open_excel = list_menu->addAction(QString::fromUtf8("用EXCEL打开宝贝列表"));
  list_menu->addSeparator();
  menu_copy_address = list_menu->addAction(QString::fromUtf8("复制宝贝地址"));
  menu_copy_name = list_menu->addAction(QString::fromUtf8("复制宝贝名称"));
  menu_delete = list_menu->addAction(QString::fromUtf8("删除选中宝贝"));
  list_menu->addSeparator();
}

void CollectPage::append_log(const QString& text) {
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QTextCursor cursor = log->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(plain);
  log->setTextCursor(cursor);
  log->ensureCursorVisible();
}

}  // namespace kestrova::gui
