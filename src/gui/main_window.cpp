/*
 * Implements the WindowView that the controller drives: it builds the widgets, turns key bindings,
 * buttons and actions that carry a command into controller calls, and answers each view call by
 * setting or reading widget state. Selection is mirrored both ways between the table view and the
 * ItemList, and applying_selection_ stops each direction from echoing the other. The start-up
 * helpers keep the UI painting during blocking work by running a local event loop. The
 * constructor's order matters: layout, then model, then controller, then connections, because the
 * connections capture the controller's raw pointer.
 */
#include "gui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "gui/address_box.h"
#include "gui/collect_page.h"
#include "gui/command_widgets.h"
#include "gui/completion_window.h"
#include "gui/config_page.h"
#include "gui/dialogs.h"
#include "gui/help_page.h"
#include "gui/item_list_model.h"
#include "gui/monitor_model.h"
#include "gui/page_browser.h"
#include "gui/painted/banner.h"
#include "gui/painted/navigation_bar.h"
#include "gui/painted/pictures.h"
#include "gui/qt_shell.h"
#include "gui/qt_text.h"
#include "gui/rules_page.h"
#include "gui/setup_dialog.h"
#include "gui/splash_window.h"
#include "gui/start_page.h"
#include "gui/startup.h"
#include "window_logic/list_columns.h"
#include "window_logic/page_texts.h"
#include "window_logic/window_layout.h"

namespace kestrova::gui {
namespace {

using window_logic::Banner;
using window_logic::Command;
using window_logic::WindowController;
namespace text = window_logic::text;

constexpr window_logic::MainWindowLayout kLayout = window_logic::kMainWindowLayout;

// Alt is the only modifier handled. A digit is an offset from Key_0, so digit 3 becomes Key_3. An
// unknown key gives an empty sequence.
QKeySequence key_sequence(const window_logic::KeyBinding& key) {
  const Qt::KeyboardModifiers modifiers = key.alt ? Qt::AltModifier : Qt::NoModifier;
  switch (key.key) {
    case window_logic::Key::Digit:
      return QKeySequence(modifiers | Qt::Key(Qt::Key_0 + key.digit));
    case window_logic::Key::Delete:
      return QKeySequence(modifiers | Qt::Key_Delete);
    case window_logic::Key::Enter:
      return QKeySequence(modifiers | Qt::Key_Return);
  }
  return {};
}

// The pages change only through the Navigation bar: the tab widget's own page keys are eaten.
class PageKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
      return QObject::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys without Ctrl pass through untouched.
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        // For Ctrl+Tab, Ctrl+Backtab, Ctrl+PageUp and Ctrl+PageDown only the KeyPress is eaten;
        // the ShortcutOverride is let through, so the tab widget never sees the key.
        return event->type() == QEvent::KeyPress;
      default:
        return false;
    }
  }
};

}  // namespace

MainWindow::MainWindow(window_logic::AppContext& context, QtShell& shell, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), context_(context), shell_(shell), dialogs_(dialogs), desktop_(dialogs) {
  setWindowTitle(q(text::window_caption()));
  setWindowIcon(ui::application_icon());
  // Must come first: the model and the column fitting below use the collect page's list view.
  build_layout();
  model_ = new ItemListModel(context_.items, this);
  collect_->list_view->setModel(model_);
  // Runs after setModel, so the header already has a section for every column.
  fit_list_columns();
  // The base is private, so the controller can reach the view methods only through this reference.
  window_logic::WindowView& view = *this;
  controller_ = std::make_unique<WindowController>(context_, shell_, view, desktop_);
  // Needs controller_ already set, because the connections capture its raw pointer.
  connect_commands();
}

// The controller goes first, while every member and widget it may call back through the view still
// exists.
MainWindow::~MainWindow() { controller_.reset(); }

