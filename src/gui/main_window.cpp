#include "gui/main_window.h"

#include <QAction>
#include <QClipboard>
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
#include <QTimer>
#include <QVBoxLayout>

#include "base/platform.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "gui/address_box.h"
#include "gui/app_context.h"
#include "gui/bundled_pages.h"
#include "gui/collect_page.h"
#include "gui/completion_window.h"
#include "gui/config_page.h"
#include "gui/dialogs.h"
#include "gui/help_page.h"
#include "gui/item_list_model.h"
#include "gui/page_browser.h"
#include "gui/qt_shell.h"
#include "gui/start_page.h"
#include "itemlist/address_prompt.h"
#include "itemlist/harvester.h"
#include "itemlist/list_commands.h"
#include "itemlist/list_file.h"
#include "itemlist/xls_writer.h"
#include "ui/banner.h"
#include "ui/navigation_bar.h"
#include "ui/pictures.h"

namespace kestrova::gui {
namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

constexpr int kWindowWidth = 780;
constexpr int kWindowHeight = 625;
constexpr int kPageHeight = 466;
// The smallest pages still show the list and the log; with them the window fits the work area of a
// 1366x768 screen at 125 % (1093x614 logical, less a panel and the title bar).
constexpr int kMinPageHeight = 381;

struct NavigationEntry {
  const char* text;
  ui::BannerPicture picture;
  const char* banner_text;
  const char* address_caption;  // nullptr: unchanged
  int page;
  std::optional<AddressMode> mode;  // nullopt: unchanged
};

// The seven entries and what each does; entry 7 ("退出系统") only asks to exit.
const NavigationEntry kEntries[] = {
    {"开始页面", ui::BannerPicture::Start, "", nullptr, 0, std::nullopt},
    {"单个采集", ui::BannerPicture::Single,
     "【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个", "宝贝地址：", 1,
     AddressMode::SingleItem},
    {"列表采集", ui::BannerPicture::List,
     "【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集", "列表地址：", 1,
     AddressMode::ShopList},
    {"店铺采集", ui::BannerPicture::Shop,
     "【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集", "店铺地址：", 1,
     AddressMode::WholeShop},
    {"下载配置", ui::BannerPicture::Settings, "可以对采集的一些信息进行设置", nullptr, 2, std::nullopt},
    {"使用帮助", ui::BannerPicture::Help, "", nullptr, 3, std::nullopt},
    {"退出系统", ui::BannerPicture::Start, nullptr, nullptr, -1, std::nullopt},
};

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
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    switch (key->key()) {
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
        return event->type() == QEvent::KeyPress;
      default:
        return false;
    }
  }
};

bool is_web_address(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

MainWindow::MainWindow(AppContext& context, QtShell& shell, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), context_(context), shell_(shell), dialogs_(dialogs) {
  setWindowTitle(u(kWindowCaption));
  setWindowIcon(ui::application_icon());
  build_layout();
  model_ = new ItemListModel(context_.items, this);
  collect_->list_view->setModel(model_);
  static const int kWidths[] = {500, 100, 50, 100};
  for (int c = 0; c < 4; ++c) collect_->list_view->setColumnWidth(c, kWidths[c]);
  collect_->list_view->horizontalHeader()->setStretchLastSection(false);
  harvester_ = std::make_unique<Harvester>(context_.items, shell_, context_.server, context_.fetcher);
  connect_commands();
  apply_run_state(RunState::Idle);
  shell_.attach(this);
  push_live_settings();
}

MainWindow::~MainWindow() {
  // Late calls from workers are dropped from here on; then the workers are waited for.
  shell_.detach();
  model_->detach();
  if (add_thread_.joinable()) add_thread_.join();
  driver_.reset();
  harvester_.reset();
}

void MainWindow::build_layout() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  nav_ = new ui::NavigationBar(central);
  nav_->setObjectName(u("透明标签3"));
  layout->addWidget(nav_);
  auto* banner_row = new QHBoxLayout;
  banner_row->setContentsMargins(0, 0, 0, 0);
  banner_ = new ui::Banner(central);
  banner_->setObjectName(u("画板8"));
  banner_row->addWidget(banner_, 1);
  layout->addLayout(banner_row);
  pages_ = new QTabWidget(central);
  pages_->setObjectName(u("高级选择夹1"));
  pages_->installEventFilter(new PageKeyFilter(pages_));
  start_ = new StartPage(pages_);
  collect_ = new CollectPage(pages_);
  config_ = new ConfigPage(pages_);
  help_ = new HelpPage(pages_);
  pages_->addTab(start_, u("开始"));
  pages_->addTab(collect_, u("采集"));
  pages_->addTab(config_, u("配置"));
  pages_->addTab(help_, u("帮助"));
  layout->addWidget(pages_, 1);
  setCentralWidget(central);
  auto* status = new QStatusBar(this);  // stays empty
  status->setSizeGripEnabled(false);
  setStatusBar(status);
  resize(kWindowWidth, kWindowHeight);
}

