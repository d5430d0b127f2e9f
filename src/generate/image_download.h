#pragma once
// Main images and description images of one item: downloads, files and the texts that name them.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/defaults.h"
#include "base/run_options.h"
#include "text/regex_matcher.h"

namespace kestrova {

class XmlDocument;

// What the image steps need from the run around them.
struct RunHooks {
  std::function<bool()> checkpoint;             // waits while paused; false once stopped
  std::function<void(const std::string&)> log;  // the text behind the time stamp
};

struct ItemImageContext {
  int worker = 0;
  int item_number = 0;  // n
  int total = 0;
  std::string title;  // the cleaned subject
  std::string id;
  std::filesystem::path main_image_folder;
  OutputKind output_kind = OutputKind::TaobaoAssistant;
  int image_timeout_seconds = kDefaultImageTimeoutSeconds;
};

struct DescriptionImageSettings {
  bool taobao_only = false;
  FailedImageHandling failed_image_handling = FailedImageHandling::Unset;
};

// Writes bytes to a file, replacing it; false when it cannot be written.
bool write_file_bytes(const std::filesystem::path& file, std::string_view bytes);

// One per worker: holds the worker's two description patterns.
class ItemImageDownloader {
 public:
  ItemImageDownloader();

  // Downloads every imageList entry of `doc` (consuming them) into the main-image folder and
  // returns the picture text; nullopt when the run was stopped on the way.
  std::optional<std::string> download_main_images(XmlDocument& doc, const ItemImageContext& item,
                                                  const RunHooks& hooks);

  // The image-tag pass, then the background pass; returns the rewritten description, nullopt
  // when the run was stopped. `settings` is asked once per pass.
  std::optional<std::string> download_description_images(
      std::string description, const ItemImageContext& item,
      const std::function<DescriptionImageSettings()>& settings, const RunHooks& hooks);

 private:
  enum class Pass { ImageTag, Background };
  bool run_pass(Pass pass, std::string& description, const ItemImageContext& item,
                const DescriptionImageSettings& settings, const RunHooks& hooks);

  RegexMatcher image_tag_;
  RegexMatcher background_;
};

}  // namespace kestrova