// The completion windows' destroyed signals would otherwise call completion_closed on a controller
// that is being torn down. Detaching the model stops list callbacks from reaching this window.
void MainWindow::controller_closing() {
  // Completion windows still open go with the window, after the controller.
  for (CompletionWindow* w : findChildren<CompletionWindow*>()) disconnect(w, nullptr, this, nullptr);
  model_->detach();
  setup_.reset();
}

bool MainWindow::start_up(const window_logic::StartupOptions& options,
                          std::function<void(SplashWindow&)> on_splash_step) {
  // Stored before start-up begins, because show_splash, called during controller_->start_up,
  // invokes it.
  on_splash_step_ = std::move(on_splash_step);
  return controller_->start_up(options);
}

void MainWindow::fit_list_columns() {
  // The header shares the width among the columns without a sample text as the window resizes.
  QHeaderView* header = collect_->list_view->horizontalHeader();
  const QFontMetrics metrics = collect_->list_view->fontMetrics();
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(window_logic::kMinColumnWidth);
  for (int i = 0; i < static_cast<int>(window_logic::kListColumns.size()); ++i) {
    const window_logic::ListColumn& c = window_logic::kListColumns[static_cast<size_t>(i)];
    // A column with a sample text gets a fixed, user-resizable width (the sample's width plus its
    // padding); the other columns stretch to share what is left.
    header->setSectionResizeMode(i, c.sample ? QHeaderView::Interactive : QHeaderView::Stretch);
    if (c.sample) collect_->list_view->setColumnWidth(i, metrics.horizontalAdvance(u(c.sample)) + c.padding);
  }
}

void MainWindow::build_layout() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  nav_ = new ui::NavigationBar(central);
  nav_->setObjectName(u("透明标签3"));
  nav_->set_brand(u(text::kBrand), q(text::product_line()));
  layout->addWidget(nav_);
  auto* banner_row = new QHBoxLayout;
  banner_row->setContentsMargins(0, 0, 0, 0);
  banner_ = new ui::Banner(central);
  banner_->setObjectName(u("画板8"));
  banner_row->addWidget(banner_, 1);
  layout->addLayout(banner_row);
  pages_ = new QTabWidget(central);
  pages_->setObjectName(u("高级选择夹1"));
  // The filter is parented to the tab widget, so the two live and die together.
  pages_->installEventFilter(new PageKeyFilter(pages_));
  start_ = new StartPage(pages_);
  collect_ = new CollectPage(pages_);
  config_ = new ConfigPage(pages_);
  help_ = new HelpPage(pages_);
  rules_ = new RulesPage(pages_);
  // Tabs follow kPageTabs order, and show_page uses the Page enum's value as the tab index, so
  // that order must match the enum.
  for (const text::PageTab& tab : text::kPageTabs) pages_->addTab(page_widget(tab.page), u(tab.caption));
  // The page control shows no tab headers of its own: only the Navigation bar switches pages.
  pages_->tabBar()->hide();
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  auto* status = new QStatusBar(this);  // stays empty
  status->setSizeGripEnabled(false);
  setStatusBar(status);
  // Starting size only; fit_to_screen adjusts it to the screen later.
  resize(kLayout.window.width, kLayout.window.height);
}

