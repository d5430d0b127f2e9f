#pragma once
// Addresses of the outside services, section SERVER of options.ini. Defaults live here only.
#include <filesystem>
#include <string>

#include "base/defaults.h"

namespace kestrova {

struct ServerSettings {
  std::string config_endpoint = "http://config.kestrova.localhost";  // "/logo.xml" is appended
  std::string api_gateway_host = "gw.open.1688.com";
  std::string detail_host = "detail.1688.com";
  std::string tmall_detail_host = "detail.tmall.com";
  std::string taobao_detail_host = "item.taobao.com";
  std::string news_page;                            // empty: the bundled start text
  std::string help_page;                            // empty: the bundled help page
  std::string service_page;                         // customer-service address
  int fetch_timeout = kDefaultFetchTimeoutSeconds;  // seconds, the page fetcher's default time-out
  int max_page_mb = kDefaultMaxPageMb;              // a page body past this many MB is a failed fetch
};

// Reads section SERVER of <program folder>/options/options.ini; missing keys keep the defaults.
ServerSettings load_server_settings(const std::filesystem::path& program_folder);

// Writes every SERVER key (used by the simulator's --write-home), keeping the rest of the file.
// Creates the options folder when it is missing.
bool save_server_settings(const std::filesystem::path& program_folder, const ServerSettings& s);

std::filesystem::path options_file_path(const std::filesystem::path& program_folder);

}  // namespace kestrova
