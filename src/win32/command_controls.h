#pragma once
// The window's controls that give a command: buttons made from ids::kCommandControls and menu
// entries numbered by their command, so the Main window finds the command of any control id.
#include <windows.h>

#include <optional>
#include <span>

#include "window_logic/window_commands.h"

namespace kestrova::win32 {

// A push button with id `id` and the caption of the command that id gives.
HWND command_button(HWND parent, int id, DWORD extra_style = 0);
// The command a control or menu entry with `id` gives, if any.
std::optional<window_logic::Command> command_of_control(int id);
// Appends entries for `commands` to `menu` (Command::None: a separator).
void append_command_entries(HMENU menu, std::span<const window_logic::Command> commands);

}  // namespace kestrova::win32