void MainWindow::connect_commands() {
  connect(nav_, &ui::NavigationBar::entry_clicked, this, &MainWindow::navigate);
  for (int entry = 1; entry <= 7; ++entry) {
    auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + entry)), this);
    connect(key, &QShortcut::activated, this, [this, entry] { navigate(entry); });
  }
  CollectPage* c = collect_;
  connect(c->add_button, &QPushButton::clicked, this, &MainWindow::add_to_list);
  connect(c->address_box, &QLineEdit::returnPressed, this, [this] {
    if (collect_->add_button->isEnabled()) add_to_list();
  });
  connect(c->import_button, &QPushButton::clicked, this, &MainWindow::import_list);
  connect(c->export_button, &QPushButton::clicked, this, &MainWindow::export_list);
  connect(c->change_button, &QPushButton::clicked, this, &MainWindow::change_save_path);
  connect(c->delete_button, &QPushButton::clicked, this, &MainWindow::delete_selected);
  connect(c->clear_button, &QPushButton::clicked, this, &MainWindow::clear_list);
  connect(c->start_button, &QPushButton::clicked, this, &MainWindow::start_generation);
  connect(c->pause_button, &QPushButton::clicked, this, &MainWindow::pause_or_continue);
  connect(c->stop_button, &QPushButton::clicked, this, &MainWindow::stop_generation);
  // "导出宝贝列表" has no command of its own; it exports like "导出列表".
  connect(c->menu_export, &QAction::triggered, this, &MainWindow::export_list);
  connect(c->menu_open_browser, &QAction::triggered, this, &MainWindow::open_current_in_browser);
  connect(c->menu_open_excel, &QAction::triggered, this, &MainWindow::open_in_spreadsheet);
  connect(c->menu_copy_address, &QAction::triggered, this, [this] { copy_current_field(&ItemRow::address); });
  connect(c->menu_copy_name, &QAction::triggered, this, [this] { copy_current_field(&ItemRow::name); });
  connect(c->menu_delete, &QAction::triggered, this, &MainWindow::delete_selected);
  auto* delete_key = new QShortcut(QKeySequence::Delete, c->list_view, nullptr, nullptr, Qt::WidgetShortcut);
  connect(delete_key, &QShortcut::activated, this, [this] {
    if (list_editing_enabled_) delete_selected();
  });
  connect(c->list_view, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    collect_->list_menu->popup(collect_->list_view->viewport()->mapToGlobal(pos));
  });
  connect(c->list_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::view_selection_to_list);
  connect(c->list_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &MainWindow::view_selection_to_list);
  connect(model_, &ItemListModel::list_selection_changed, this, &MainWindow::list_selection_to_view);
  connect(config_->save_button, &QPushButton::clicked, this, &MainWindow::save_settings);
  connect(config_, &ConfigPage::live_settings_changed, this, &MainWindow::push_live_settings);
  connect(start_, &StartPage::service_clicked, this, &MainWindow::open_service_page);
  for (PageBrowser* browser : {start_->news, help_->browser}) {
    connect(browser, &PageBrowser::link_activated, this, [this](const QUrl& url) {
      if (is_web_address(url)) dialogs_.open_url(url);
    });
  }
}

