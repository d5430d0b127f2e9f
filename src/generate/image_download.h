#pragma once
// Main images and description images of one item: downloads, files and the texts that name them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/defaults.h"
#include "base/run_options.h"
#include "net/request_client.h"
#include "text/regex_matcher.h"

namespace kestrova {

class XmlDocument;

// What the image steps need from the run around them.
struct RunHooks {
  std::function<bool()> checkpoint;             // waits while paused; false once stopped
  std::function<void(const std::string&)> log;  // the text behind the time stamp
  std::function<bool()> stopped;                // never waits; empty means never stopped
};

struct ItemImageContext {
  int worker = 0;
  int item_number = 0;  // n
  int total = 0;
  std::string title;  // the cleaned subject
  std::string id;
  std::filesystem::path main_image_folder;
  OutputKind output_kind = OutputKind::TaobaoAssistant;
  int image_timeout_seconds = kDefaultImageTimeoutSeconds;  // one download
  int image_parallel = kDefaultImageParallel;               // downloads of the item at a time
  // When set, every image file written for the item is added here with its size (the run's
  // journal names them).
  std::vector<std::pair<std::filesystem::path, uint64_t>>* files_written = nullptr;
};

// How long one item may spend on its images, in image time-outs: enough for a few slow images
// one after another, short of letting trickling hosts hold a worker for minutes.
inline constexpr int kItemImageBudgetTimeouts = 3;

// What a download was for; the type download keeps only the bytes the type needs.
enum class DownloadKind { Main, Type, Content };

struct DownloadJob {
  DownloadKind kind;
  std::string address;
};

// One item's downloads. Prefetched ones are fetched side by side and handed out in the order the
// passes ask for them; one nobody fetched ahead (a retry, a settings change) is fetched when asked.
// All share the item's time budget, paused time not counted; past it a download gives no bytes.
class ItemDownloads {
 public:
  ItemDownloads(int timeout_seconds, const RunHooks& hooks);

  // Fetches `jobs` on up to `parallel` threads, one session each; returns when all are done, the
  // budget ran out or the run was stopped. The sessions end with it: an open connection held while
  // the worker reads its next offer would hold a thread of a server that gives one per connection.
  void prefetch(const std::vector<DownloadJob>& jobs, int parallel);
  // The bytes of the next `kind` download of `address`.
  std::string take(DownloadKind kind, const std::string& address);
  // The run's safe point: waits while paused (the budget waits too); false once stopped.
  bool checkpoint();

 private:
  std::chrono::milliseconds time_left() const;
  bool cancelled() const;

  const std::chrono::milliseconds timeout_;
  const RunHooks& hooks_;
  std::atomic<std::chrono::steady_clock::rep> deadline_;  // steady_clock ticks
  std::map<std::pair<DownloadKind, std::string>, std::deque<std::string>> ready_;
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

  // With more than one download at a time: fetches what the two steps below will ask for (the
  // description's images when `description` is given, then the main images) ahead, side by side.
  void prefetch(ItemDownloads& downloads, const XmlDocument& doc, const std::string* description,
                const ItemImageContext& item, const DescriptionImageSettings& settings);

  // Downloads every imageList entry of `doc` (consuming them) into the main-image folder and
  // returns the picture text; nullopt when the run was stopped on the way.
  std::optional<std::string> download_main_images(XmlDocument& doc, const ItemImageContext& item,
                                                  ItemDownloads& downloads, const RunHooks& hooks);

  // The image-tag pass, then the background pass; returns the rewritten description, nullopt
  // when the run was stopped. `settings` is asked once per pass.
  std::optional<std::string> download_description_images(
      std::string description, const ItemImageContext& item,
      const std::function<DescriptionImageSettings()>& settings, ItemDownloads& downloads,
      const RunHooks& hooks);

 private:
  enum class Pass { ImageTag, Background };
  bool run_pass(Pass pass, std::string& description, const ItemImageContext& item,
                const DescriptionImageSettings& settings, ItemDownloads& downloads, const RunHooks& hooks);
  void plan_pass(Pass pass, const std::string& description, const DescriptionImageSettings& settings,
                 std::vector<DownloadJob>& jobs);

  RegexMatcher image_tag_;
  RegexMatcher background_;
};

}  // namespace kestrova
