/*
 * MainWindow privately implements window_logic::WindowView: the controller's calls come in through
 * the overrides below, and window messages enter through procedure and handle_message, which split
 * them into on_command, on_notify and on_tray. The window owns its pages, navigation bar, banner,
 * item list, setup dialog, splash and controller through unique_ptr members. Because controller_
 * is declared last, it is destroyed first among them. Dialogs take their owner from dialog_owner,
 * so that they sit above whichever window the user currently sees.
 */
#pragma once
// The Main window on Win32: the Navigation bar, the banner, the four pages, the Operation log, the
// Tray icon, the Splash, Exit confirmation and Completion windows, and the common dialogs. What
// they do is the controller's; the window shows what it is told and hands every command to it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <functional>
#include <memory>

#include "win32/desktop.h"
#include "win32/ui_kit.h"
#include "window_logic/window_controller.h"
#include "window_logic/window_view.h"

namespace kestrova::win32 {

// Forward declarations are enough for the unique_ptr members, because the destructor is declared
// out of line and so destroys them where their types are complete.
class BannerStrip;
class CollectPage;
class ConfigPage;
class HelpPage;
class ItemListView;
class NavigationBar;
class RulesPage;
class SetupDialog;
class SplashWindow;
class StartPage;
class Win32Shell;

// The base is private, so outside code cannot convert a MainWindow to a WindowView; the overrides
// are reached only through a view that MainWindow itself hands out.
class MainWindow : private window_logic::WindowView {
 public:
  MainWindow(window_logic::AppContext& context, Win32Shell& shell);
  ~MainWindow() override;
  // Copying is deleted because the object owns a window handle, a tray icon and single-owner child
  // objects.
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The start-up sequence with the Splash window; false when the program is to end.
  bool start_up(const window_logic::StartupOptions& options);
  HWND handle() const { return window_; }
  // This dereferences controller_ without a check, so it must not be called while controller_ is
  // empty.
  window_logic::WindowController& controller() { return *controller_; }
  // The window's keys (window_logic::key_bindings(), Tab); true when `msg` was taken.
  bool translate(MSG& msg);

 private:
  // The procedure is static because the system calls a plain function pointer; handle_message is
  // the member that does the work.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void on_command(int id, int notification);
  bool on_notify(const NMHDR& header, LRESULT& result);
  void on_tray(LPARAM mouse);
  void layout();
  void apply_fonts();
  void show_list_menu(LPARAM position);
  void show_from_tray();
  // It returns the splash while one exists, else the main window if it is visible, else no owner.
  HWND dialog_owner() const;
  void pump_until(HANDLE event, DWORD timeout_ms);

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
  void controller_closing() override;

  // Both are held by reference, so the context and shell must outlive the window.
  window_logic::AppContext& context_;
  Win32Shell& shell_;
  Fonts fonts_;
  HWND window_ = nullptr;
  // window_ is declared just above and so is initialised first; it is still nullptr when desktop_
  // is built from it.
  Win32Desktop desktop_{window_};
  HWND status_ = nullptr;
  HACCEL keys_ = nullptr;
  HMENU tray_menu_ = nullptr;
  HICON icon_ = nullptr;
  HICON small_icon_ = nullptr;
  UINT taskbar_created_ = 0;
  // The tray icon's data is value-initialised until it is prepared.
  NOTIFYICONDATAW tray_{};
  bool tray_prepared_ = false;
  bool tray_visible_ = false;
  // This is the index of the shown page, from 0 to 4 in the order used by show_page.
  int current_page_ = 0;

  std::unique_ptr<NavigationBar> nav_;
  std::unique_ptr<BannerStrip> banner_;
  std::unique_ptr<StartPage> start_;
  std::unique_ptr<CollectPage> collect_;
  std::unique_ptr<ConfigPage> config_;
  std::unique_ptr<HelpPage> help_;
  std::unique_ptr<RulesPage> rules_;
  // The setup dialog is created on demand by ask_setup, replaced when a different SetupKind is
  // asked for, and destroyed by close_setup and controller_closing.
  std::unique_ptr<SetupDialog> setup_;
  std::unique_ptr<ItemListView> list_;
  // While this is non-null, dialog_owner makes the splash the owner of message boxes and the setup
  // dialog.
  std::unique_ptr<SplashWindow> splash_;
  // Declared last, so it is destroyed before every other member during member destruction.
  std::unique_ptr<window_logic::WindowController> controller_;
};

}  // namespace kestrova::win32