// ---- Navigation

void MainWindow::build_navigation_bar() {
  QStringList texts;
  QStringList tips;
  for (const NavigationEntry& e : kEntries) {
    texts << u(e.text);
    tips << u(e.text) + QString(" (Alt+%1)").arg(tips.size() + 1);
  }
  nav_->set_entries(texts);
  nav_->set_entry_tips(tips);
  // The start page shows at start-up, so its entry is the highlighted one.
  if (nav_->current() == 0) nav_->set_current(1);
}

void MainWindow::navigate(int entry) {
  if (entry < 1 || entry > 7) return;
  if (entry == 7) {
    request_exit();
    return;
  }
  const NavigationEntry& e = kEntries[entry - 1];
  banner_->set_picture(e.picture);
  banner_->set_text(u(e.banner_text));
  if (e.address_caption) collect_->address_caption->setText(u(e.address_caption));
  pages_->setCurrentIndex(e.page);
  if (e.mode) set_mode(*e.mode);
  nav_->set_current(entry);
}

void MainWindow::set_mode(AddressMode mode) {
  const std::string box = collect_->address_box->text().toStdString();
  std::string after = box_text_after_mode_change(box, address_mode_, mode);
  if (is_address_prompt(after)) after.clear();  // the box draws the prompt itself
  if (after != box) collect_->address_box->setText(QString::fromStdString(after));
  address_mode_ = mode;
  collect_->address_box->set_mode(mode);
}

// ---- Start-up steps

void MainWindow::show_start_pictures() {
  banner_->set_picture(ui::BannerPicture::Start);
  banner_->set_text(QString());
  start_->service_picture->setPixmap(ui::service_picture());
}

void MainWindow::set_save_path(const SavePath& path) {
  save_path_ = path;
  collect_->save_path_box->setText(QString::fromStdString(path.save_path));
}

void MainWindow::apply_layout_heights() {
  // Default size as designed; the window may grow (more list rows, the ID column) or shrink to a
  // small screen's work area, and only the pages change height.
  // The fixed layout left the window's spare height as even gaps above, between and below the
  // bars; they stay as they were, so at the default size every part sits where it did.
  auto* layout = static_cast<QVBoxLayout*>(centralWidget()->layout());
  const int status = statusBar()->isVisibleTo(this) ? statusBar()->sizeHint().height() : 0;
  const int spare = qMax(0, kWindowHeight - status - nav_->height() - banner_->height() - kPageHeight);
  const int gap = spare / 4;
  layout->setContentsMargins(0, gap, 0, spare - 3 * gap);
  layout->setSpacing(gap);
  pages_->setMinimumHeight(kMinPageHeight);
  pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  setMinimumSize(kWindowWidth, kWindowHeight - (kPageHeight - kMinPageHeight));
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QSize size(kWindowWidth, kWindowHeight);
  if (QScreen* s = screen()) size = fitted_size(size, minimumSize(), s->availableGeometry());
  resize(size);
}

QSize MainWindow::fitted_size(const QSize& wanted, const QSize& minimum, const QRect& available) {
  // Title bar and borders of the usual window managers.
  constexpr int kFrameWidth = 10;
  constexpr int kFrameHeight = 40;
  const QSize room(available.width() - kFrameWidth, available.height() - kFrameHeight);
  return wanted.boundedTo(room).expandedTo(minimum);
}

void MainWindow::load_settings() {
  SettingsPage page = config_->page();
  kestrova::load_settings(options_file_path(context_.program_folder), page, context_.values);
  config_->set_page(page);
  push_live_settings();
}

