#pragma once
// Drives kestrova.exe from outside through window messages, as a user's clicks and keys would:
// starts it, finds its windows and controls by class and number, sets texts, presses buttons
// and reads back what it shows.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace kestrova::test {

std::string getenv_utf8(const char* name);
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

// Waits up to `timeout` for `ready`, pumping this thread's messages meanwhile.
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout);

class WindowDriver {
 public:
  // Starts `program` with KESTROVA_HOME set to `home`.
  WindowDriver(const std::string& program, const std::string& home);
  ~WindowDriver();

  bool started() const { return process_ != nullptr; }
  // The main window, once it is shown.
  HWND main_window(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // A top-level window of the program with this class, once it is shown.
  HWND find_window(const wchar_t* window_class, std::chrono::milliseconds timeout);
  HWND control(int page_id, int control_id);

  std::string text(HWND window) const;
  void set_text(HWND window, const std::string& text) const;
  // A click through the button's own message; posted, so a modal window it opens cannot block us.
  void click(HWND button) const;
  void command(int id) const;  // a WM_COMMAND to the main window (menus, the Navigation bar)
  int list_rows() const;
  int monitor_rows() const;  // rows of the 货源监控 tab's list
  // Clicks the tab under the Item list that is `index` tabs from the left.
  void choose_collect_tab(int index) const;
  // Ends: the exit code once the process has ended within `timeout`, else -1.
  int wait_for_exit(std::chrono::milliseconds timeout);

 private:
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
  HWND main_ = nullptr;
};

// A POST with an empty body to `path` on the simulator that serves `address` ("http://host:port/"),
// as its market clock takes it; true when it answered 200.
bool post_to_simulator(const std::string& address, const std::string& path);

// The whole screen (the Wine desktop) as a 24-bit BMP file.
bool save_screen(const std::string& file);

}  // namespace kestrova::test
