/*
 * Links control and menu ids to window commands in both directions. Buttons take their caption
 * from the command their id maps to, with an empty caption when there is none. Menu entries get
 * their ids from `ids::menu_id`, so `command_of_control` can read the command back.
 */
#include "win32/command_controls.h"

#include "win32/control_ids.h"
#include "win32/ui_kit.h"
#include "win32/wide.h"

namespace kestrova::win32 {

using window_logic::Command;

HWND command_button(HWND parent, int id, DWORD extra_style) {
  const auto command = command_of_control(id);
  return make_child(parent, L"Button", command ? window_logic::command_caption(*command) : "",
                    WS_TABSTOP | BS_PUSHBUTTON | extra_style, id);
}

std::optional<Command> command_of_control(int id) {
  for (const ids::CommandControl& c : ids::kCommandControls)
    if (c.id == id) return c.command;
  // Menu ids strictly above Navigate's, up to and including the last command's, are read back by
  // subtracting ids::kMenuCommand. Navigate's own id does not match this range.
  if (id > ids::menu_id(Command::Navigate) && id <= ids::menu_id(window_logic::kLastCommand))
    return static_cast<Command>(id - ids::kMenuCommand);
  return std::nullopt;
}

void append_command_entries(HMENU menu, std::span<const Command> commands) {
  for (Command c : commands) {
    // None entries become separators and take no id.
    if (c == Command::None) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(ids::menu_id(c)),
                widen(window_logic::menu_caption(c)).c_str());
  }
}

}  // namespace kestrova::win32
