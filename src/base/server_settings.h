#pragma once
// Addresses of the outside services, section SERVER of options.ini. Their keys and defaults are
// the table in server_settings.cpp.
#include <filesystem>
#include <span>
#include <string>

#include "base/defaults.h"
#include "base/setting_table.h"

namespace kestrova {

struct ServerSettings {
  ServerSettings();             // every key at its default
  std::string config_endpoint;  // "/logo.xml" is appended
  std::string api_gateway_host;
  std::string detail_host;
  std::string tmall_detail_host;
  std::string taobao_detail_host;
  std::string news_page;          // empty: the bundled start text
  std::string help_page;          // empty: the bundled help page
  std::string service_page;       // customer-service address
  int fetch_timeout = 0;          // seconds, the page fetcher's default time-out
  int max_page_mb = 0;            // a page body past this many MB is a failed fetch
  long long max_image_bytes = 0;  // a longer image body is a failed download
  std::string ca_file;            // PEM certificates trusted besides the system's; empty: none
};

// Every SERVER key, in the order it is written and printed.
std::span<const Setting<ServerSettings>> server_setting_table();

// Reads section SERVER of <program folder>/options/options.ini; missing or bad keys keep the defaults.
ServerSettings load_server_settings(const std::filesystem::path& program_folder);

// Writes every SERVER key (used by the simulator's --write-home), keeping the rest of the file.
// Creates the options folder when it is missing.
bool save_server_settings(const std::filesystem::path& program_folder, const ServerSettings& s);

std::filesystem::path options_file_path(const std::filesystem::path& program_folder);

}  // namespace kestrova