void MainWindow::add_tray_icon() {
  if (tray_) return;
  tray_menu_ = new QMenu(u("系统菜单"), this);
  QAction* quit = tray_menu_->addAction(u("退出程序"));
  connect(quit, &QAction::triggered, this, &MainWindow::request_exit);
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(windowTitle().left(127));
  tray_->setContextMenu(tray_menu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) show_from_tray();
  });
  if (dialogs_.system_tray_available()) tray_->show();
}

void MainWindow::hide_page_tabs() { pages_->tabBar()->hide(); }

void MainWindow::start_memory_trim() {
  if (trim_timer_) return;
  trim_timer_ = new QTimer(this);
  trim_timer_->setInterval(3000);
  connect(trim_timer_, &QTimer::timeout, this, [this] {
    platform::release_unused_memory();
    // A notification area that came back (or came late) gets the icon again.
    if (tray_ && !tray_->isVisible() && dialogs_.system_tray_available()) tray_->show();
  });
  trim_timer_->start();
}

void MainWindow::load_web_pages() {
  start_->news->show_page(context_.server.news_page, bundled_news_html(), context_.fetcher);
  help_->browser->show_page(context_.server.help_page, bundled_help_html(), context_.fetcher);
}

// ---- Shell operations

void MainWindow::append_log_text(const QString& text) { collect_->append_log(text); }

void MainWindow::set_count(int count) { collect_->count_label->setText(QString::number(count)); }

void MainWindow::apply_run_state(RunState state) {
  run_state_ = state;
  CollectPage* c = collect_;
  switch (state) {
    case RunState::Idle:
      forget_ended_run();
      c->start_button->setEnabled(true);
      c->pause_button->setEnabled(false);
      c->stop_button->setEnabled(false);
      list_editing_enabled_ = true;
      break;
    case RunState::Running:
      c->start_button->setEnabled(false);
      c->pause_button->setEnabled(true);
      c->stop_button->setEnabled(true);
      list_editing_enabled_ = false;
      break;
    case RunState::Stopped:
      forget_ended_run();
      // The list-editing controls stay as they are until a later run finishes.
      c->start_button->setEnabled(true);
      c->pause_button->setEnabled(false);
      c->stop_button->setEnabled(false);
      break;
  }
  refresh_list_controls();
}

void MainWindow::forget_ended_run() {
  // A run whose file could not be written keeps its journal, and the note that leads to it.
  const std::filesystem::path journal = read_run_note(run_note_path(context_.program_folder));
  std::error_code ec;
  if (journal.empty() || !std::filesystem::exists(journal, ec))
    clear_run_note(run_note_path(context_.program_folder));
}

void MainWindow::refresh_list_controls() {
  CollectPage* c = collect_;
  for (QWidget* w : std::initializer_list<QWidget*>{c->import_button, c->change_button, c->list_view,
                                                    c->delete_button, c->clear_button}) {
    w->setEnabled(list_editing_enabled_);
  }
  // One "添加到列表" at a time: the first page is fetched off the UI thread.
  c->add_button->setEnabled(list_editing_enabled_ && !adding_);
}

void MainWindow::show_completion(const CompletionReport& report) {
  auto* window = new CompletionWindow(report, this);
  last_completion_ = window;
  window->show();
  window->place_bottom_right();
}

void MainWindow::show_message_box(const QString& title, const QString& text) {
  dialogs_.message(isVisible() ? this : nullptr, title, text);
}

void MainWindow::push_live_settings() { shell_.update_live_settings(config_->live(context_.values)); }

// ---- Commands

