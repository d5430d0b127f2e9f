#pragma once
// The key-pair dialog: at start-up the configuration address and a pair, from the 配置 page a pair
// only. It stays open between the controller's questions; its buttons answer only while asked.
#include <windows.h>

#include <string>

#include "win32/ui_kit.h"
#include "window_logic/window_view.h"

namespace kestrova::win32 {

class SetupDialog {
 public:
  // `owner` (may be null) is disabled while the dialog is open.
  SetupDialog(window_logic::SetupKind kind, const std::string& intro, HWND owner, const Fonts& fonts);
  ~SetupDialog();
  SetupDialog(const SetupDialog&) = delete;
  SetupDialog& operator=(const SetupDialog&) = delete;

  window_logic::SetupKind kind() const { return kind_; }
  HWND handle() const { return window_; }
  // Shows the dialog and runs the messages until 测试, 保存 or 取消 (close and Esc: 取消).
  window_logic::SetupInput wait_for_action();
  void set_status(const std::string& text, bool good);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void answer(window_logic::SetupAction action);
  void set_buttons_enabled(bool on);

  window_logic::SetupKind kind_;
  HWND owner_ = nullptr;
  const Fonts& fonts_;
  HWND window_ = nullptr;
  HWND endpoint_ = nullptr;
  HWND appkey_ = nullptr;
  HWND appsecret_ = nullptr;
  HWND status_ = nullptr;
  HWND test_ = nullptr;
  HWND save_ = nullptr;
  HWND cancel_ = nullptr;
  bool good_ = false;
  bool waiting_ = false;
  bool done_ = false;
  window_logic::SetupAction action_ = window_logic::SetupAction::Cancel;
};

}  // namespace kestrova::win32
