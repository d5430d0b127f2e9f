#pragma once
// What must hold for any bytes found in options.ini: loading gives values the program knows, and a
// save on top of them reads back as saved while SERVER keeps its values. Shared by the libFuzzer
// target and by the test that replays the saved corpus.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "base/server_settings.h"
#include "settings/settings_store.h"

namespace kestrova::fuzz {

// A program folder of this process's own, made once.
inline const std::filesystem::path& settings_home() {
  static const std::filesystem::path home = [] {
    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path(ec);
    std::filesystem::path h = base / ("kestrova-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(h / "options", ec);
    return h;
  }();
  return home;
}

inline bool same_server(const ServerSettings& a, const ServerSettings& b) {
  return a.config_endpoint == b.config_endpoint && a.api_gateway_host == b.api_gateway_host &&
         a.detail_host == b.detail_host && a.tmall_detail_host == b.tmall_detail_host &&
         a.taobao_detail_host == b.taobao_detail_host && a.news_page == b.news_page &&
         a.help_page == b.help_page && a.service_page == b.service_page && a.fetch_timeout == b.fetch_timeout;
}

// Returns "" when every check holds, else a description of the first broken one.
inline std::string exercise_settings(const uint8_t* data, size_t size) {
  const std::filesystem::path& home = settings_home();
  const std::filesystem::path file = options_file_path(home);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  SettingsPage page;
  SettingsValues values;
  load_settings(file, page, values);
  const int handling = option_number(values.failed_image_handling.load());
  if (handling < 0 || handling > 3) return "failed-image handling out of range";
  const int kind = option_number(values.output_kind.load());
  if (kind != 4 && kind != 5) return "output kind neither 4 nor 5";
  const int links = option_number(page.hyperlink_choice);
  if (links < 0 || links > 3) return "hyperlink choice out of range";
  if (page.replacement_link.size() > 4 * 10239) return "value longer than the profile buffer";
  const ServerSettings server = load_server_settings(home);
  if (server.fetch_timeout <= 0) return "time-out not positive";

  SettingsPage chosen;
  chosen.download_description_images = true;
  chosen.taobao_only = false;
  chosen.failure_handling_text = kFailureDelete;
  chosen.hyperlink_choice = HyperlinkHandling::Replace;
  chosen.replacement_link = "http://example.test/shop?a=1&b=2";
  chosen.business_assistant = true;
  SettingsValues saved_values;
  const SaveOutcome saved = save_settings(file, chosen, saved_values);
  if (!saved.saved) return "save failed: " + saved.message;
  SettingsPage back;
  SettingsValues back_values;
  load_settings(file, back, back_values);
  if (!back.download_description_images || back.taobao_only) return "check boxes read back otherwise";
  if (back_values.failed_image_handling.load() != FailedImageHandling::Delete)
    return "failed-image handling read back otherwise";
  if (back.hyperlink_choice != HyperlinkHandling::Replace || back.replacement_link != chosen.replacement_link)
    return "links read back otherwise";
  if (back_values.output_kind.load() != OutputKind::BusinessAssistant)
    return "output kind read back otherwise";
  if (!same_server(server, load_server_settings(home))) return "saving the page changed SERVER";
  return "";
}

}  // namespace kestrova::fuzz