void MainWindow::add_to_list() {
  if (adding_) return;
  const AddressMode mode = address_mode_;
  // An empty box reads as its prompt, so "添加到列表" then reports the address as not recognised.
  const std::string text = collect_->address_box->shown_text().toStdString();
  if (add_thread_.joinable()) add_thread_.join();
  adding_ = true;
  refresh_list_controls();
  // The first page can take up to the fetch time-out; the window keeps painting meanwhile.
  Harvester* harvester = harvester_.get();
  add_thread_ = std::thread([this, harvester, mode, text] {
    harvester->add_to_list(mode, text);
    QMetaObject::invokeMethod(
        this,
        [this] {
          adding_ = false;
          refresh_list_controls();
          emit add_finished();
        },
        Qt::QueuedConnection);
  });
}

void MainWindow::wait_for_add() {
  if (!adding_) return;
  QEventLoop loop;
  connect(this, &MainWindow::add_finished, &loop, &QEventLoop::quit);
  if (adding_) loop.exec();
}

void MainWindow::import_list() {
  const QString file = dialogs_.open_file_name(this, u("宝贝列表文件(*.txt)"));
  if (file.isEmpty()) return;
  import_list_file(context_.items, shell_, file.toStdString());
}

void MainWindow::export_list() {
  if (context_.items.row_count() == 0) return;
  const QString file = dialogs_.save_file_name(this, u("宝贝列表文件(*.txt)"), "txt");
  if (file.isEmpty()) return;
  export_list_file(context_.items, shell_, file.toStdString());
}

void MainWindow::change_save_path() {
  const QString file = dialogs_.save_file_name(this, u("逗号分隔符文件(*.csv)"), "csv");
  if (file.isEmpty()) return;
  set_save_path(choose_save_path(file.toStdString(), shell_));
}

void MainWindow::delete_selected() { delete_selected_rows(context_.items, shell_); }

void MainWindow::clear_list() { kestrova::clear_list(context_.items, shell_); }

GenerationDriver& MainWindow::driver() {
  if (!driver_) {
    GenerationOptions options;
    options.gateway_host = context_.server.api_gateway_host;
    options.fetcher = context_.fetcher;
    options.max_image_bytes = context_.server.max_image_bytes;
    driver_ = std::make_unique<GenerationDriver>(shell_, context_.items, context_.keys, options);
  }
  return *driver_;
}

void MainWindow::start_generation() {
  SavePath path = save_path_;
  path.save_path = collect_->save_path_box->text().toStdString();
  if (!path.save_path.empty() && !driver().running()) {
    std::error_code ec;
    const std::filesystem::path journal = journal_path_for(path.save_path);
    if (std::filesystem::exists(journal, ec) && offer_resume(journal, false)) return;
  }
  if (driver().start_run(path)) note_run_started(path);
}

std::filesystem::path run_note_path(const std::filesystem::path& program_folder) {
  return options_file_path(program_folder).parent_path() / "run_in_progress";
}

void MainWindow::note_run_started(const SavePath& path) {
  write_run_note(run_note_path(context_.program_folder), journal_path_for(path.save_path));
}

void MainWindow::offer_unfinished_run() {
  const std::filesystem::path journal = read_run_note(run_note_path(context_.program_folder));
  std::error_code ec;
  if (!journal.empty() && std::filesystem::exists(journal, ec)) {
    offer_resume(journal, true);
    return;
  }
  clear_run_note(run_note_path(context_.program_folder));
}

bool MainWindow::offer_resume(const std::filesystem::path& journal, bool take_its_save_path) {
  const JournalReadResult read = read_run_journal(journal);
  if (!read.ok) {
    dialogs_.message(this, u("提示"), QString::fromStdString(read.error));
    set_aside_run_journal(journal);
    clear_run_note(run_note_path(context_.program_folder));
    return false;
  }
  const JournalContent& c = read.content;
  const QString question = u("上次生成未完成（已完成 ") + QString::number(c.entries.size()) + u(" / 共 ") +
                           QString::number(c.header.rows.size()) + u(" 个宝贝），是否继续？");
  if (!dialogs_.ask_yes_no(this, u("提示"), question)) {
    set_aside_run_journal(journal);
    clear_run_note(run_note_path(context_.program_folder));
    return false;
  }
  SavePath path = save_path_;
  path.save_path = collect_->save_path_box->text().toStdString();
  if (take_its_save_path) {
    set_save_path(derive_save_path(c.header.save_path));
    path = save_path_;
  }
  // The list holds what is left to do; the finished items are in the journal.
  context_.items.replace_all(unfinished_rows(c));
  if (!driver().resume_run(path, c)) return false;
  note_run_started(path);
  return true;
}

