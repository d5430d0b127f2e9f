/*
 * Builds the collection page top to bottom: an address row, the item list beside a fixed-width
 * button panel, the save-path and run row, and a tab widget, followed by the list's context menu.
 * Every button comes from command_button, so it carries its command and the page connects nothing
 * itself. The tabs are made in the order of text::kCollectTabs, so log, monitor, monitor_view and
 * monitor_model keep their null defaults unless that table holds a tab of their kind. append_log
 * writes into log, and menu_entry searches list_menu, which the constructor builds last.
 */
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
#include "gui/command_widgets.h"
#include "gui/monitor_model.h"
#include "window_logic/page_texts.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_layout.h"

namespace kestrova::gui {
namespace {

using window_logic::Command;
namespace text = window_logic::text;

}  // namespace

CollectPage::CollectPage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(5);

  auto* address_row = new QHBoxLayout;
  address_caption = new QLabel(from_table(text::kFirstAddressCaption), this);
  address_caption->setObjectName(QString::fromUtf8("透明标签1"));
  // The minimum width is measured from the address caption of navigation entry 1, not from the
  // text shown now, plus 4 px of slack; a caption 60 px wide gives at least 64 px.
  address_caption->setMinimumWidth(address_caption->fontMetrics().horizontalAdvance(
                                       from_table(window_logic::navigation_entries()[1].address_caption)) +
                                   4);
  address_box = new AddressBox(this);
  address_box->setObjectName(QString::fromUtf8("编辑框1"));
  add_button = command_button(Command::AddToList, "添加到列表", this);
  address_row->addWidget(address_caption);
  // Stretch 1 gives the address box all the row's spare width; the caption and button keep their
  // natural sizes.
  address_row->addWidget(address_box, 1);
  address_row->addWidget(add_button);
  layout->addLayout(address_row);

  auto* list_row = new QHBoxLayout;
  list_view = new QTableView(this);
  list_view->setObjectName(QString::fromUtf8("超级列表框1"));
  // Whole rows are selected, several at once with Shift or Ctrl, and cells cannot be edited in
  // place.
  list_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With CustomContextMenu the view shows no menu of its own; a right click only emits
  // customContextMenuRequested.
  list_view->setContextMenuPolicy(Qt::CustomContextMenu);
  list_view->setWordWrap(false);
  // Fixed 20 px rows that the user cannot drag to another height.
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
  count_caption = new QLabel(from_table(text::kCountCaption), panel);
  count_caption->setObjectName(QString::fromUtf8("透明标签2"));
  // The count starts at "0" and is shown in bold beside its caption.
  count_label = new QLabel("0", panel);
  count_label->setObjectName(QString::fromUtf8("透明标签4"));
  QFont bold = count_label->font();
  bold.setBold(true);
  count_label->setFont(bold);
  count_row->addWidget(count_caption);
  count_row->addWidget(count_label, 1);
  panel_layout->addLayout(count_row);
  delete_button = command_button(Command::DeleteSelected, "按钮6", panel);
  clear_button = command_button(Command::ClearList, "按钮7", panel);
  import_button = command_button(Command::ImportList, "添加到列表1", panel);
  export_button = command_button(Command::ExportList, "按钮8", panel);
  // The four buttons stack under the count row in this order; the stretch after them keeps them at
  // the top of the panel.
  for (QPushButton* b : {delete_button, clear_button, import_button, export_button})
    panel_layout->addWidget(b);
  panel_layout->addStretch(1);
  // A fixed 96 px panel leaves all remaining width to the list.
  panel->setFixedWidth(96);
  list_row->addWidget(panel);
  // Stretch 5 here against 4 for the tabs below: the list row takes 5/9 of the extra height and
  // the tabs 4/9.
  layout->addLayout(list_row, 5);

  auto* run_row = new QHBoxLayout;
  save_caption = new QLabel(from_table(text::kSaveCaption), this);
  save_path_box = new QLineEdit(this);
  save_path_box->setObjectName(QString::fromUtf8("编辑框3"));
  change_button = command_button(Command::ChangeSavePath, "添加到列表2", this);
  start_button = command_button(Command::StartGeneration, "开始", this);
  pause_button = command_button(Command::PauseOrContinue, "暂停按钮", this);
  stop_button = command_button(Command::StopGeneration, "停止按钮", this);
  // Only the start button is bold, which sets it apart from pause and stop.
  QFont strong = start_button->font();
  strong.setBold(true);
  start_button->setFont(strong);
  run_row->addWidget(save_caption);
  run_row->addWidget(save_path_box, 1);
  run_row->addWidget(change_button);
  // A 10 px gap separates the path controls from the run buttons.
  run_row->addSpacing(10);
  run_row->addWidget(start_button);
  run_row->addWidget(pause_button);
  run_row->addWidget(stop_button);
  layout->addLayout(run_row);

