#pragma once
// The desktop's services for the Qt window: the browser, the associated programs and the file
// manager, the clipboard and the end of the process (through Dialogs, which tests answer).
#include "window_logic/desktop.h"

namespace kestrova::gui {

class Dialogs;

class QtDesktop : public window_logic::Desktop {
 public:
  explicit QtDesktop(Dialogs& dialogs) : dialogs_(dialogs) {}
  void open_web_address(const std::string& address) override;
  void open_file(const std::string& path) override;
  void copy_text(const std::string& text) override;
  void exit_process(int code) override;

 private:
  Dialogs& dialogs_;
};

}  // namespace kestrova::gui
