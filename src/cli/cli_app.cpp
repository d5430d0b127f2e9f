/*
 * Builds the command-line front end on CLI11, with global options and six subcommands whose help
 * labels, descriptions and footers all pass through say for the chosen language. Before CLI11
 * parses, run rewrites a bare `help [COMMAND]` into --help and pre-scans the words with
 * check_words, so the first real slip is reported instead of a follow-on required-option error.
 * After a successful parse, keys is called directly and the other commands go through run_parsed;
 * each command fills a Summary that becomes one JSON line when --json is set. Parse errors,
 * command exceptions and a missing command all end with the usage exit code.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "cli/console_text.h"
#include "settings/rules_file.h"
#include "settings/settings_store.h"
#include "text/address_text.h"

namespace kestrova::cli {

using namespace detail;

namespace {

// The exit-code text shown in the help of every command except check, and in the top-level help;
// say translates it when the help is built.
const char* const kExitCodes =
    "Exit codes: 0 done, every item written; 1 usage or input error; 2 start-up failed (no key pairs);\n"
    "3 data file or list file not written; 4 partial (some items failed and stay in the list file, or\n"
    "nothing was found at the address); 5 the catalogue could not be opened, read or written (the\n"
    "packages stand as written); 130 interrupted.";

// Check has its own exit-code text because, for it, changed items are findings rather than
// failures.
const char* const kCheckExitCodes =
    "Exit codes: 0 every item checked (changes are findings, not errors); 1 usage or input error;\n"
    "2 start-up failed (no key pairs, catalogue unusable); 3 changes file, report or list not\n"
    "written; 4 some items could not be checked; 5 results could not be recorded in the catalogue;\n"
    "130 interrupted (every result so far is kept).";

#ifdef _WIN32
// Windows and other systems name a different default folder in the --home help.
const char* const kHomeHelp =
    "The program folder (default: %KESTROVA_HOME%, else the executable's folder; an installed\n"
    "program uses %APPDATA%\\Kestrova)";
#else
const char* const kHomeHelp =
    "The program folder (default: $KESTROVA_HOME, else the executable's folder; an installed\n"
    "program uses ~/.config/kestrova)";
#endif
const char* const kQuietHelp = "Print only the final lines";
const char* const kJsonHelp = "End with one JSON line: command, exit code, counts and paths";
const char* const kVersionHelp = "Print the program's version and exit";
const char* const kHelpHelp = "Print this help and exit";

// A command's help ends with the options every command takes, two examples and the exit codes.
std::string command_footer(Language lang, std::string_view command) {
  std::string examples;
  // An empty or unknown command name gets the general collect and generate examples.
  if (command == "collect")
    examples =
        "  kestrova-cli collect --mode shop https://shop1.example.com/ --list items.txt\n"
        "  kestrova-cli collect --mode item https://detail.example.com/offer/123456.html --list items.txt\n";
  else if (command == "generate")
    examples =
        "  kestrova-cli generate --list items.txt --save package/taobao.csv\n"
        "  kestrova-cli generate --list items.txt --save package/biz.txt --kind 4 --desc-images --json\n";
  else if (command == "check")
    examples =
        "  kestrova-cli check --changes changes.csv --report changes.html\n"
        "  kestrova-cli check --package package/taobao.csv --list update.txt --json\n";
  else if (command == "keys")
    examples =
        "  kestrova-cli keys add 1234567    (then type the secret and press Enter)\n"
        "  kestrova-cli keys test\n";
  else if (command == "catalogue")
    examples =
        "  kestrova-cli catalogue list --status changed\n"
        "  kestrova-cli catalogue export copied.csv --package package/taobao.csv\n";
  else if (command == "settings")
    examples =
        "  kestrova-cli settings\n"
        "  kestrova-cli --home ~/kestrova-test settings\n";
  else
    examples =
        "  kestrova-cli collect --mode shop https://shop1.example.com/ --list items.txt\n"
        "  kestrova-cli generate --list items.txt --save package/taobao.csv\n";
  // Each global option becomes one help line: the translated text has its line breaks turned into
  // spaces, and the flags are padded to at least 16 columns, or their length plus 2 if longer. For
  // example, "--home DIR" (10 characters) is padded to 16.
  auto line = [&](std::string_view flags, const char* help) {
    std::string first = say(lang, help);
    for (char& c : first)
      if (c == '\n') c = ' ';
    std::string padded(flags);
    padded.resize(std::max<size_t>(padded.size() + 2, 16), ' ');
    return "  " + padded + first + "\n";
  };
  std::string footer;
  // The top-level help, built with an empty command, leaves out the global-options block; those
  // options are declared on the app itself.
  if (!command.empty())
    footer += say(lang, "Global options (before or after the command):") + "\n" +
              line("--home DIR", kHomeHelp) + line("-q, --quiet", kQuietHelp) + line("--json", kJsonHelp) +
              line("--version", kVersionHelp) + line("-h, --help", kHelpHelp) + "\n";
  return footer + say(lang, "Examples:") + "\n" + examples + "\n" +
         say(lang, command == "check" ? kCheckExitCodes : kExitCodes) + "\n";
}

void declare_collect_options(CLI::App& cmd, CollectArgs& a, Language lang) {
  // All three collect inputs are required, so CLI11 rejects a collect command that lacks any of
  // them.
  cmd.add_option(
         "--mode", a.mode,
         say(lang,
             "What ADDRESS is: item (one item page), list (one category or search listing of a shop),\n"
             "shop (every listing page of a whole shop)"))
      ->required()
      ->type_name("item|list|shop");
  cmd.add_option("address", a.address, say(lang, "The item, listing or shop address"))
      ->required()
      ->type_name("ADDRESS");
  cmd.add_option("--list", a.list,
                 say(lang,
                     "The list file (GBK, name||id||price||address per line); rows already in it are kept\n"
                     "and the new ones appended"))
      ->required()
      ->type_name("FILE");
}

// Every option of generate is declared here.
void declare_generate_options(CLI::App& cmd, GenerateArgs& a, Language lang) {
  cmd.add_option("--list", a.list,
                 say(lang, "The list file whose items are fetched; the items that fail stay in it"))
      ->required()
      ->type_name("FILE");
  cmd.add_option("--save", a.save,
                 say(lang,
                     "The data file, e.g. package/taobao.csv (\".csv\" is added when the name has no dot);\n"
                     "the pictures go to the folder of the same name beside it (package/taobao/)"))
      ->required()
      ->type_name("PATH");
  // One flag per setting that has one, in the order of the settings table.
  for (const Setting<LiveSettings>& setting : generation_setting_table()) {
    // Settings without a console flag can only be changed in the settings file.
    if (setting.console_flag.empty()) continue;
    const std::string flag(setting.console_flag), help(say(lang, setting.console_help)), key(setting.key);
    if (setting.type == SettingType::YesNo) {
      // The callback stores the yes text under the setting's key. The key is copied into the
      // lambda because the loop variable dies, and `a` is a member of the Args in run, which
      // outlives parsing.
      cmd.add_flag_callback(
          flag, [&a, key] { a.settings[key] = std::string(kSettingYes); }, help);
      continue;
    }
    // The type name is shown in help and in check_words' "needs a value" message. A Number shows
    // "min..max", and a Choice lists every value, e.g. min 1 and max 3 give "1|2|3".
    std::string type_name = "TEXT";
    if (setting.type == SettingType::Number)
      type_name = std::to_string(setting.min) + ".." + std::to_string(setting.max);
    if (setting.type == SettingType::Choice) {
      type_name.clear();
      for (long long n = setting.min; n <= setting.max; ++n)
        type_name += (type_name.empty() ? "" : "|") + std::to_string(n);
    }
    // operator[] makes an empty entry for every flagged setting at declaration time;
    // apply_setting_flags skips empty values, so an option never given leaves the live setting as
    // it was. Values stay text until that validation.
    cmd.add_option(flag, a.settings[key], help)->type_name(type_name);
  }
  cmd.add_flag("--resume", a.resume,
               say(lang,
                   "Go on with the unfinished run recorded beside the data file (FILE.journal), keeping\n"
                   "its finished items and pictures; without it such a run makes generate refuse to start"));
  auto* rules =
      cmd.add_option("--rules", a.rules,
                     say(lang, "Price, title and banned-word rules from FILE instead of options/rules.ini"))
          ->type_name("FILE");
  // excludes makes CLI11 reject --rules and --no-rules together.
  cmd.add_flag("--no-rules", a.no_rules,
               say(lang, "No rules: prices, titles and descriptions as the marketplace gives them"))
      ->excludes(rules);
  cmd.add_flag("--split", a.split,
               say(lang,
                   "A list longer than 1000 rows: packages of at most 1000 rows each, one after the other\n"
                   "(name-1.csv with pictures in name-1/, name-2.csv, ...)"));
}

// Every option of check is declared here.
void declare_check_options(CLI::App& cmd, CheckArgs& a, Language lang) {
  cmd.add_option("--package", a.package, say(lang, "Only the items that went into this data file"))
      ->type_name("FILE");
  cmd.add_option("--since", a.since, say(lang, "Only the items copied on or after this day"))
      ->type_name("YYYY-MM-DD");
  // --id takes one or more values into a vector, which becomes the catalogue filter's ID set.
  cmd.add_option("--id", a.ids, say(lang, "Only these items (offer IDs)"))->type_name("ID...");
  cmd.add_option("--changes", a.changes,
                 say(lang,
                     "Write every change to FILE.csv (UTF-8 for Excel): offer_id, title, what, before,\n"
                     "after, checked_at; what is price, sku_price, sku_added, sku_gone, out_of_stock,\n"
                     "back_in_stock, title or gone"))
      ->type_name("FILE.csv");
  cmd.add_option("--report", a.report,
                 say(lang, "Write a page of the changed and gone items (picture, before and after, link)"))
      ->type_name("FILE.html");
  cmd.add_option(
         "--list", a.list,
         say(lang, "Append the changed items' rows to this list file, for generate to make their update"))
      ->type_name("FILE");
}

void declare_catalogue_options(CLI::App& cmd, CatalogueArgs& a, Language lang) {
  // IsMember makes CLI11 reject any other action word during parsing.
  cmd.add_option("action", a.action, say(lang, "list, show, forget or export"))
      ->required()
      ->check(CLI::IsMember({"list", "show", "forget", "export"}))
      ->type_name("list|show|forget|export");
  // All remaining bare words go to args; which of them an action needs is left to the catalogue
  // command.
  cmd.add_option("args", a.words, say(lang, "show: the ID; forget: the IDs; export: the CSV file to write"))
      ->type_name("ID|FILE");
  cmd.add_option("--package", a.package, say(lang, "Only the items that went into this data file"))
      ->type_name("FILE");
  cmd.add_option("--shop", a.shop,
                 say(lang, "Only the items copied from this shop (its host or an address on it)"))
      ->type_name("HOST");
  cmd.add_option("--status", a.status, say(lang, "Only the items whose last check found this"))
      ->type_name("unchanged|changed|gone|not_checked");
  cmd.add_option("--since", a.since, say(lang, "Only the items copied on or after this day"))
      ->type_name("YYYY-MM-DD");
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

// Each optional field appears only when the command set it, so the line carries just exit_code,
// plus command when known, for a failed parse.
std::string json_line(const Summary& s) {
  // A command line too wrong to name a command reports no command.
  std::string j = "{";
  if (!s.command.empty()) j += "\"command\":" + json_text(s.command) + ",";
  j += "\"exit_code\":" + std::to_string(s.exit_code);
  if (s.collected_rows) j += ",\"collected_rows\":" + std::to_string(*s.collected_rows);
  if (s.report) {
    j += ",\"total\":" + std::to_string(s.report->total) +
         ",\"written\":" + std::to_string(s.report->written) +
         ",\"failed\":" + std::to_string(s.report->failures);
  }
  if (!s.data_file.empty()) j += ",\"data_file\":" + json_text(s.data_file);
  if (!s.picture_folder.empty()) j += ",\"picture_folder\":" + json_text(s.picture_folder);
  if (!s.list_file.empty()) j += ",\"list_file\":" + json_text(s.list_file);
  // Per-command counts, such as check's unchanged or gone, are added as plain name-number pairs in
  // the order the summary holds them.
  for (const auto& [name, count] : s.counts) j += "," + json_text(name) + ":" + std::to_string(count);
  if (!s.catalogue_file.empty()) j += ",\"catalogue_file\":" + json_text(s.catalogue_file);
  if (s.catalogue_items) j += ",\"catalogue_items\":" + std::to_string(*s.catalogue_items);
  if (!s.catalogue_error.empty()) j += ",\"catalogue_error\":" + json_text(s.catalogue_error);
  return j + "}";
}

// Prints every section once and every key of it once, from the settings tables.
template <typename Record>
void print_settings(std::ostream& out, std::span<const Setting<Record>> table, const Record& record,
                    std::string_view& section) {
  // The section name is passed by reference so that the second table carries on from the first
  // table's last section. A header is printed only when the section changes from one row to the
  // next.
  for (const Setting<Record>& setting : table) {
    if (setting.section != section) out << '[' << setting.section << "]\n";
    section = setting.section;
    // Values pass through address_for_display and then console escaping before printing.
    out << setting.key << '=' << escape_for_console(address_for_display(setting.access.get(record)));
    if (!setting.caption.empty()) out << "  (" << setting.caption << ')';
    out << '\n';
  }
}

// Prints the program folder, the settings file, every generation and server setting, and then the
// rules file. Only a rules file that cannot be loaded makes the exit code kExitUsage.
int settings(const Args& args, std::ostream& out, const Environment& env) {
  const std::filesystem::path home = home_folder(args, env, false);
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  const Language lang = args.common.language;
  out << say(lang, "program folder: ") << home.string() << '\n'
      << say(lang, "settings file: ") << options_file_path(home).string() << '\n';
  std::string_view section;
  print_settings(out, generation_setting_table(), live_settings_of(page, values, UnsetHyperlinks::MeanRemove),
                 section);
  print_settings(out, server_setting_table(), load_server_settings(home), section);
  const std::filesystem::path rules_file = rules_file_path(options_file_path(home));
  ExportRules rules;
  std::string error;
  // A rules file that fails to load is reported on standard output, and the command ends with the
  // usage code.
  if (!load_console_rules(home, "", false, rules, error)) {
    out << "rules file: " << error << '\n';
    return kExitUsage;
  }
  // A missing rules file is not an error; packages are then written without rules.
  if (!rules.present) {
    out << "rules file: " << rules_file.string() << " (none; packages as the marketplace gives them)\n";
    return kExitDone;
  }
  out << "rules file: " << rules_file.string() << "\n[" << kRulesSection << "]\n";
  for (const auto& [key, value] : export_rule_entries(rules))
    out << key << '=' << escape_for_console(value) << '\n';
  return kExitDone;
}

// At most one subcommand can be parsed, because run sets require_subcommand(0, 1), so the order of
// these tests only decides which name is tried first. The keys command is dispatched by run before
// this is called.
int run_parsed(CLI::App& app, CLI::App* collect_cmd, CLI::App* generate_cmd, CLI::App* check_cmd,
               CLI::App* settings_cmd, CLI::App* catalogue_cmd, const Args& args, std::ostream& out,
               std::ostream& err, const Environment& env, Summary& summary) {
  if (catalogue_cmd->parsed()) {
    summary.command = "catalogue";
    return catalogue(args, out, err, env, summary);
  }
  if (collect_cmd->parsed()) {
    summary.command = "collect";
    return collect(args, out, err, env, summary);
  }
  if (generate_cmd->parsed()) {
    summary.command = "generate";
    return generate(args, out, err, env, summary);
  }
  if (check_cmd->parsed()) {
    summary.command = "check";
    return check(args, out, err, env, summary);
  }
  if (settings_cmd->parsed()) {
    summary.command = "settings";
    return settings(args, out, env);
  }
  // With no command, the full top-level help goes to the error stream, and the summary stays
  // without a command, so --json prints nothing.
  err << kProgram << ": " << say(args.common.language, "no command given") << "\n\n" << app.help();
  return kExitUsage;
}

void translate_help_labels(CLI::App& app, Language lang) {
  // English keeps CLI11's own labels and only sets the help flag's text; other languages have the
  // section labels and the option group name translated too.
  if (lang == Language::English) {
    app.set_help_flag("-h,--help", kHelpHelp);
    return;
  }
  for (const char* label : {"Usage", "REQUIRED", "Positionals", "OPTIONS"})
    app.get_formatter()->label(label, say(lang, label));
  app.option_defaults()->group(say(lang, "Options"));
  app.set_help_flag("-h,--help", say(lang, kHelpHelp));
}

struct WordCheck {
  // Empty until a word names one of the commands; the usage-error JSON line then omits the
  // command.
  std::string command;  // the command named, if any
  std::string error;    // the first word that cannot be right, said plainly
  bool json = false;
  // Set by -h or --help anywhere before "--", so help is shown even when another word is wrong.
  bool asks_for_help = false;
};

// Reads the words as the parser will and names the first one that is wrong: an unknown command or
// option (with the nearest right one), or an option left without its value. The parser itself
// would report a missing required option first and hide the slip that caused it.
WordCheck check_words(const CLI::App& app, const std::vector<CLI::App*>& commands,
                      const std::vector<std::string>& words, Language lang) {
  // Only the first error is kept, because later words may be wrong only as a result of it. Scope
  // starts at the app and moves to a command once its name appears.
  WordCheck check;
  const CLI::App* current = &app;
  auto note = [&check](std::string error) {
    if (check.error.empty()) check.error = std::move(error);
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // After "--", every word is a plain argument, so checking stops.
    if (word == "--") break;
    // A word counts as an option if it starts with "--" or is exactly two characters like "-q". A
    // longer single-dash word, such as "-qx", is treated as an argument.
    if (word.size() > 1 && word[0] == '-' && (word[1] == '-' || word.size() == 2)) {
      const std::string name = word.substr(0, word.find('='));
      if (name == "-h" || name == "--help") check.asks_for_help = true;
      if (name == "--json") check.json = true;
      const CLI::Option* option = current->get_option_no_throw(name);
      // Global options are accepted after a command too, because the app uses fallthrough.
      if (!option && current != &app) option = app.get_option_no_throw(name);
      if (!option) {
        std::vector<std::string> known;
        // Suggestions draw on the long names of both the current command and the app.
        for (const CLI::App* scope : {current, &app})
          for (const CLI::Option* o : scope->get_options())
            for (const std::string& long_name : o->get_lnames()) known.push_back("--" + long_name);
        const std::string near = nearest_word(name, known);
        note(say(lang, "unknown option {}", {name}) +
             (near.empty() ? "" : say(lang, "; did you mean {}?", {near})));
        continue;
      }
      // An option that needs a value, given without "=", must be followed by a word that does not
      // look like an option. For example, "--list -q" reports that --list needs a value. When the
      // value is there, it is skipped so it is not read as a command.
      if (option->get_items_expected_min() > 0 && word.find('=') == std::string::npos) {
        if (i + 1 >= words.size() || (words[i + 1].size() > 1 && words[i + 1][0] == '-')) {
          note(say(lang, "{} needs a value ({})", {name, option->get_type_name()}));
          continue;
        }
        ++i;
      }
      continue;
    }
    // Once a command is named, remaining bare words are its positional arguments and are not
    // checked.
    if (current != &app) continue;  // the command's own argument
    if (word == "help") continue;
    const auto named = std::find_if(commands.begin(), commands.end(),
                                    [&word](const CLI::App* c) { return c->get_name() == word; });
    if (named != commands.end()) {
      current = *named;
      check.command = word;
      continue;
    }
    std::vector<std::string> names;
    for (const CLI::App* c : commands) names.push_back(c->get_name());
    const std::string near = nearest_word(word, names);
    note(say(lang, "unknown command {}", {word}) +
         (near.empty() ? "" : say(lang, "; did you mean {}?", {near})));
    // An unknown command ends the scan, because the words after it cannot be matched to any scope.
    break;
  }
  return check;
}

}  // namespace

// Walks the generation settings in table order and validates each flagged value with setting_value
// before storing it. The first bad value stops the walk with an error, so settings earlier in the
// table may already have been set on live.
bool detail::apply_setting_flags(const GenerateArgs& a, LiveSettings& live, std::string& error,
                                 Language lang) {
  for (const Setting<LiveSettings>& setting : generation_setting_table()) {
    const auto given = a.settings.find(std::string(setting.key));
    if (given == a.settings.end() || given->second.empty()) continue;
    if (!setting_value(setting.type, setting.min, setting.max, given->second)) {
      std::string range = setting_range_text(setting.type, setting.min, setting.max);
      // The range text's joining words are translated in place, one occurrence of each; for
      // example, "1 to 5" keeps its numbers and gets the translated " to ".
      for (const char* joint : {" or ", " to "})
        if (const size_t at = range.find(joint); at != std::string::npos)
          range.replace(at, std::string_view(joint).size(), say(lang, joint));
      error = say(lang, "{} must be {}, not {}", {std::string(setting.console_flag), range, given->second});
      return false;
    }
    setting.access.set(live, given->second);
  }
  return true;
}

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, const Environment& env) {
  Args args;
  // A language set in the environment overrides the process language, which lets callers fix the
  // output language.
  const Language lang = env.language ? *env.language : language_of_process();
  args.common.language = lang;
  const std::string version = std::string(kProgram) + " " + KESTROVA_VERSION;
  CLI::App app(say(lang, "Collects marketplace items into a list file and writes import packages for them."),
               kProgram);
  translate_help_labels(app, lang);
  app.set_version_flag("--version", version, say(lang, kVersionHelp));
  app.footer(command_footer(lang, ""));
  // fallthrough passes options a subcommand does not know to the app, so --json or --home may come
  // after the command.
  app.fallthrough();
  app.add_option("--home", args.common.home, say(lang, kHomeHelp))->type_name("DIR");
  app.add_flag("-q,--quiet", args.common.quiet, say(lang, kQuietHelp));
  app.add_flag("--json", args.common.json, say(lang, kJsonHelp));

  CLI::App* collect_cmd = app.add_subcommand(
      "collect", say(lang, "Add the item, the shop listing or the whole shop at ADDRESS to a list file"));
  declare_collect_options(*collect_cmd, args.collect, lang);
  CLI::App* generate_cmd =
      app.add_subcommand("generate", say(lang, "Write the import package for the items of a list file"));
  declare_generate_options(*generate_cmd, args.generate, lang);
  CLI::App* check_cmd = app.add_subcommand(
      "check", say(lang,
                   "Fetch the copied items again and report what changed since the last look: prices,\n"
                   "SKUs, stock, titles, closed offers"));
  declare_check_options(*check_cmd, args.check, lang);
  CLI::App* settings_cmd =
      app.add_subcommand("settings", say(lang, "Print the current settings (secrets never shown)"));
  CLI::App* keys_cmd = app.add_subcommand(
      "keys", say(lang,
                  "Your own key pairs, kept on this computer: add APPKEY (the secret from standard input), "
                  "list, remove APPKEY, test [APPKEY] (one signed request to the gateway)"));
  keys_cmd->add_option("action", args.keys.action, say(lang, "add, list, remove or test"))
      ->required()
      ->check(CLI::IsMember({"add", "list", "remove", "test"}))
      ->type_name("add|list|remove|test");
  keys_cmd
      ->add_option("appkey", args.keys.appkey, say(lang, "The app key (add, remove; test: only this pair)"))
      ->type_name("APPKEY");
  CLI::App* catalogue_cmd = app.add_subcommand(
      "catalogue", say(lang,
                       "The items copied into packages: list, show ID, forget ID... (or --package FILE), "
                       "export FILE.csv"));
  declare_catalogue_options(*catalogue_cmd, args.catalogue, lang);
  const std::vector<CLI::App*> commands = {collect_cmd,  generate_cmd, check_cmd,
                                           settings_cmd, keys_cmd,     catalogue_cmd};
  for (CLI::App* cmd : commands) {
    translate_help_labels(*cmd, lang);
    cmd->group(say(lang, "Commands"));
    cmd->set_version_flag("--version", version, say(lang, kVersionHelp));
    cmd->footer(command_footer(lang, cmd->get_name()));
  }
  // Zero commands is allowed by the parser so --version and --help work alone; run_parsed reports
  // a missing command itself.
  app.require_subcommand(0, 1);

  // "help" and "help COMMAND" read as --help.
  std::vector<std::string> words = argv;
  size_t first = 0;
  while (first < words.size() && words[first].rfind("-", 0) == 0) first += words[first] == "--home" ? 2 : 1;
  if (first < words.size() && words[first] == "help" && first + 2 >= words.size()) {
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(first));
    words.push_back("--help");
  }
  const WordCheck checked = check_words(app, commands, words, lang);
  auto usage_error = [&](const std::string& message) {
    err << kProgram << ": " << message << '\n'
        << say(lang, "Run '{} --help' for more information.", {kProgram}) << '\n';
    if (checked.json) {
      Summary failed;
      failed.command = checked.command;
      failed.exit_code = kExitUsage;
      out << json_line(failed) << '\n' << std::flush;
    }
    return kExitUsage;
  };
  // A slip found by the pre-scan is reported only when no help was asked for; with -h, help is
  // shown anyway.
  if (!checked.error.empty() && !checked.asks_for_help) return usage_error(checked.error);
  try {
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // CLI11's parse of a vector takes its words from the back, so they are handed over in reverse.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help shown is that of the parsed subcommand if there is one, with the program name as
    // prefix, else the top-level help.
    CLI::App* shown = &app;
    for (CLI::App* cmd : commands)
      if (cmd->parsed()) shown = cmd;
    out << shown->help(shown == &app ? "" : kProgram);
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    out << version << '\n';
    return kExitDone;
  } catch (const CLI::RequiredError& e) {
    std::string what = e.what();
    // CLI11's "X is required" message is rebuilt through say, so it can be translated; for
    // example, "--list is required" keeps "--list" as the argument.
    const size_t at = what.find(" is required");
    return usage_error(at == std::string::npos ? what : say(lang, "{} is required", {what.substr(0, at)}));
  } catch (const CLI::ParseError& e) {
    return usage_error(e.what());
  } catch (const std::exception& e) {
    return usage_error(e.what());
  }

  Summary summary;
  int code = kExitUsage;
  try {
    if (keys_cmd->parsed()) {
      summary.command = "keys";
      code = keys(args, out, err, env, summary);
    } else {
      code = run_parsed(app, collect_cmd, generate_cmd, check_cmd, settings_cmd, catalogue_cmd, args, out,
                        err, env, summary);
    }
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    code = kExitUsage;
  }
  // A start-up cut short by Ctrl-C is an interruption, not a failed start-up.
  if (code == kExitStartup && env.interrupted && env.interrupted->load()) code = kExitInterrupted;
  // The JSON line is written only when a command ran; failed parses wrote theirs in usage_error.
  if (args.common.json && !summary.command.empty()) {
    summary.exit_code = code;
    out << json_line(summary) << '\n';
  }
  out << std::flush;
  return code;
}

}  // namespace kestrova::cli
