// kestrova.exe: the desktop program on Windows.
// clang-format off
#include <windows.h>  // before the other system headers, which need its types
// clang-format on
#include <commctrl.h>
#include <objbase.h>

#include "base/paths.h"
#include "base/server_settings.h"
#include "win32/main_window.h"
#include "win32/win32_shell.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The manifest asks for per-monitor DPI awareness too; this covers a copy started without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  // The shell's open verb may need COM on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  kestrova::window_logic::AppContext context;
  const kestrova::DataFolders folders = kestrova::data_folders(kestrova::program_folder());
  context.program_folder = folders.settings;
  context.save_folder = folders.save;
  context.server = kestrova::load_server_settings(context.program_folder);

  kestrova::win32::Win32Shell shell;
  kestrova::win32::MainWindow window(context, shell);
  // Without a key pair the program has said so and ended in start_up.
  if (!window.start_up({})) return 0;

  // Closing the window only hides it; the process ends through the Exit confirmation window.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window.translate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
