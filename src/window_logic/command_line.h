#pragma once
// The window program's command line, for every toolkit: the console's --home DIR, --help and
// --version; what else it holds belongs to the toolkit.
#include <string>
#include <vector>

#include "window_logic/app_context.h"

namespace kestrova::window_logic {

struct WindowArguments {
  enum class Action { Run, Help, Version, Wrong };
  Action action = Action::Run;
  std::string home;                  // --home DIR (UTF-8); "" when not given
  std::string problem;               // Wrong: what is wrong, for the error line
  std::vector<std::string> toolkit;  // the arguments left for the toolkit, in order
};

// Reads `args` (without the program's name); "--" ends the options this reads.
WindowArguments read_window_arguments(const std::vector<std::string>& args);

// The --help text; `toolkit_options` names what else the command line may hold ("" for nothing).
std::string window_usage(const std::string& toolkit_options);
// "kestrova 2.11"
std::string window_version_line();

// The program's folders (--home's folder holds them all, as $KESTROVA_HOME does; else the usual
// ones) and the server settings read from there.
void prepare_app_context(AppContext& context, const std::string& home);

}  // namespace kestrova::window_logic