void MainWindow::pause_or_continue() {
  driver().pause_or_continue();
  collect_->pause_button->setText(QString::fromStdString(driver().pause_caption()));
}

void MainWindow::stop_generation() { driver().stop_run(); }

void MainWindow::save_settings() {
  const SaveOutcome outcome =
      kestrova::save_settings(options_file_path(context_.program_folder), config_->page(), context_.values);
  push_live_settings();
  if (!outcome.message.empty()) {
    dialogs_.message(this, QString::fromStdString(outcome.title), QString::fromStdString(outcome.message));
  }
}

void MainWindow::open_current_in_browser() {
  const int row = context_.items.current_row();
  if (row < 0) return;
  const QUrl url = QUrl::fromUserInput(QString::fromStdString(context_.items.row(row).address));
  // Only web addresses go to the desktop: a list file could carry anything in this cell.
  if (is_web_address(url)) dialogs_.open_url(url);
}

void MainWindow::copy_current_field(std::string ItemRow::*field) {
  const int row = context_.items.current_row();
  const std::string text = row >= 0 ? context_.items.row(row).*field : std::string();
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MainWindow::open_in_spreadsheet() {
  SheetRows sheet;
  sheet.push_back({"宝贝名称", "宝贝价格", "宝贝地址"});
  for (const ItemRow& row : context_.items.rows()) sheet.push_back({row.name, row.price, row.address});
  const std::filesystem::path file = context_.program_folder / "temp.xls";
  if (!write_text_workbook(file, sheet)) {
    // Opening an older temp.xls here would show a list that is not the current one.
    dialogs_.message(this, u("提示"), u("无法写入文件：") + QString::fromStdString(file.string()));
    return;
  }
  dialogs_.open_url(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

void MainWindow::open_service_page() {
  const QUrl url(QString::fromStdString(context_.server.service_page));
  if (is_web_address(url)) dialogs_.open_url(url);
}

void MainWindow::request_exit() {
  if (dialogs_.confirm_exit(isVisible() ? this : nullptr)) dialogs_.exit_process(0);
}

void MainWindow::show_from_tray() {
  showNormal();
  raise();
  activateWindow();
}

// ---- Selection between the view and the list

void MainWindow::view_selection_to_list() {
  if (applying_selection_ || model_->syncing()) return;
  QItemSelectionModel* sm = collect_->list_view->selectionModel();
  std::vector<int> rows;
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
  if (applying_selection_) return;
  QItemSelectionModel* sm = collect_->list_view->selectionModel();
  const int rows = model_->rowCount();
  QItemSelection selection;
  for (int r : context_.items.selected_rows()) {
    if (r < rows) selection.select(model_->index(r, 0), model_->index(r, 3));
  }
  applying_selection_ = true;
  sm->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const int current = context_.items.current_row();
  if (current >= 0 && current < rows) {
    sm->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
  } else if (sm->currentIndex().isValid()) {
    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  applying_selection_ = false;
}

// ---- Window events

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (tray_ && tray_->isVisible() && dialogs_.system_tray_available()) {
    hide();  // a run goes on; the Tray icon brings the window back
    return;
  }
  // Without a notification area a hidden window could never come back: ask to exit instead.
  request_exit();
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) nav_->update();
  QMainWindow::changeEvent(event);
}

}  // namespace kestrova::gui
