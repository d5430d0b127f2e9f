#pragma once
// The desktop's services for the Win32 window: the shell's open verb, the clipboard and the end of
// the process.
#include <windows.h>

#include "window_logic/desktop.h"

namespace kestrova::win32 {

class Win32Desktop : public window_logic::Desktop {
 public:
  // `owner` is the window the shell and the clipboard act for; read at each call.
  explicit Win32Desktop(const HWND& owner) : owner_(owner) {}
  void open_web_address(const std::string& address) override;
  void open_file(const std::string& path) override;
  void copy_text(const std::string& text) override;
  void exit_process(int code) override;

 private:
  const HWND& owner_;
};

}  // namespace kestrova::win32