QWidget* MainWindow::page_widget(window_logic::Page page) const {
  switch (page) {
    case window_logic::Page::Start:
      return start_;
    case window_logic::Page::Collect:
      return collect_;
    case window_logic::Page::Settings:
      return config_;
    case window_logic::Page::Help:
      return help_;
    case window_logic::Page::Rules:
      return rules_;
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

void MainWindow::connect_commands() {
  WindowController* w = controller_.get();
  // The Navigation bar's entry index goes to the controller unchanged.
  connect(nav_, &ui::NavigationBar::entry_clicked, this, [w](int entry) { w->navigate(entry); });
  // Covers every button and action built so far; the tray menu does not exist yet and is connected
  // in add_tray_icon.
  connect_command_widgets(this);
  CollectPage* c = collect_;
  for (const window_logic::KeyBinding& key : window_logic::key_bindings()) {
    switch (key.place) {
      case window_logic::KeyPlace::Window: {
        // Default window-wide context: the key works while any part of the window has focus.
        auto* shortcut = new QShortcut(key_sequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [w, key] { w->run(key.command, key.entry); });
        break;
      }
      case window_logic::KeyPlace::ItemList: {
        // WidgetShortcut: the key fires only while the list view itself has focus.
        auto* shortcut = new QShortcut(key_sequence(key), c->list_view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [w, key] { w->run(key.command, key.entry); });
        break;
      }
      case window_logic::KeyPlace::AddressBox:
        // The box reports Enter (and the keypad's) itself.
        connect(c->address_box, &QLineEdit::returnPressed, this,
                [w, key] { w->run(key.command, key.entry); });
        break;
    }
  }
  connect(c->list_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // pos is in viewport coordinates and is mapped to the screen for the popup.
    collect_->list_menu->popup(collect_->list_view->viewport()->mapToGlobal(pos));
  });
  // Selection and current-row changes both push the whole view state to the list.
  connect(c->list_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::view_selection_to_list);
  connect(c->list_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &MainWindow::view_selection_to_list);
  // The opposite direction: the list's state is pushed to the view.
  connect(model_, &ItemListModel::list_selection_changed, this, &MainWindow::list_selection_to_view);
  connect(config_, &ConfigPage::live_settings_changed, this, [w] { w->settings_edited(); });
  connect(start_, &StartPage::service_clicked, this, [w] { w->run(Command::OpenServicePage); });
  // The catalogue is read again whenever its tab comes to the front: a console check may have run.
  connect(collect_->log_tabs, &QTabWidget::currentChanged, this, [this, w](int index) {
    // Runs only when the monitor tab becomes the current one.
    if (collect_->log_tabs->widget(index) == collect_->monitor) w->refresh_monitor();
  });
  // Link clicks in the news and help browsers both go to the controller as plain strings.
  for (PageBrowser* browser : {start_->news, help_->browser}) {
    connect(browser, &PageBrowser::link_activated, this,
            [w](const QUrl& url) { w->open_link(url.toString().toStdString()); });
  }
}

void MainWindow::connect_command_widgets(QObject* root) {
  WindowController* w = controller_.get();
  // Widgets for which command_of gives no command are skipped. Calling this twice on the same root
  // would connect each widget twice.
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (const auto command = command_of(b))
      connect(b, &QAbstractButton::clicked, this, [w, c = *command] { w->run(c); });
  }
  for (QAction* a : root->findChildren<QAction*>()) {
    if (const auto command = command_of(a))
      connect(a, &QAction::triggered, this, [w, c = *command] { w->run(c); });
  }
}

// ---- Start-up

void MainWindow::show_splash(const std::string& label, int progress) {
  // The first call creates and shows the splash, then processes events once so it is painted
  // before the blocking work goes on.
  const bool first = !splash_;
  if (first) splash_ = std::make_unique<SplashWindow>();
  splash_->set_label(q(label));
  splash_->set_progress(progress);
  if (first) {
    splash_->show();
    QCoreApplication::processEvents();
  }
  // Called after every step, the first one included.
  if (on_splash_step_) on_splash_step_(*splash_);
}

void MainWindow::close_splash() {
  if (splash_) splash_->close();
  // The splash is destroyed here, so a later show_splash creates a new one.
  splash_.reset();
}

