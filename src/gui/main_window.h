#pragma once
// The Main window: Navigation bar, banner, the four pages, the control states of a run, the
// Operation log, the Tray icon, hiding on close and the Exit confirmation and Completion windows.
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "base/shell.h"
#include "gui/completion_window.h"
#include "itemlist/address_mode.h"
#include "itemlist/item_list.h"
#include "itemlist/save_path.h"

class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace kestrova {
class GenerationDriver;
class Harvester;
}  // namespace kestrova

namespace kestrova::ui {
class Banner;
class NavigationBar;
}  // namespace kestrova::ui

namespace kestrova::gui {

struct AppContext;
class CollectPage;
class ConfigPage;
class Dialogs;
class HelpPage;
class ItemListModel;
class QtShell;
class StartPage;

inline constexpr const char* kWindowCaption = "Kestrova V2.11";

// Where the window notes the journal of the run in progress, beside the settings.
std::filesystem::path run_note_path(const std::filesystem::path& program_folder);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(AppContext& context, QtShell& shell, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Navigation bar entries 1 to 7.
  void navigate(int entry);
  AddressMode address_mode() const { return address_mode_; }

  // Start-up steps.
  void show_start_pictures();
  void set_save_path(const SavePath& path);
  void apply_layout_heights();
  void build_navigation_bar();
  void load_settings();
  void add_tray_icon();
  void hide_page_tabs();
  void start_memory_trim();
  void load_web_pages();

  // What the Shell posts here (UI thread).
  void append_log_text(const QString& text);
  void set_count(int count);
  void apply_run_state(RunState state);
  void show_completion(const CompletionReport& report);
  void show_message_box(const QString& title, const QString& text);

  // Commands.
  void add_to_list();
  void import_list();
  void export_list();
  void change_save_path();
  void delete_selected();
  void clear_list();
  void start_generation();
  void pause_or_continue();
  void stop_generation();
  void save_settings();
  void open_current_in_browser();
  void copy_current_field(std::string ItemRow::*field);
  void open_in_spreadsheet();
  void open_service_page();
  void request_exit();
  void show_from_tray();

  // The window's size on a screen whose work area is `available`: the wanted size, made smaller to
  // leave room for the window manager's frame, never below `minimum`.
  static QSize fitted_size(const QSize& wanted, const QSize& minimum, const QRect& available);

  // For tests and the screenshot tool.
  ui::NavigationBar* navigation_bar() const { return nav_; }
  ui::Banner* banner() const { return banner_; }
  QTabWidget* pages() const { return pages_; }
  StartPage* start_page() const { return start_; }
  CollectPage* collect_page() const { return collect_; }
  ConfigPage* config_page() const { return config_; }
  HelpPage* help_page() const { return help_; }
  ItemListModel* model() const { return model_; }
  QSystemTrayIcon* tray_icon() const { return tray_; }
  QMenu* tray_menu() const { return tray_menu_; }
  CompletionWindow* last_completion() const { return last_completion_; }
  SavePath save_path() const { return save_path_; }
  RunState run_state() const { return run_state_; }
  bool adding() const { return adding_; }
  Harvester& harvester() { return *harvester_; }
  GenerationDriver& driver();
  // Waits (running events) until a pending "添加到列表" has returned.
  void wait_for_add();
  // At start-up: a run the last session left unfinished is offered to go on with.
  void offer_unfinished_run();

 signals:
  void add_finished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build_layout();
  void connect_commands();
  void set_mode(AddressMode mode);
  void refresh_list_controls();
  void push_live_settings();
  void view_selection_to_list();
  void list_selection_to_view();
  // Asks whether to go on with the run `journal` records; true when it was resumed. 否 sets the
  // journal aside. A journal that cannot be read is said so and set aside too.
  bool offer_resume(const std::filesystem::path& journal, bool take_its_save_path);
  void note_run_started(const SavePath& path);
  void forget_ended_run();

  AppContext& context_;
  QtShell& shell_;
  Dialogs& dialogs_;

  ui::NavigationBar* nav_ = nullptr;
  ui::Banner* banner_ = nullptr;
  QTabWidget* pages_ = nullptr;
  StartPage* start_ = nullptr;
  CollectPage* collect_ = nullptr;
  ConfigPage* config_ = nullptr;
  HelpPage* help_ = nullptr;
  ItemListModel* model_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  QTimer* trim_timer_ = nullptr;
  QPointer<CompletionWindow> last_completion_;

  AddressMode address_mode_ = AddressMode::None;
  SavePath save_path_;
  RunState run_state_ = RunState::Idle;
  bool list_editing_enabled_ = true;
  bool adding_ = false;
  bool applying_selection_ = false;

  std::unique_ptr<Harvester> harvester_;
  std::unique_ptr<GenerationDriver> driver_;
  std::thread add_thread_;
};

}  // namespace kestrova::gui
