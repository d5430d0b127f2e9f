#pragma once
// The window's widgets that give a command: each carries its command, so the Main window connects
// them and sets whether they take input by walking its children, not by a list of its own.
#include <optional>
#include <span>

#include "window_logic/window_commands.h"

class QAction;
class QMenu;
class QObject;
class QPushButton;
class QString;
class QWidget;

namespace kestrova::gui {

// A push button with the command's caption, named `name` (tests and the skin find it by that).
QPushButton* command_button(window_logic::Command command, const char* name, QWidget* parent);
// Marks `widget` (a button, an action) as giving `command`.
void give_command(QObject* widget, window_logic::Command command);
// The command `widget` gives, if any.
std::optional<window_logic::Command> command_of(const QObject* widget);
// Fills `menu` with entries for `commands` (Command::None: a separator).
void add_command_entries(QMenu* menu, std::span<const window_logic::Command> commands);
// A text of the window's tables as Qt wants it.
QString from_table(const char* text);

}  // namespace kestrova::gui
