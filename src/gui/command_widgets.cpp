/*
 * Stores a command on any QObject as an int in a dynamic Qt property and reads it back, so buttons
 * and menu actions can carry one. command_button and add_command_entries build tagged buttons and
 * menu entries, taking their captions from window_logic's tables.
 */
#include "gui/command_widgets.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QVariant>

namespace kestrova::gui {
namespace {
// One property name shared by give_command and command_of.
constexpr const char* kCommandProperty = "kestrova_command";
}  // namespace

QString from_table(const char* text) { return QString::fromUtf8(text); }

QPushButton* command_button(window_logic::Command command, const char* name, QWidget* parent) {
  auto* b = new QPushButton(from_table(window_logic::command_caption(command)), parent);
  // A null name leaves the object name empty.
  if (name) b->setObjectName(from_table(name));
  give_command(b, command);
  return b;
}

void give_command(QObject* widget, window_logic::Command command) {
  widget->setProperty(kCommandProperty, static_cast<int>(command));
}

std::optional<window_logic::Command> command_of(const QObject* widget) {
  const QVariant v = widget->property(kCommandProperty);
  // An invalid QVariant means the object was never tagged.
  if (!v.isValid()) return std::nullopt;
  return static_cast<window_logic::Command>(v.toInt());
}

void add_command_entries(QMenu* menu, std::span<const window_logic::Command> commands) {
  for (window_logic::Command c : commands) {
    // None never becomes an entry, only a separator.
    if (c == window_logic::Command::None) {
      menu->addSeparator();
      continue;
    }
    give_command(menu->addAction(from_table(window_logic::menu_caption(c))), c);
  }
}

}  // namespace kestrova::gui
