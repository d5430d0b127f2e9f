#pragma once
// What must hold for any text given as an item's title and description: the clean-up leaves a
// text that stands inside a quoted field, the two description image passes end and write only
// inside the main-image folder, and the hyperlink passes end. Shared by the libFuzzer target and
// by the test that replays the saved corpus; both link description_fake_download.h.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "generate/description_cleanup.h"
#include "generate/item_images.h"
#include "generate/item_record.h"
#include "text/codepage.h"

namespace kestrova::fuzz {

// The package folder of this process, emptied for every input.
inline std::filesystem::path fresh_package_folder() {
  static const std::filesystem::path root = [] {
    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path(ec);
    return base / ("kestrova-fuzz-description-" + std::to_string(::getpid()));
  }();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root / "pkg", ec);
  return root / "pkg";
}

// Returns "" when every check holds, else a description of the first broken one.
// Input: a settings byte, the title up to the first line feed, then the description.
inline std::string exercise_description(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  const uint8_t choice = data[0];
  const std::string rest = sanitize_utf8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const size_t feed = rest.find('\n');
  const std::string title = clean_title(feed == std::string::npos ? std::string() : rest.substr(0, feed));
  const std::string details = feed == std::string::npos ? rest : rest.substr(feed + 1);

  const std::string cleaned = clean_description(details);
  if (cleaned.find('\n') != std::string::npos) return "a line feed survived the clean-up";
  for (size_t i = 0; i < cleaned.size();) {
    if (cleaned[i] != '"') {
      ++i;
      continue;
    }
    size_t run = 0;
    while (i < cleaned.size() && cleaned[i] == '"') ++run, ++i;
    if (run % 2 != 0) return "a lone double quote after the clean-up";
  }

  const std::filesystem::path folder = fresh_package_folder();
  ItemImageContext item;
  item.worker = 1;
  item.item_number = 1;
  item.total = 1;
  item.title = title;
  item.id = "1";
  item.main_image_folder = folder;
  int log_lines = 0;
  RunHooks hooks;
  hooks.checkpoint = [] { return true; };
  hooks.log = [&log_lines](const std::string&) { ++log_lines; };
  const FailedImageHandling kHandlings[] = {FailedImageHandling::Unset, FailedImageHandling::Keep,
                                            FailedImageHandling::Delete,
                                            FailedImageHandling::RetryThenDelete};
  const DescriptionImageSettings settings{(choice & 4) != 0, kHandlings[choice & 3]};
  ItemImageDownloader images;
  ItemDownloads downloads(1, hooks);
  std::string rewritten = cleaned;
  // A title too long for a folder name fails the item's writes: a failed item, not a fault.
  if (images.download_description_images(
          rewritten, item, [&settings] { return settings; }, downloads, hooks) == ImageStep::Stopped)
    return "the passes stopped without a stop request";
  if (static_cast<size_t>(log_lines) > 3 * (cleaned.size() / 8 + 2)) return "more log lines than matches";

  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder.parent_path(), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::filesystem::path relative = std::filesystem::relative(it->path(), folder, ec);
    const std::string r = relative.generic_string();
    if (r.empty() || r == "." || r.rfind("..", 0) == 0) {
      if (it->path() != folder)
        return "a file or folder outside the main-image folder: " + it->path().string();
      continue;
    }
    if (std::count(r.begin(), r.end(), '/') > 1) return "an image deeper than one title folder: " + r;
  }

  std::string records = "|*|" + rewritten + "|*|\r\n";
  process_hyperlinks(records, HyperlinkHandling::Remove, "");
  records = "|*|" + rewritten + "|*|\r\n";
  process_hyperlinks(records, HyperlinkHandling::Replace, "http://example.test/$1\\");
  return "";
}

}  // namespace kestrova::fuzz
