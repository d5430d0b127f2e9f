#include <cerrno>
#include <exception>
#include <ostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "cli/commands.h"
#include "settings/export_rules.h"
#include "text/codepage.h"

namespace kestrova::cli::detail {

std::filesystem::path home_folder(const Args& args, const Environment& env) {
  if (!args.common.home.empty()) return args.common.home;
  if (env.home) return *env.home;
  return data_folders(program_folder()).settings;
}

int fail(std::ostream& err, const std::string& message, int code) {
  err << kProgram << ": " << message << '\n';
  return code;
}

bool load_key_pool(const ServerSettings& server, ConsoleShell& shell, ApiKeyPool& pool, std::ostream& err) {
  std::string reason;
  pool = fetch_key_pool(server, &shell, &reason);
  if (pool.empty()) {
    err << kKeyPoolFailedMessage << '\n'
        << kProgram << ": start-up failed: " << configuration_address(server) << ": " << reason << '\n'
        << std::flush;
    return false;
  }
  return true;
}

bool interrupt_requested(const Environment& env) { return env.interrupted && env.interrupted->load(); }

bool load_console_rules(const std::filesystem::path& home, const std::string& file, bool none,
                        ExportRules& rules, std::string& error) {
  rules = ExportRules{};
  if (none) return true;
  const std::filesystem::path path =
      file.empty() ? rules_file_path(options_file_path(home)) : std::filesystem::path(file);
  std::error_code ec;
  if (!file.empty() && !std::filesystem::is_regular_file(path, ec)) {
    error = "--rules: no such file: " + file;
    return false;
  }
  RulesLoad load = load_export_rules(path);
  error = load.error;
  rules = std::move(load.rules);
  return error.empty();
}

}  // namespace kestrova::cli::detail
