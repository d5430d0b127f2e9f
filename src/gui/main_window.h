/*
 * Declares the main window: a QMainWindow that privately implements window_logic::WindowView, so
 * its view methods are reachable only through the reference handed to the controller it owns. It
 * keeps references to the shared context, shell and dialogs, raw pointers to widgets parented to
 * it, and owned splash and setup dialogs that exist only while needed. The controller is created
 * last in the constructor, and the window forwards every user command to it.
 */
#pragma once
// The Main window's widgets: Navigation bar, banner, the four pages, the Operation log, the Tray
// icon, the Splash and Completion windows, and the dialogs. What they do is the controller's; the
// window shows what it is told and hands every command to it.
#include <QMainWindow>
#include <functional>
#include <memory>

#include "gui/qt_desktop.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_view.h"

class QMenu;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace kestrova::ui {
class Banner;
class NavigationBar;
}  // namespace kestrova::ui

namespace kestrova::gui {

class CollectPage;
class ConfigPage;
class Dialogs;
class HelpPage;
class ItemListModel;
class QtShell;
class SetupDialog;
class RulesPage;
class SplashWindow;
class StartPage;

// Private inheritance hides the view methods from other callers; the constructor converts this to
// a WindowView reference for the controller.
class MainWindow : public QMainWindow, private window_logic::WindowView {
  Q_OBJECT
 public:
  MainWindow(window_logic::AppContext& context, QtShell& shell, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The start-up sequence with the Splash window; false when the program is to end.
  // `on_splash_step` is called with the splash after each of its steps.
  bool start_up(const window_logic::StartupOptions& options,
                std::function<void(SplashWindow&)> on_splash_step = {});

  // Valid from the end of construction until the destructor body resets it.
  window_logic::WindowController& controller() { return *controller_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build_layout();
  void connect_commands();
  // Connects every button and action under `root` that gives a command to the controller.
  void connect_command_widgets(QObject* root);
  QWidget* page_widget(window_logic::Page page) const;
  void show_from_tray();
  void view_selection_to_list();
  void list_selection_to_view();
  void fit_list_columns();
  // The splash while it exists, else the window if it is visible, else null.
  QWidget* dialog_parent();

  // window_logic::WindowView
  void show_splash(const std::string& label, int progress) override;
  void close_splash() override;
  void run_while_painting(const std::function<void()>& work) override;
  void wait_painting(int ms) override;
  void fit_to_screen() override;
  void show_service_picture() override;
  void set_navigation_entries(const std::vector<std::string>& texts,
                              const std::vector<std::string>& tips) override;
  void show_web_page(window_logic::WebPage page, const std::string& html,
                     const std::string& address) override;
  void start_housekeeping_timer(int ms) override;
  void show_window() override;
  void hide_window() override;
  void add_tray_icon() override;
  void show_tray_icon() override;
  bool tray_icon_visible() const override;
  bool notification_area_available() const override;
  void show_banner(window_logic::Banner picture, const std::string& text) override;
  void show_page(window_logic::Page page) override;
  void highlight_entry(int entry) override;
  void show_address_caption(const std::string& caption) override;
  std::string address_text() const override;
  void set_address_text(const std::string& text) override;
  void set_address_mode(AddressMode mode) override;
  void show_controls(const window_logic::ControlStates& states) override;
  void show_pause_caption(const std::string& caption) override;
  void show_count(int count) override;
  void show_monitor_rows(const std::vector<window_logic::MonitorRow>& rows) override;
  void append_log(const std::string& text) override;
  std::string save_path_text() const override;
  void show_save_path(const std::string& text) override;
  SettingsPage settings_page() const override;
  void show_settings_page(const SettingsPage& page) override;
  void show_local_keys(const std::vector<std::string>& appkeys) override;
  std::string selected_local_key() const override;
  window_logic::SetupInput ask_setup(window_logic::SetupKind kind, const std::string& intro) override;
  void show_setup_status(const std::string& text, bool good) override;
  void close_setup() override;
  void show_rules_fields(const std::vector<window_logic::RulesField>& fields) override;
  std::vector<std::string> rules_values() const override;
  void show_message(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text) override;
  bool confirm_exit() override;
  std::string choose_save_file(const window_logic::FileFilter& filter) override;
  std::string choose_open_file(const window_logic::FileFilter& filter) override;
  void show_completion(const window_logic::CompletionText& text) override;
  // Called by the controller as it shuts down: it cuts completion-window signals, detaches the
  // model and drops the setup dialog.
  void controller_closing() override;

  // Shared with the rest of the program; the window's model and selection code read and write
  // context_.items.
  window_logic::AppContext& context_;
  QtShell& shell_;
  Dialogs& dialogs_;
  // Built in the initializer list from the same Dialogs object held in dialogs_.
  QtDesktop desktop_;

  // Created in build_layout and owned by their Qt parents, not by these pointers.
  ui::NavigationBar* nav_ = nullptr;
  ui::Banner* banner_ = nullptr;
  QTabWidget* pages_ = nullptr;
  StartPage* start_ = nullptr;
  CollectPage* collect_ = nullptr;
  ConfigPage* config_ = nullptr;
  HelpPage* help_ = nullptr;
  RulesPage* rules_ = nullptr;
  // Parented to the window and listening to context_.items until detach.
  ItemListModel* model_ = nullptr;
  // Null until add_tray_icon runs.
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  // Null until the first start_housekeeping_timer.
  QTimer* housekeeping_timer_ = nullptr;
  // Present only between the first show_splash and close_splash; dialog_parent checks it.
  std::unique_ptr<SplashWindow> splash_;
  // At most one setup dialog, of one kind, kept across ask_setup calls.
  std::unique_ptr<SetupDialog> setup_;
  std::function<void(SplashWindow&)> on_splash_step_;
  // Set while selection is being copied in either direction, so the other direction ignores the
  // echo.
  bool applying_selection_ = false;

  // Declared last, so it is destroyed before the other members; the destructor resets it earlier
  // anyway.
  std::unique_ptr<window_logic::WindowController> controller_;
};

}  // namespace kestrova::gui
