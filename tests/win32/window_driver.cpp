/*
 * Test-side helpers that work on the program from outside. widen and narrow convert between UTF-8
 * and UTF-16 for wide Windows calls, and wait_for polls a condition while pumping messages.
 * WindowDriver starts the program as a child process, finds its visible top-level windows by class
 * and process id, and reads, sets, clicks and commands through window messages. command,
 * list_rows, monitor_rows and choose_collect_tab read the cached main_ directly, so main_window
 * must have found the window first. A loopback HTTP POST helper and a screen-to-BMP capture
 * complete the file.
 */
#include "window_driver.h"

#include <commctrl.h>
#include <winsock2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "win32/control_ids.h"

namespace kestrova::test {

std::string getenv_utf8(const char* name) {
  // The wide getenv keeps non-ASCII values intact; an unset variable gives an empty string.
  const wchar_t* value = _wgetenv(widen(name).c_str());
  return value ? narrow(value) : std::string();
}

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  // The first call, with a null buffer, returns the needed length; the second fills the buffer.
  // Empty input returns before either call, so a zero length is never passed.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// ready is checked before the deadline, so with a 0 ms timeout it is still tried exactly once;
// find_window(…, 0ms) relies on this.
bool wait_for(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WindowDriver::WindowDriver(const std::string& program, const std::string& home) {
  // Set in this process's own environment; the child inherits it because CreateProcessW gets a
  // null environment block.
  SetEnvironmentVariableW(L"KESTROVA_HOME", widen(home).c_str());
  // Quoted so a path with spaces stays one argument; CreateProcessW may write into this buffer,
  // hence a mutable string.
  std::wstring command_line = L"\"" + widen(program) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // On failure process_ stays null and started() reports false; only the process handle is kept.
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    process_ = pi.hProcess;
    process_id_ = pi.dwProcessId;
    CloseHandle(pi.hThread);
  }
}

WindowDriver::~WindowDriver() {
  if (!process_) return;
  // A child still running at teardown is ended with exit code 99.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 99);
  CloseHandle(process_);
}

namespace {

struct Search {
  DWORD process;
  const wchar_t* window_class;
  HWND found = nullptr;
};

// Returning FALSE stops EnumWindows at the first visible match of both process and class; class
// names are read into at most 63 characters.
BOOL CALLBACK match_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (owner == search->process && lstrcmpW(name, search->window_class) == 0 && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND WindowDriver::find_window(const wchar_t* window_class, std::chrono::milliseconds timeout) {
  Search search{process_id_, window_class};
  wait_for(
      [&] {
        EnumWindows(match_window, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
      },
      timeout);
  return search.found;
}

HWND WindowDriver::main_window(std::chrono::milliseconds timeout) {
  // The cached handle is looked up again once that window has been destroyed.
  if (!main_ || !IsWindow(main_)) main_ = find_window(win32::ids::kMainClass, timeout);
  return main_;
}

HWND WindowDriver::control(int page_id, int control_id) {
  HWND page = GetDlgItem(main_window(), page_id);
  return page ? GetDlgItem(page, control_id) : nullptr;
}

std::string WindowDriver::text(HWND window) const {
  // The whole text, however long (a run's log).
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  // One extra character makes room for the terminator; WM_GETTEXT returns the count without it,
  // and the resize drops it.
  std::wstring buffer(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
  const LRESULT n = SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(static_cast<size_t>(n));
  return narrow(buffer);
}

void WindowDriver::set_text(HWND window, const std::string& text) const {
  const std::wstring w = widen(text);
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()));
}

void WindowDriver::click(HWND button) const { PostMessageW(button, BM_CLICK, 0, 0); }

// The high word is 0, the notification code a menu sends.
void WindowDriver::command(int id) const { PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

int WindowDriver::list_rows() const {
  HWND page = GetDlgItem(main_, win32::ids::kCollectPage);
  return static_cast<int>(SendMessageW(GetDlgItem(page, win32::ids::kListView), LVM_GETITEMCOUNT, 0, 0));
}

int WindowDriver::monitor_rows() const {
  HWND page = GetDlgItem(main_, win32::ids::kCollectPage);
  return static_cast<int>(SendMessageW(GetDlgItem(page, win32::ids::kMonitorList), LVM_GETITEMCOUNT, 0, 0));
}

void WindowDriver::choose_collect_tab(int index) const {
  HWND tabs = GetDlgItem(GetDlgItem(main_, win32::ids::kCollectPage), win32::ids::kLogTabs);
  // A tab's rectangle cannot be asked for from another process: the tabs are told apart by their
  // captions' width, four characters each.
  const LPARAM at = MAKELPARAM(20 + index * 80, 8);
  PostMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(tabs, WM_LBUTTONUP, 0, at);
}

bool post_to_simulator(const std::string& address, const std::string& path) {
  // The port follows the last colon; a colon before index 6 can only be the scheme's, as in
  // "http:", so an address without a port is refused. atoi stops at a trailing '/'. The host is
  // ignored: the request always goes to loopback.
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon < 6) return false;
  const int port = std::atoi(address.c_str() + colon + 1);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
  bool ok = false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s != INVALID_SOCKET && connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n" +
                                "Connection: close\r\n\r\n";
    if (send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
      char answer[64] = {};
      // A single read of up to 63 bytes is enough for the status line; more than 12 bytes are
      // required before searching for " 200 ".
      const int n = recv(s, answer, sizeof(answer) - 1, 0);
      ok = n > 12 && std::string(answer, static_cast<size_t>(n)).find(" 200 ") != std::string::npos;
    }
  }
  if (s != INVALID_SOCKET) closesocket(s);
  WSACleanup();
  return ok;
}

int WindowDriver::wait_for_exit(std::chrono::milliseconds timeout) {
  // Returns -1 both when the program was never started and when it is still running at the
  // timeout.
  if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return static_cast<int>(code);
}

bool save_screen(const std::string& file) {
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up, as a BMP file keeps it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
         SRCCOPY | CAPTUREBLT);
  // The BitBlt must land in the DIB section's memory before those bits are written out directly.
  GdiFlush();
  // Rows are padded to 4 bytes: w = 1025 gives 3075 bytes, rounded up to 3076.
  const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
  const DWORD image_size = stride * static_cast<DWORD>(h);
  BITMAPFILEHEADER header{};
  // The BMP file signature; with 24 bits there is no palette, so the pixels follow the two headers
  // directly.
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  header.bfSize = header.bfOffBits + image_size;
  bool ok = false;
  if (FILE* f = _wfopen(widen(file).c_str(), L"wb")) {
    ok = fwrite(&header, sizeof(header), 1, f) == 1 &&
         fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f) == 1 &&
         fwrite(bits, 1, image_size, f) == image_size;
    // A failed close (a write not flushed) also makes the save fail.
    ok = fclose(f) == 0 && ok;
  }
  // The GDI objects are restored and released whether or not the file was written.
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace kestrova::test
