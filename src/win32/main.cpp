// kestrova.exe: the desktop program on Windows.
// clang-format off
#include <windows.h>  // before the other system headers, which need its types
// clang-format on
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win32/main_window.h"
#include "win32/wide.h"
#include "win32/win32_shell.h"
#include "window_logic/command_line.h"

namespace {

// The command line's words after the program's name, as UTF-8.
std::vector<std::string> arguments() {
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(kestrova::win32::narrow(words[i]));
    LocalFree(words);
  }
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using kestrova::win32::widen;
  using kestrova::window_logic::WindowArguments;
  // A window program has no console to print to: --help, --version and a wrong line are said in a
  // message box.
  const WindowArguments args = kestrova::window_logic::read_window_arguments(arguments());
  switch (args.action) {
    case WindowArguments::Action::Help:
      MessageBoxW(nullptr, widen(kestrova::window_logic::window_usage("")).c_str(), L"kestrova", MB_OK);
      return 0;
    case WindowArguments::Action::Version:
      MessageBoxW(nullptr, widen(kestrova::window_logic::window_version_line()).c_str(), L"kestrova", MB_OK);
      return 0;
    case WindowArguments::Action::Wrong:
      MessageBoxW(nullptr, widen("kestrova: " + args.problem).c_str(), L"kestrova", MB_OK | MB_ICONERROR);
      return 1;
    case WindowArguments::Action::Run:
      break;
  }
  // The manifest asks for per-monitor DPI awareness too; this covers a copy started without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&controls);
  // The shell's open verb may need COM on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  kestrova::window_logic::AppContext context;
  kestrova::window_logic::prepare_app_context(context, args.home);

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
