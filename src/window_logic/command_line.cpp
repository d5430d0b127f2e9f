/*
 * Splits the window program's arguments into its own options and the ones left for the toolkit,
 * builds the help and version texts, and fills an AppContext's folders and server settings.
 * read_window_arguments returns at the first help or version request or bad --home, and reads no
 * argument after it. prepare_app_context takes the home it found, where an empty home means the
 * usual folders.
 */
#include "window_logic/command_line.h"

#include "base/paths.h"
#include "base/platform.h"
#include "base/server_settings.h"

namespace kestrova::window_logic {

WindowArguments read_window_arguments(const std::vector<std::string>& args) {
  WindowArguments out;
  // Once "--" is seen, every later argument goes to the toolkit unread, and "--" itself is kept
  // for the toolkit too.
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options) {
      out.toolkit.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      out.toolkit.push_back(a);
    } else if (a == "--help" || a == "-h") {
      out.action = WindowArguments::Action::Help;
      return out;
    } else if (a == "--version") {
      out.action = WindowArguments::Action::Version;
      return out;
    } else if (a == "--home" || a.rfind("--home=", 0) == 0) {
      // "--home" alone is 6 characters and any other match starts with "--home=", so a longer
      // argument is the joined form. substr(7) takes what follows '=', and "--home=" gives "",
      // which the empty check refuses.
      const bool joined = a.size() > 6;
      if (!joined && i + 1 >= args.size()) {
        out.action = WindowArguments::Action::Wrong;
        out.problem = "--home needs a folder";
        return out;
      }
      // args[++i] consumes the next argument, so "--home --help" sets home to "--help" and never
      // shows help. A repeated --home leaves the last one.
      out.home = joined ? a.substr(7) : args[++i];
      if (out.home.empty()) {
        out.action = WindowArguments::Action::Wrong;
        out.problem = "--home needs a folder";
        return out;
      }
    } else {
      // Unknown options are not refused here; they reach the toolkit in their order.
      out.toolkit.push_back(a);
    }
  }
  return out;
}

std::string window_usage(const std::string& toolkit_options) {
  std::string usage = "usage: kestrova [--help] [--version] [--home DIR]";
  // The brackets appear only when there are toolkit options; for example "-x" ends the first line
  // with "[--home DIR] [-x]".
  if (!toolkit_options.empty()) usage += " [" + toolkit_options + "]";
  return usage +
         "\n\n"
         "Opens the Kestrova window: collect marketplace items into a list and write import packages\n"
         "for them. kestrova-cli does the same from a console.\n"
         "\n"
         "  -h, --help   print this text and exit\n"
         "  --version    print the program's version and exit\n"
         "  --home DIR   the program folder (default: $KESTROVA_HOME, else the executable's folder;\n"
         "               an installed program uses the user's folders)\n";
}

std::string window_version_line() { return std::string("kestrova ") + KESTROVA_VERSION; }

// A given home serves as both program and save folder. The server settings are read from whichever
// program folder was just set, so that must happen first.
void prepare_app_context(AppContext& context, const std::string& home) {
  if (!home.empty()) {
    context.program_folder = platform::path_from_utf8(home);
    context.save_folder = context.program_folder;
  } else {
    const DataFolders folders = data_folders(program_folder());
    context.program_folder = folders.settings;
    context.save_folder = folders.save;
  }
  context.server = load_server_settings(context.program_folder);
}

}  // namespace kestrova::window_logic
