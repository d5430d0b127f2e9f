/*
 * Carries out the desktop services for the window that owner_ refers to. Web addresses and files
 * go to the shell's open verb. Text goes to the clipboard as UTF-16. Ending the process is handed
 * to the platform layer. owner_ is read at each call, so the window may be created after this
 * object.
 */
#include "win32/desktop.h"

#include <shellapi.h>

#include <cstring>

#include "base/platform.h"
#include "win32/wide.h"

namespace kestrova::win32 {

void Win32Desktop::open_web_address(const std::string& address) {
  ShellExecuteW(owner_, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// "open" gives a file to its program and a folder to the file manager.
void Win32Desktop::open_file(const std::string& path) {
  ShellExecuteW(owner_, L"open", widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Desktop::copy_text(const std::string& text) {
  const std::wstring w = widen(text);
  if (!OpenClipboard(owner_)) return;
  EmptyClipboard();
  // The byte count includes the terminating wide null, so the block handed to the clipboard ends
  // the string. For example, "ab" needs 3 × 2 = 6 bytes.
  const size_t bytes = (w.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* p = GlobalLock(memory)) {
      std::memcpy(p, w.c_str(), bytes);
      GlobalUnlock(memory);
      // Once SetClipboardData succeeds, the clipboard owns the memory. The block is freed here
      // only when that call fails, or when it could not be locked.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

void Win32Desktop::exit_process(int code) { platform::exit_immediately(code); }

}  // namespace kestrova::win32