  log_tabs = new QTabWidget(this);
  for (const text::CollectTabText& tab : text::kCollectTabs) {
    switch (tab.tab) {
      case text::CollectTab::Log:
        log = new QPlainTextEdit(log_tabs);
        log->setObjectName(QString::fromUtf8("编辑框2"));
        log->setReadOnly(true);
        // Read-only yet selectable by mouse and keyboard, so the log text can still be copied.
        log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        log_tabs->addTab(log, from_table(tab.caption));
        break;
      case text::CollectTab::Monitor:
        add_monitor_tab(from_table(tab.caption));
        break;
    }
  }
  layout->addWidget(log_tabs, 4);

  // list_menu is filled from window_logic::list_menu(); a Command::None entry there becomes a
  // separator.
  list_menu = new QMenu(from_table(text::kListMenuTitle), this);
  add_command_entries(list_menu, window_logic::list_menu());
}

// Builds the monitor tab: one button for each command in kMonitorCommands, then a grey note taking
// the row's spare width, then a read-only table over a MonitorModel.
void CollectPage::add_monitor_tab(const QString& caption) {
  monitor = new QWidget(log_tabs);
  monitor->setObjectName(QString::fromUtf8("货源监控"));
  auto* layout = new QVBoxLayout(monitor);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  auto* buttons = new QHBoxLayout;
  for (const Command command : text::kMonitorCommands)
    buttons->addWidget(command_button(command, window_logic::command_caption(command), monitor));
  auto* note = new QLabel(from_table(text::kMonitorNote), monitor);
  note->setStyleSheet("color: #707070;");
  buttons->addSpacing(8);
  buttons->addWidget(note, 1);
  layout->addLayout(buttons);
  // The model is parented to the tab's widget, so it is deleted along with the tab.
  monitor_model = new MonitorModel(monitor);
  monitor_view = new QTableView(monitor);
  monitor_view->setObjectName(QString::fromUtf8("货源列表"));
  monitor_view->setModel(monitor_model);
  monitor_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  monitor_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  monitor_view->setWordWrap(false);
  monitor_view->setShowGrid(false);
  monitor_view->verticalHeader()->setDefaultSectionSize(20);
  monitor_view->verticalHeader()->hide();
  monitor_view->horizontalHeader()->setHighlightSections(false);
  QHeaderView* header = monitor_view->horizontalHeader();
  header->setMinimumSectionSize(window_logic::kMinColumnWidth);
  const QFontMetrics metrics = monitor_view->fontMetrics();
  // kMonitorColumns is indexed by size_t while Qt columns are int, so the index is cast both ways.
  for (int i = 0; i < static_cast<int>(window_logic::kMonitorColumns.size()); ++i) {
    const window_logic::MonitorColumn& c = window_logic::kMonitorColumns[static_cast<size_t>(i)];
    // A column with a sample text can be resized by the user and starts as wide as that sample
    // plus its padding; a sample 80 px wide with padding 12 gives 92 px. A column with a null
    // sample stretches to share the leftover width.
    header->setSectionResizeMode(i, c.sample ? QHeaderView::Interactive : QHeaderView::Stretch);
    if (c.sample)
      monitor_view->setColumnWidth(i, metrics.horizontalAdvance(from_table(c.sample)) + c.padding);
  }
  layout->addWidget(monitor_view, 1);
  log_tabs->addTab(monitor, caption);
}

// A linear search of the menu's actions; separators carry no command, so command_of gives nullopt
// for them and they never match.
QAction* CollectPage::menu_entry(window_logic::Command command) const {
  for (QAction* a : list_menu->actions())
    if (command_of(a) == command) return a;
  return nullptr;
}

// Works on a copy of the cursor moved to End, so text lands after everything already there even
// when the user has clicked or selected elsewhere in the log.
void CollectPage::append_log(const QString& text) {
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QTextCursor cursor = log->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(plain);
  // The cursor is a copy; setting it back moves the visible caret to the end before the view
  // scrolls to it.
  log->setTextCursor(cursor);
  log->ensureCursorVisible();
}

}  // namespace kestrova::gui
