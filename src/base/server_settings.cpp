/*
 * Declares section SERVER of options.ini as one table of settings, and the constructor, loading
 * and saving all walk it. The constructor sends each default through the key's setter. Loading
 * hands each stored text to apply_setting, which trims it and falls back to the default when it is
 * empty or bad. Saving writes each member's current stored text in table order. A new key needs
 * one table line and its ServerSettings member.
 */
#include "base/server_settings.h"

#include <climits>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ini_file.h"

namespace kestrova {
namespace {

using S = ServerSettings;
constexpr std::string_view kSection = "SERVER";

// A text key: blanks around it dropped, empty reads as the default.
constexpr Setting<S> text_key(std::string_view key, std::string_view default_text, std::string_view caption,
                              SettingAccess<S> access) {
  // setting_value accepts any text for a Text key, so only an empty or all-blank value falls back
  // to the default.
  return {.section = kSection,
          .key = key,
          .type = SettingType::Text,
          .default_text = default_text,
          .caption = caption,
          .trimmed = true,
          .access = access};
}

// A number key: a value that is not a whole number in range keeps the default.
constexpr Setting<S> number_key(std::string_view key, std::string_view default_text, long long max,
                                std::string_view caption, SettingAccess<S> access) {
  // min is 1, so a stored 0 or a negative number falls back to the default. For example,
  // fetch_timeout "90000" is above 24*3600 = 86400 and also reads as the default.
  return {.section = kSection,
          .key = key,
          .type = SettingType::Number,
          .default_text = default_text,
          .min = 1,
          .max = max,
          .caption = caption,
          .trimmed = true,
          .access = access};
}

// member_access picks each member by pointer, so the member's type decides how its text is parsed;
// the number defaults come from the constants through number_text.
constexpr Setting<S> kTable[] = {
    text_key("config_endpoint", "http://config.kestrova.localhost", "配置地址",
             member_access<&S::config_endpoint>()),
    text_key("api_gateway_host", "gw.open.1688.com", "接口网关", member_access<&S::api_gateway_host>()),
    text_key("detail_host", "detail.1688.com", "商品页主机", member_access<&S::detail_host>()),
    text_key("tmall_detail_host", "detail.tmall.com", "天猫商品页主机",
             member_access<&S::tmall_detail_host>()),
    text_key("taobao_detail_host", "item.taobao.com", "淘宝商品页主机",
             member_access<&S::taobao_detail_host>()),
    text_key("news_page", "", "开始页", member_access<&S::news_page>()),
    text_key("help_page", "", "帮助页", member_access<&S::help_page>()),
    text_key("service_page", "", "在线客服", member_access<&S::service_page>()),
    number_key("fetch_timeout", number_text<kDefaultFetchTimeoutSeconds>(), 24 * 3600, "网页超时（秒）",
               member_access<&S::fetch_timeout>()),
    number_key("max_page_mb", number_text<kDefaultMaxPageMb>(), 4096, "网页上限（MB）",
               member_access<&S::max_page_mb>()),
    number_key("max_image_bytes", number_text<kDefaultMaxImageBytes>(), LLONG_MAX, "图片上限（字节）",
               member_access<&S::max_image_bytes>()),
    text_key("ca_file", "", "信任的证书", member_access<&S::ca_file>()),
};

}  // namespace

ServerSettings::ServerSettings() {
  // The defaults go through the same setter as stored text, so the int and long long members get
  // their numbers by parsing the default digits.
  for (const Setting<S>& s : kTable) s.access.set(*this, s.default_text);
}

std::span<const Setting<ServerSettings>> server_setting_table() { return kTable; }

std::filesystem::path options_file_path(const std::filesystem::path& program_folder) {
  return program_folder / "options" / "options.ini";
}

ServerSettings load_server_settings(const std::filesystem::path& program_folder) {
  const auto file = options_file_path(program_folder);
  ServerSettings s;
  for (const Setting<S>& setting : kTable)
    apply_setting(setting, s, ini_read(file, std::string(setting.section), std::string(setting.key)));
  return s;
}

bool save_server_settings(const std::filesystem::path& program_folder, const ServerSettings& s) {
  const auto file = options_file_path(program_folder);
  // Unlike the settings page, the demo home is set up from nothing, so the folder is made here.
  std::error_code ec;
  // The error_code overload does not throw; a folder that could not be made is left for the write
  // to meet.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const Setting<S>& setting : kTable)
    entries.emplace_back(std::string(setting.key), setting.access.get(s));
  return ini_write_keys(file, std::string(kSection), entries);
}

}  // namespace kestrova
