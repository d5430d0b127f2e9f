/*
 * Helpers shared by the console commands. They cover choosing the program folder, printing errors
 * prefixed with the program name, and loading server settings together with extra trusted
 * certificates. They also load key pairs, trying the configuration address before the pairs kept
 * on this computer, and the export rules, and they test the interrupt flag and --since days.
 */
#include <cerrno>
#include <exception>
#include <ostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/platform.h"
#include "cli/commands.h"
#include "net/trusted_certificates.h"
#include "settings/local_keys.h"
#include "settings/rules_file.h"
#include "text/address_text.h"
#include "text/codepage.h"

namespace kestrova::cli::detail {

// The order is --home, then env.home, then the settings folder under the program folder. `create`
// matters only for that last case.
std::filesystem::path home_folder(const Args& args, const Environment& env, bool create) {
  if (!args.common.home.empty()) return platform::path_from_utf8(args.common.home);
  if (env.home) return *env.home;
  return data_folders(program_folder(), create).settings;
}

int fail(std::ostream& err, const std::string& message, int code) {
  err << kProgram << ": " << message << '\n';
  return code;
}

std::string foreign_keys_text(Language lang, const std::filesystem::path& file) {
  return say(lang, "{} was saved by another Windows user or on another computer: add the pair again",
             {file.string()});
}

// A ca_file that cannot be used is only a warning; the settings are returned anyway.
ServerSettings load_server(const std::filesystem::path& home, std::ostream& err, Language lang) {
  ServerSettings server = load_server_settings(home);
  const std::string trust_error = trust_extra_certificates(server, home);
  if (!trust_error.empty())
    err << kProgram << ": " << say(lang, "ca_file not used: {}", {trust_error}) << '\n';
  return server;
}

// Keys are tried from the configuration address first. The interrupt is checked before the result,
// so a Ctrl-C during the fetch stops start-up even if pairs came back. Only when both sources are
// empty are the reasons printed.
bool load_key_pool(const ServerSettings& server, const std::filesystem::path& home, ConsoleShell& shell,
                   ApiKeyPool& pool, std::ostream& err, Language lang, const std::atomic<bool>* interrupt) {
  std::string reason;
  pool = fetch_key_pool(server, &shell, &reason, interrupt);
  if (interrupt && interrupt->load()) {
    err << kProgram << ": " << say(lang, "interrupted during start-up; nothing was changed") << '\n'
        << std::flush;
    return false;
  }
  if (!pool.empty()) return true;
  bool foreign = false;
  // `foreign` reports a pairs file that could not be read because it was sealed elsewhere; an
  // empty pool alone would not say why.
  pool = read_local_keys(local_keys_path(home), &foreign);
  if (!pool.empty()) return true;
  if (foreign) err << kProgram << ": " << foreign_keys_text(lang, local_keys_path(home)) << '\n';
  err << kKeyPoolFailedMessage << '\n'
      << kProgram << ": "
      << say(lang, "start-up failed: {}: {}", {address_for_display(configuration_address(server)), reason})
      << '\n'
      << kProgram << ": "
      << say(lang,
             "no key pairs: set config_endpoint in {} or add your own pair with\n"
             "  kestrova-cli keys add APPKEY    (then type the secret and press Enter)",
             {options_file_path(home).string()})
      << '\n'
      << std::flush;
  return false;
}

bool interrupt_requested(const Environment& env) { return env.interrupted && env.interrupted->load(); }

bool load_console_rules(const std::filesystem::path& home, const std::string& file, bool none,
                        ExportRules& rules, std::string& error) {
  // Reset first, so a failed load never leaves an earlier caller's rules in place.
  rules = ExportRules{};
  if (none) return true;
  const std::filesystem::path path =
      file.empty() ? rules_file_path(options_file_path(home)) : std::filesystem::path(file);
  std::error_code ec;
  // Only a named file must exist. A missing default file is left to load_export_rules.
  if (!file.empty() && !std::filesystem::is_regular_file(path, ec)) {
    error = "--rules: no such file: " + file;
    return false;
  }
  RulesLoad load = load_export_rules(path);
  error = load.error;
  rules = std::move(load.rules);
  return error.empty();
}

// A day as "2026-12-01".
bool is_day(const std::string& text) {
  // "2026-1-01" fails on length, and "2026-13-01" passes the digit scan but fails on month 13.
  // std::stoi cannot throw here, because the digits were checked first.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  const int month = std::stoi(text.substr(5, 2)), day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace kestrova::cli::detail
