#pragma once
// What the console commands share: their parsed options, what --json reports, and the helpers for
// the program folder, list files and start-up. Internal to src/cli/.
#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/export_rules.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "base/shell.h"
#include "cli/cli_app.h"
#include "cli/console_shell.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "settings/key_pool.h"

namespace kestrova::cli::detail {

inline constexpr const char* kProgram = "kestrova-cli";

// The options every command takes, declared once on the top level (they may stand before or
// after the command).
struct CommonArgs {
  std::string home;
  bool quiet = false;
  bool json = false;
  Language language = Language::English;
};

struct CollectArgs {
  std::string mode;
  std::string address;
  std::string list;
};

struct GenerateArgs {
  std::string list;
  std::string save;
  std::map<std::string, std::string> settings;  // by options.ini key: the text its console flag gave
  bool resume = false;
  bool split = false;
  std::string rules;      // --rules FILE: another rules file than the one beside options.ini
  bool no_rules = false;  // --no-rules: the package as the marketplace gives it
};

struct KeysArgs {
  std::string action;  // add, list or remove
  std::string appkey;
};

struct CheckArgs {
  std::string package;           // only the items that went into this data file
  std::string since;             // only the items copied on or after this day, YYYY-MM-DD
  std::vector<std::string> ids;  // only these items
  std::string changes;           // --changes FILE.csv
  std::string report;            // --report FILE.html
  std::string list;              // --list FILE: the changed items' rows are appended
};

struct CatalogueArgs {
  std::string action;              // list, show, forget or export
  std::vector<std::string> words;  // show: the ID; forget: IDs; export: the CSV file
  std::string package;             // --package FILE: the items that went into this data file
  std::string shop;                // --shop HOST (or an address on it)
  std::string status;              // --status: the last check's outcome
  std::string since;               // --since YYYY-MM-DD: copied on or after this day
};

struct Args {
  CommonArgs common;
  KeysArgs keys;
  CatalogueArgs catalogue;
  CollectArgs collect;
  GenerateArgs generate;
  CheckArgs check;
};

// What --json reports; fields that do not apply stay out.
struct Summary {
  std::string command;
  int exit_code = 0;
  std::optional<int> collected_rows;
  std::optional<CompletionReport> report;
  std::string data_file;
  std::string picture_folder;
  std::string list_file;
  std::vector<std::pair<std::string, long long>> counts;  // by name, in this order
  std::string catalogue_file;
  std::optional<int> catalogue_items;  // listed, shown, exported or forgotten
  std::string catalogue_error;         // why the catalogue did not record or answer
};

// `create` false: only find it (a command that reads creates no folder).
std::filesystem::path home_folder(const Args& args, const Environment& env, bool create = true);
bool interrupt_requested(const Environment& env);

// Prints "kestrova-cli: MESSAGE" on the error stream and returns `code`.
int fail(std::ostream& err, const std::string& message, int code = kExitUsage);

// The SERVER settings of `home`, with their extra trusted certificates taken; a ca_file that
// cannot be used is a warning on `err` (https then trusts the system's certificates alone).
ServerSettings load_server(const std::filesystem::path& home, std::ostream& err, Language lang);

// The pairs file `file` was sealed by another Windows user or on another computer.
std::string foreign_keys_text(Language lang, const std::filesystem::path& file);

// The configuration address's pairs, else the ones kept on this computer (`home`); false when
// start-up cannot go on: no key pairs, or `interrupt` turned true while fetching them.
bool load_key_pool(const ServerSettings& server, const std::filesystem::path& home, ConsoleShell& shell,
                   ApiKeyPool& pool, std::ostream& err, Language lang,
                   const std::atomic<bool>* interrupt = nullptr);

// The settings the generate flags gave, over `live`; false and `error` for a value out of range.
bool apply_setting_flags(const GenerateArgs& a, LiveSettings& live, std::string& error,
                         Language lang = Language::English);

// The export rules in force: `file` when given, else rules.ini beside options.ini; none with
// `none`. False and `error` for a file that is missing (when named) or malformed.
bool load_console_rules(const std::filesystem::path& home, const std::string& file, bool none,
                        ExportRules& rules, std::string& error);

// The commands: each returns its exit code and fills in what --json reports.
int collect(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary& summary);
int keys(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary& summary);
int generate(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
             Summary& summary);
int check(const Args& args, std::ostream& out, std::ostream& err, const Environment& env, Summary& summary);
int catalogue(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
              Summary& summary);

// A day written "2026-12-01", for --since.
bool is_day(const std::string& text);

}  // namespace kestrova::cli::detail
