#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/run_options.h"
#include "base/server_settings.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "settings/export_rules.h"
#include "settings/settings_store.h"

namespace kestrova::cli {

using namespace detail;

namespace {

const char* const kExitCodes =
    "Exit codes: 0 done, every item written; 1 usage or input error; 2 start-up failed (no key pairs);\n"
    "3 data file or list file not written; 4 partial (some items failed and stay in the list file, or\n"
    "nothing was found at the address); 130 interrupted.";

void declare_collect_options(CLI::App& cmd, CollectArgs& a) {
  cmd.add_option("--mode", a.mode,
                 "What ADDRESS is: item (one item page), list (one category or search listing of a shop),\n"
                 "shop (every listing page of a whole shop)")
      ->required()
      ->type_name("item|list|shop");
  cmd.add_option("address", a.address, "The item, listing or shop address")->required()->type_name("ADDRESS");
  cmd.add_option("--list", a.list,
                 "The list file (GBK, name||id||price||address per line); rows already in it are kept\n"
                 "and the new ones appended")
      ->required()
      ->type_name("FILE");
}

// Every option of generate is declared here.
void declare_generate_options(CLI::App& cmd, GenerateArgs& a) {
  cmd.add_option("--list", a.list, "The list file whose items are fetched; the items that fail stay in it")
      ->required()
      ->type_name("FILE");
  cmd.add_option("--save", a.save,
                 "The data file, e.g. package/taobao.csv (\".csv\" is added when the name has no dot);\n"
                 "the pictures go to the folder of the same name beside it (package/taobao/)")
      ->required()
      ->type_name("PATH");
  // One flag per setting that has one, in the order of the settings table.
  for (const Setting<LiveSettings>& setting : generation_setting_table()) {
    if (setting.console_flag.empty()) continue;
    const std::string flag(setting.console_flag), help(setting.console_help), key(setting.key);
    if (setting.type == SettingType::YesNo) {
      cmd.add_flag_callback(
          flag, [&a, key] { a.settings[key] = std::string(kSettingYes); }, help);
      continue;
    }
    std::string type_name = "TEXT";
    if (setting.type == SettingType::Number)
      type_name = std::to_string(setting.min) + ".." + std::to_string(setting.max);
    if (setting.type == SettingType::Choice) {
      type_name.clear();
      for (long long n = setting.min; n <= setting.max; ++n)
        type_name += (type_name.empty() ? "" : "|") + std::to_string(n);
    }
    cmd.add_option(flag, a.settings[key], help)->type_name(type_name);
  }
  cmd.add_flag("--resume", a.resume,
               "Go on with the unfinished run recorded beside the data file (FILE.journal), keeping\n"
               "its finished items and pictures; without it such a run makes generate refuse to start");
  auto* rules = cmd.add_option("--rules", a.rules,
                               "Price, title and banned-word rules from FILE instead of options/rules.ini")
                    ->type_name("FILE");
  cmd.add_flag("--no-rules", a.no_rules,
               "No rules: prices, titles and descriptions as the marketplace gives them")
      ->excludes(rules);
  cmd.add_flag("--split", a.split,
               "A list longer than 1000 rows: packages of at most 1000 rows each, one after the other\n"
               "(name-1.csv with pictures in name-1/, name-2.csv, ...)");
}

std::string json_text(std::string_view text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + '"';
}

std::string json_line(const Summary& s) {
  std::string j = "{\"command\":" + json_text(s.command) + ",\"exit_code\":" + std::to_string(s.exit_code);
  if (s.collected_rows) j += ",\"collected_rows\":" + std::to_string(*s.collected_rows);
  if (s.report) {
    j += ",\"total\":" + std::to_string(s.report->total) +
         ",\"written\":" + std::to_string(s.report->written) +
         ",\"failed\":" + std::to_string(s.report->failures);
  }
  if (!s.data_file.empty()) j += ",\"data_file\":" + json_text(s.data_file);
  if (!s.picture_folder.empty()) j += ",\"picture_folder\":" + json_text(s.picture_folder);
  if (!s.list_file.empty()) j += ",\"list_file\":" + json_text(s.list_file);
  return j + "}";
}

// Prints every section once and every key of it once, from the settings tables.
template <typename Record>
void print_settings(std::ostream& out, std::span<const Setting<Record>> table, const Record& record,
                    std::string_view& section) {
  for (const Setting<Record>& setting : table) {
    if (setting.section != section) out << '[' << setting.section << "]\n";
    section = setting.section;
    out << setting.key << '=' << escape_for_console(setting.access.get(record));
    if (!setting.caption.empty()) out << "  (" << setting.caption << ')';
    out << '\n';
  }
}

int settings(const Args& args, std::ostream& out, const Environment& env) {
  const std::filesystem::path home = home_folder(args, env);
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  out << "program folder: " << home.string() << '\n'
      << "settings file: " << options_file_path(home).string() << '\n';
  std::string_view section;
  print_settings(out, generation_setting_table(), live_settings_of(page, values), section);
  print_settings(out, server_setting_table(), load_server_settings(home), section);
  const std::filesystem::path rules_file = rules_file_path(options_file_path(home));
  ExportRules rules;
  std::string error;
  if (!load_console_rules(home, "", false, rules, error)) {
    out << "rules file: " << error << '\n';
    return kExitUsage;
  }
  if (!rules.present) {
    out << "rules file: " << rules_file.string() << " (none; packages as the marketplace gives them)\n";
    return kExitDone;
  }
  out << "rules file: " << rules_file.string() << "\n[" << kRulesSection << "]\n";
  for (const auto& [key, value] : export_rule_entries(rules))
    out << key << '=' << escape_for_console(value) << '\n';
  return kExitDone;
}

int run_parsed(CLI::App& app, CLI::App* collect_cmd, CLI::App* generate_cmd, CLI::App* settings_cmd,
               const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
               Summary& summary) {
  if (collect_cmd->parsed()) {
    summary.command = "collect";
    return collect(args, out, err, env, summary);
  }
  if (generate_cmd->parsed()) {
    summary.command = "generate";
    return generate(args, out, err, env, summary);
  }
  if (settings_cmd->parsed()) {
    summary.command = "settings";
    return settings(args, out, env);
  }
  err << kProgram << ": no command given\n\n" << app.help();
  return kExitUsage;
}

}  // namespace

bool detail::apply_setting_flags(const GenerateArgs& a, LiveSettings& live, std::string& error) {
  for (const Setting<LiveSettings>& setting : generation_setting_table()) {
    const auto given = a.settings.find(std::string(setting.key));
    if (given == a.settings.end() || given->second.empty()) continue;
    if (!setting_value(setting.type, setting.min, setting.max, given->second)) {
      error = std::string(setting.console_flag) + " must be " +
              setting_range_text(setting.type, setting.min, setting.max) + ", not " + given->second;
      return false;
    }
    setting.access.set(live, given->second);
  }
  return true;
}

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, const Environment& env) {
  Args args;
  const std::string version = std::string(kProgram) + " " + KESTROVA_VERSION;
  CLI::App app("Collects marketplace items into a list file and writes import packages for them.", kProgram);
  app.set_version_flag("--version", version, "Print the program's version and exit");
  app.footer(kExitCodes);
  app.fallthrough();
  app.add_option("--home", args.common.home,
                 "The program folder (default: $KESTROVA_HOME, else the executable's folder, or\n"
                 "~/.config/kestrova when that folder is not writable)")
      ->type_name("DIR");
  app.add_flag("-q,--quiet", args.common.quiet, "Print only the final lines");
  app.add_flag("--json", args.common.json, "End with one JSON line: command, exit code, counts and paths");

  CLI::App* collect_cmd = app.add_subcommand(
      "collect", "Add the item, the shop listing or the whole shop at ADDRESS to a list file");
  declare_collect_options(*collect_cmd, args.collect);
  CLI::App* generate_cmd =
      app.add_subcommand("generate", "Write the import package for the items of a list file");
  declare_generate_options(*generate_cmd, args.generate);
  CLI::App* settings_cmd = app.add_subcommand("settings", "Print the current settings (secrets never shown)");
  for (CLI::App* cmd : {collect_cmd, generate_cmd, settings_cmd}) {
    cmd->set_version_flag("--version", version, "Print the program's version and exit");
    cmd->footer(kExitCodes);
  }
  app.require_subcommand(0, 1);

  try {
    // "help" and "help COMMAND" read as --help.
    std::vector<std::string> words = argv;
    size_t first = 0;
    while (first < words.size() && words[first].rfind("-", 0) == 0) first += words[first] == "--home" ? 2 : 1;
    if (first < words.size() && words[first] == "help" && first + 2 >= words.size()) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(first));
      words.push_back("--help");
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    CLI::App* shown = &app;
    for (CLI::App* cmd : {collect_cmd, generate_cmd, settings_cmd})
      if (cmd->parsed()) shown = cmd;
    out << shown->help(shown == &app ? "" : kProgram);
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    out << version << '\n';
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    err << kProgram << ": " << e.what() << "\nRun '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    return kExitUsage;
  }

  Summary summary;
  int code = kExitUsage;
  try {
    code = run_parsed(app, collect_cmd, generate_cmd, settings_cmd, args, out, err, env, summary);
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    code = kExitUsage;
  }
  if (args.common.json && !summary.command.empty()) {
    summary.exit_code = code;
    out << json_line(summary) << '\n';
  }
  out << std::flush;
  return code;
}

}  // namespace kestrova::cli
