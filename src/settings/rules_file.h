#pragma once
// options/rules.ini: section [RULES], GBK like options.ini (UTF-8 when it starts with a byte-order
// mark). Every key is optional; a value that is not one the key takes stops the start with the key
// and the line, so a typo never turns into a silent default.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/export_rules.h"

namespace kestrova {

inline constexpr const char* kRulesSection = "RULES";

// rules.ini beside options.ini.
std::filesystem::path rules_file_path(const std::filesystem::path& options_file);

struct RulesLoad {
  ExportRules rules;  // `present` false when there is no file
  std::string error;  // "" when the file read well (or there is none)
};

// The rules of `file`; a missing file gives no rules and no error. The window and the console
// both load through this.
RulesLoad load_export_rules(const std::filesystem::path& file);
// The same for bytes already read; `source` names them in errors.
RulesLoad parse_export_rules(std::string_view bytes, const std::string& source);

// Each key's text in `file` as the reader takes it (unquoted), a malformed value too, or the
// default's text when the key is missing. `error` is set only when the file cannot be read.
std::vector<std::pair<std::string, std::string>> rules_file_values(const std::filesystem::path& file,
                                                                   std::string& error);

struct RulesSave {
  bool saved = false;
  ExportRules rules;  // as read back from the values
  std::string key;    // the key whose value was refused ("" when none was)
  std::string error;  // "" when saved
};
// Checks every key = value as the reader would (and that it fits one GBK line), then writes them
// into [RULES], keeping the file's other lines. Nothing is written when one value is refused.
RulesSave save_export_rules(const std::filesystem::path& file,
                            const std::vector<std::pair<std::string, std::string>>& values);

// Sets one key from its text; the reason when the text is none of its values ("" when set).
std::string set_export_rule(ExportRules& rules, std::string_view key, std::string_view value);
// Every key with its value as the file would hold it, in the file's order.
std::vector<std::pair<std::string, std::string>> export_rule_entries(const ExportRules& rules);

}  // namespace kestrova
