#include "base/server_settings.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ini_file.h"
#include "text/number.h"
#include "text/slicing.h"

namespace kestrova {
namespace {

constexpr const char* kSection = "SERVER";
constexpr int kMaxFetchTimeout = 24 * 3600;
constexpr int kMaxPageMb = 4096;

// The text keys and where each one lives in the record.
const std::pair<const char*, std::string ServerSettings::*> kTextKeys[] = {
    {"config_endpoint", &ServerSettings::config_endpoint},
    {"api_gateway_host", &ServerSettings::api_gateway_host},
    {"detail_host", &ServerSettings::detail_host},
    {"tmall_detail_host", &ServerSettings::tmall_detail_host},
    {"taobao_detail_host", &ServerSettings::taobao_detail_host},
    {"news_page", &ServerSettings::news_page},
    {"help_page", &ServerSettings::help_page},
    {"service_page", &ServerSettings::service_page},
};

}  // namespace

std::filesystem::path options_file_path(const std::filesystem::path& program_folder) {
  return program_folder / "options" / "options.ini";
}

ServerSettings load_server_settings(const std::filesystem::path& program_folder) {
  const auto file = options_file_path(program_folder);
  ServerSettings s;
  for (const auto& [key, member] : kTextKeys) {
    std::string value = trim_blanks(ini_read(file, kSection, key));
    if (!value.empty()) s.*member = std::move(value);
  }
  // A time-out that is not a whole number of seconds in range keeps the default.
  const std::string timeout = trim_blanks(ini_read(file, kSection, "fetch_timeout"));
  const std::optional<int> seconds = read_integer<int>(timeout);
  if (seconds && *seconds > 0 && *seconds <= kMaxFetchTimeout) s.fetch_timeout = *seconds;
  // Likewise a page limit that is not a whole number of MB in range.
  const std::optional<int> mb = read_integer<int>(trim_blanks(ini_read(file, kSection, "max_page_mb")));
  if (mb && *mb > 0 && *mb <= kMaxPageMb) s.max_page_mb = *mb;
  return s;
}

bool save_server_settings(const std::filesystem::path& program_folder, const ServerSettings& s) {
  const auto file = options_file_path(program_folder);
  // Unlike the settings page, the demo home is set up from nothing, so the folder is made here.
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, member] : kTextKeys) entries.emplace_back(key, s.*member);
  entries.emplace_back("fetch_timeout", std::to_string(s.fetch_timeout));
  entries.emplace_back("max_page_mb", std::to_string(s.max_page_mb));
  return ini_write_keys(file, kSection, entries);
}

}  // namespace kestrova