void MainWindow::run_while_painting(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  QEventLoop loop;
  // The work runs on a worker thread while this thread keeps painting in the local loop. The
  // worker queues quit onto the loop's thread.
  std::thread worker([&] {
    work();
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // done lets this thread skip the loop when the work has already finished.
  if (!done) loop.exec();
  // join makes sure the worker has stopped using loop and done before they go out of scope.
  worker.join();
}

void MainWindow::wait_painting(int ms) {
  // Zero or a negative wait returns at once, with no event processing.
  if (ms <= 0) return;
  QEventLoop loop;
  // The loop keeps handling events, painting included, until the timer fires.
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void MainWindow::fit_to_screen() {
  // Default size as designed; the window may grow (more list rows, the ID column) or shrink to a
  // small screen's work area, and only the pages change height.
  // The fixed layout left the window's spare height as even gaps above, between and below the
  // bars; they stay as they were, so at the default size every part sits where it did.
  auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
  // The status bar's height counts only when it is shown.
  const int status = statusBar()->isVisibleTo(this) ? statusBar()->sizeHint().height() : 0;
  const int spare =
      qMax(0, kLayout.window.height - status - nav_->height() - banner_->height() - kLayout.page_height);
  // The spare height is split into four gaps: top margin, two spacings between the nav bar, banner
  // row and pages, and the bottom margin, which takes the remainder. Example: spare 10 gives gap
  // 2, so top 2, spacings 2 and 2, bottom 10 − 6 = 4.
  const int gap = spare / 4;
  layout->setContentsMargins(0, gap, 0, spare - 3 * gap);
  layout->setSpacing(gap);
  // Only the pages grow or shrink, down to min_page_height.
  pages_->setMinimumHeight(kLayout.min_page_height);
  pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  const window_logic::Size minimum = kLayout.minimum();
  setMinimumSize(minimum.width, minimum.height);
  // Lifts any earlier maximum so the window can grow.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  window_logic::Size size = kLayout.window;
  if (QScreen* s = screen()) {
    // Qt's size leaves out the frame: room for the usual window managers' title bar and borders.
    const QRect work = s->availableGeometry();
    // {10, 40} is the allowance for the frame, handed to fitted_window_size with the designed
    // size, the minimum and the work area.
    size = window_logic::fitted_window_size(size, minimum, {work.width(), work.height()}, {10, 40});
  }
  resize(size.width, size.height);
}

void MainWindow::show_service_picture() {
  start_->service_picture->setPixmap(ui::service_picture(u(text::kServiceTitle), u(text::kServiceNote)));
}

void MainWindow::set_navigation_entries(const std::vector<std::string>& texts,
                                        const std::vector<std::string>& tips) {
  QStringList t;
  QStringList p;
  for (const std::string& s : texts) t << q(s);
  for (const std::string& s : tips) p << q(s);
  nav_->set_entries(t);
  nav_->set_entry_tips(p);
}

void MainWindow::show_web_page(window_logic::WebPage page, const std::string& html,
                               const std::string& address) {
  // Any page other than News goes to the help browser.
  PageBrowser* browser = page == window_logic::WebPage::News ? start_->news : help_->browser;
  // An empty address gives an empty QUrl.
  browser->show_html(QString::fromUtf8(html), address.empty() ? QUrl() : QUrl(q(address)));
}

void MainWindow::start_housekeeping_timer(int ms) {
  // Only the first call creates the timer; later calls, even with another interval, are ignored.
  if (housekeeping_timer_) return;
  housekeeping_timer_ = new QTimer(this);
  housekeeping_timer_->setInterval(ms);
  connect(housekeeping_timer_, &QTimer::timeout, this, [this] { controller_->housekeeping(); });
  housekeeping_timer_->start();
}

void MainWindow::show_window() { show(); }

void MainWindow::hide_window() { hide(); }

// ---- Tray icon

void MainWindow::add_tray_icon() {
  // The tray icon and its menu are built at most once.
  if (tray_) return;
  tray_menu_ = new QMenu(u(text::kTrayMenuTitle), this);
  add_command_entries(tray_menu_, window_logic::tray_menu());
  // The tray menu's actions are connected here because connect_commands ran before the menu
  // existed.
  connect_command_widgets(tray_menu_);
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  // The tooltip is cut to its first 127 characters.
  tray_->setToolTip(windowTitle().left(127));
  tray_->setContextMenu(tray_menu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a double click reopens the window; other activations do nothing.
    if (reason == QSystemTrayIcon::DoubleClick) show_from_tray();
  });
}

void MainWindow::show_tray_icon() {
  if (tray_) tray_->show();
}

bool MainWindow::tray_icon_visible() const { return tray_ && tray_->isVisible(); }

bool MainWindow::notification_area_available() const { return dialogs_.system_tray_available(); }

void MainWindow::show_from_tray() {
  // showNormal brings the window back whether it was hidden or minimised; raise and activateWindow
  // bring it to the front.
  showNormal();
  raise();
  activateWindow();
}

// ---- Navigation and the address box

void MainWindow::show_banner(Banner picture, const std::string& text) {
  banner_->set_picture(picture, u(window_logic::banner_tag(picture)));
  banner_->set_text(q(text));
}

// The page's enum value is used as the tab index, which relies on the order of the tabs added in
// build_layout.
void MainWindow::show_page(window_logic::Page page) { pages_->setCurrentIndex(static_cast<int>(page)); }

void MainWindow::highlight_entry(int entry) { nav_->set_current(entry); }

void MainWindow::show_address_caption(const std::string& caption) {
  collect_->address_caption->setText(q(caption));
}

std::string MainWindow::address_text() const { return collect_->address_box->text().toStdString(); }

void MainWindow::set_address_text(const std::string& text) { collect_->address_box->setText(q(text)); }

void MainWindow::set_address_mode(AddressMode mode) { collect_->address_box->set_mode(mode); }

// ---- The 采集 and 配置 pages

void MainWindow::show_controls(const window_logic::ControlStates& states) {
  // Only buttons on the collect page that carry a command are enabled or disabled; the list view
  // follows list_editing on its own.
  for (QAbstractButton* b : collect_->findChildren<QAbstractButton*>()) {
    if (const auto command = command_of(b)) b->setEnabled(window_logic::command_enabled(states, *command));
  }
  collect_->list_view->setEnabled(states.list_editing);
}

void MainWindow::show_pause_caption(const std::string& caption) {
  collect_->pause_button->setText(q(caption));
}

void MainWindow::show_count(int count) { collect_->count_label->setText(QString::number(count)); }

void MainWindow::show_monitor_rows(const std::vector<window_logic::MonitorRow>& rows) {
  collect_->monitor_model->set_rows(rows);
}

void MainWindow::append_log(const std::string& text) { collect_->append_log(QString::fromUtf8(text)); }

std::string MainWindow::save_path_text() const { return collect_->save_path_box->text().toStdString(); }

void MainWindow::show_save_path(const std::string& text) { collect_->save_path_box->setText(q(text)); }

SettingsPage MainWindow::settings_page() const { return config_->page(); }

void MainWindow::show_settings_page(const SettingsPage& page) { config_->set_page(page); }

void MainWindow::show_local_keys(const std::vector<std::string>& appkeys) {
  config_->set_local_keys(appkeys);
}

std::string MainWindow::selected_local_key() const { return config_->selected_local_key(); }

// ---- The key-pair dialog

window_logic::SetupInput MainWindow::ask_setup(window_logic::SetupKind kind, const std::string& intro) {
  // A dialog of another kind is replaced; one of the same kind is reused, so show_setup_status
  // reaches the dialog the user is looking at.
  if (setup_ && setup_->kind() != kind) setup_.reset();
  if (!setup_) setup_ = std::make_unique<SetupDialog>(kind, q(intro), dialog_parent());
  return setup_->wait_for_action();
}

void MainWindow::show_setup_status(const std::string& text, bool good) {
  // With no dialog open, the status is dropped.
  if (setup_) setup_->set_status(q(text), good);
}

void MainWindow::close_setup() { setup_.reset(); }
void MainWindow::show_rules_fields(const std::vector<window_logic::RulesField>& fields) {
  rules_->show_fields(fields);
}

std::vector<std::string> MainWindow::rules_values() const { return rules_->values(); }

// ---- Other windows and the desktop

QWidget* MainWindow::dialog_parent() {
  // During start-up dialogs sit over the splash. While the main window is hidden they get no
  // parent at all.
  if (splash_) return splash_.get();
  return isVisible() ? this : nullptr;
}

void MainWindow::show_message(const std::string& title, const std::string& text) {
  dialogs_.message(dialog_parent(), q(title), q(text));
}

bool MainWindow::ask_yes_no(const std::string& title, const std::string& text) {
  return dialogs_.ask_yes_no(dialog_parent(), q(title), q(text));
}

bool MainWindow::confirm_exit() { return dialogs_.confirm_exit(dialog_parent()); }

namespace {
QString filter_text(const window_logic::FileFilter& filter) {
  // Example: caption "Text" and pattern "*.txt" give "Text(*.txt)".
  return q(filter.caption) + "(" + q(filter.pattern) + ")";
}
}  // namespace

std::string MainWindow::choose_save_file(const window_logic::FileFilter& filter) {
  // File dialogs are always parented to the main window itself, unlike messages, which use
  // dialog_parent.
  return dialogs_.save_file_name(this, filter_text(filter), q(filter.default_suffix), q(filter.folder))
      .toStdString();
}

std::string MainWindow::choose_open_file(const window_logic::FileFilter& filter) {
  return dialogs_.open_file_name(this, filter_text(filter), q(filter.folder)).toStdString();
}

void MainWindow::show_completion(const window_logic::CompletionText& text) {
  // Parented to the window, so it is deleted with it. controller_closing cuts its connections
  // before the controller goes.
  auto* window = new CompletionWindow(text, this);
  connect(window, &CompletionWindow::action_clicked, this,
          [this](const window_logic::CompletionAction& action) { controller_->completion_action(action); });
  connect(window, &QObject::destroyed, this,
          [this, slot = text.slot] { controller_->completion_closed(slot); });
  window->show();
  window->place_bottom_right();
}

// ---- Selection between the view and the list

void MainWindow::view_selection_to_list() {
  // Skipped while this class is itself writing the view, or while the model is announcing a sync,
  // when the view's signals are only echoes.
  if (applying_selection_ || model_->syncing()) return;
  QItemSelectionModel* sm = collect_->list_view->selectionModel();
  std::vector<int> rows;
  // selectedRows gives only rows selected in full; they are sorted ascending before they are
  // handed over.
  for (const QModelIndex& index : sm->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  const int current = sm->currentIndex().isValid() ? sm->currentIndex().row() : -1;
  // Both read before either is written: the list echoes each change back to the view.
  applying_selection_ = true;
  context_.items.set_selected_rows(rows);
  context_.items.set_current_row(current);
  applying_selection_ = false;
}

void MainWindow::list_selection_to_view() {
  // Skipped while the view is being pushed to the list, so the list's echo is not written back.
  if (applying_selection_) return;
  QItemSelectionModel* sm = collect_->list_view->selectionModel();
  const int rows = model_->rowCount();
  QItemSelection selection;
  for (int r : context_.items.selected_rows()) {
    // Rows the mirror does not hold yet are skipped, since the list can be ahead of the model
    // until sync runs. Each selected range covers columns 0 to 3.
    if (r < rows) selection.select(model_->index(r, 0), model_->index(r, 3));
  }
  applying_selection_ = true;
  // The list's selection replaces the view's in full; applying_selection_ keeps
  // view_selection_to_list from sending it back.
  sm->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const int current = context_.items.current_row();
  if (current >= 0 && current < rows) {
    // NoUpdate moves the current index without touching the selection. An out-of-range current row
    // clears it instead.
    sm->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  } else if (sm->currentIndex().isValid()) {
    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  applying_selection_ = false;
}

// ---- Window events

void MainWindow::closeEvent(QCloseEvent* event) {
  // Qt never closes the window; the controller's close_requested decides what happens.
  event->ignore();
  controller_->close_requested();
}

void MainWindow::changeEvent(QEvent* event) {
  // The navigation bar repaints when the window gains or loses activation.
  if (event->type() == QEvent::ActivationChange) nav_->update();
  QMainWindow::changeEvent(event);
}

}  // namespace kestrova::gui
