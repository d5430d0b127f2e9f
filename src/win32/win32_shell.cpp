/*
 * Implements the WindowShell hooks on a hidden message-only window made on the UI thread.
 * post_to_ui may be called from any thread: it appends to a mutex-guarded queue and posts a single
 * kRunQueue message. run_queue then runs the calls in order on the UI thread. Delayed calls are
 * kept in timers_ under a fresh timer id; each runs once when WM_TIMER arrives.
 */
#include "win32/win32_shell.h"

namespace kestrova::win32 {
namespace {

constexpr UINT kRunQueue = WM_APP + 1;
constexpr const wchar_t* kClass = L"KestrovaShell";

}  // namespace

Win32Shell::Win32Shell() : ui_thread_(GetCurrentThreadId()) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Win32Shell::procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // HWND_MESSAGE makes a message-only window: never shown, receiving only posted and sent messages
  // and timers.
  window_ = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  // Set after creation; procedure ignores messages that arrive while this is still null.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32Shell::~Win32Shell() {
  detach();
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

bool Win32Shell::on_ui_thread() const { return GetCurrentThreadId() == ui_thread_; }

void Win32Shell::post_to_ui(std::function<void()> call) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(call));
  // One message stands for the whole queue, so a busy run cannot fill the thread's message queue.
  if (!posted_) posted_ = PostMessageW(window_, kRunQueue, 0, 0) != 0;
}

void Win32Shell::run_queue() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(queue_mutex_);
      // Cleared under the lock, so a post_to_ui after this point sends a fresh message.
      posted_ = false;
      if (queue_.empty()) return;
      call = std::move(queue_.front());
      queue_.pop_front();
      // A call may open a modal window: its message loop goes on with the rest, in order.
      if (!queue_.empty()) posted_ = PostMessageW(window_, kRunQueue, 0, 0) != 0;
    }
    // Run outside the lock, so the call itself may queue more work without blocking.
    call();
  }
}

void Win32Shell::run_later_on_ui(std::chrono::milliseconds delay, std::function<void()> call) {
  // Ids count up from 1, so each delayed call gets its own timer.
  const UINT_PTR id = next_timer_++;
  timers_[id] = std::move(call);
  SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr);
}

void Win32Shell::run_timer(UINT_PTR id) {
  // Killed first, so each timer fires only once; an id with no stored call is ignored.
  KillTimer(window_, id);
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  std::function<void()> call = std::move(found->second);
  timers_.erase(found);
  call();
}

LRESULT CALLBACK Win32Shell::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunQueue) {
    if (auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      self->run_queue();
    return 0;
  }
  if (message == WM_TIMER) {
    if (auto* self = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
      self->run_timer(wparam);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kestrova::win32
