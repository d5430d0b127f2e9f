// What every catalogue store shares: names, places and keys, none of them SQLite's.
#include "catalogue/catalogue_store.h"

#include <system_error>

#include "base/server_settings.h"

namespace kestrova {

const char* check_outcome_name(CheckOutcome outcome) {
  switch (outcome) {
    case CheckOutcome::Unchanged:
      return "unchanged";
    case CheckOutcome::Changed:
      return "changed";
    case CheckOutcome::Gone:
      return "gone";
    case CheckOutcome::NotChecked:
      return "not_checked";
  }
  return "not_checked";
}

std::optional<CheckOutcome> check_outcome_of(std::string_view name) {
  for (CheckOutcome o :
       {CheckOutcome::Unchanged, CheckOutcome::Changed, CheckOutcome::Gone, CheckOutcome::NotChecked})
    if (name == check_outcome_name(o)) return o;
  return std::nullopt;
}

std::filesystem::path catalogue_file_path(const std::filesystem::path& settings_folder) {
  return options_file_path(settings_folder).parent_path() / "catalogue.db";
}

std::string catalogue_file_name(const std::filesystem::path& data_file) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(data_file, ec);
  if (ec) p = data_file;
  return [&] {
    const auto u8 = p.lexically_normal().u8string();
    return std::string(u8.begin(), u8.end());
  }();
}

std::string catalogue_shop_of(std::string_view address) {
  std::size_t start = address.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  std::size_t end = address.find_first_of("/?#", start);
  std::string host(
      address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return host;
}

}  // namespace kestrova
