#pragma once
// What the desktop offers a window besides its toolkit's widgets: handing a web address or a file
// on, the clipboard and the end of the process. All calls come on the UI thread.
#include <string>

namespace kestrova::window_logic {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The desktop's browser for a checked web address.
  virtual void open_web_address(const std::string& address) = 0;
  // The associated program for a file, the file manager for a folder.
  virtual void open_file(const std::string& path) = 0;
  virtual void copy_text(const std::string& text) = 0;
  // Ends the process at once: workers are not stopped and nothing is saved.
  virtual void exit_process(int code) = 0;
};

}  // namespace kestrova::window_logic
