#pragma once
// Main images and description images of one item: downloads, files and the texts that name them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/defaults.h"
#include "base/run_options.h"
#include "base/worker_group.h"
#include "net/image_download.h"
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

// A worker's download threads and their sessions, kept from item to item: starting threads and
// handles for every item would cost more CPU than the downloads themselves on a fast network.
struct DownloadCrew {
  WorkerCrew threads;
  std::vector<ImageSession> sessions = std::vector<ImageSession>(kMaxImageParallel);  // by helper number
};

// What a download was for; the type download keeps only the bytes the type needs.
enum class DownloadKind { Main, Type, Content };

struct DownloadJob {
  DownloadKind kind;
  std::string address;
};

// Downloads fetched one after another on one thread: the type and content downloads of one image
// (a server may answer the same address differently each time, so their order decides the name).
using DownloadChain = std::vector<DownloadJob>;

// One item's downloads. Prefetched ones are fetched side by side and handed out in the order the
// passes ask for them; one nobody fetched ahead (a retry, a settings change) is fetched when asked.
// All share the item's time budget, paused time not counted; past it a download gives no bytes.
class ItemDownloads {
 public:
  // A body longer than `max_image_bytes` is a failed download, logged with its address when taken.
  ItemDownloads(int timeout_seconds, const RunHooks& hooks,
                long long max_image_bytes = kDefaultMaxImageBytes);

  // Fetches `chains` on up to `parallel` threads (the caller and the crew's), one session each,
  // each chain's downloads in order on one thread; returns when all are done, the budget ran out
  // or the run was stopped. The sessions' connections end with it: one held open while the worker
  // reads its next offer would hold a thread of a server that gives one per connection.
  void prefetch(const std::vector<DownloadChain>& chains, int parallel, DownloadCrew& crew);
  // The bytes of the next `kind` download of `address`.
  std::string take(DownloadKind kind, const std::string& address);
  // The run's safe point: waits while paused (the budget waits too); false once stopped.
  bool checkpoint();

 private:
  struct Fetched {
    std::string bytes;
    bool too_large = false;
  };
  std::chrono::milliseconds time_left() const;
  bool cancelled() const;
  std::string handed_out(Fetched fetched, DownloadKind kind, const std::string& address);

  const std::chrono::milliseconds timeout_;
  const RunHooks& hooks_;
  const size_t max_image_bytes_;
  std::atomic<std::chrono::steady_clock::rep> deadline_;  // steady_clock ticks
  std::map<std::pair<DownloadKind, std::string>, std::deque<Fetched>> ready_;
};

struct DescriptionImageSettings {
  bool taobao_only = false;
  FailedImageHandling failed_image_handling = FailedImageHandling::Unset;
};

// Writes bytes to a file, replacing it; on failure the reason, and no half-written file is left.
WriteResult write_file_bytes(const std::filesystem::path& file, std::string_view bytes);

// How an item's image step ended. An image file that could not be written fails the item: its
// record would name a picture the package does not hold.
enum class ImageStep { Done, Stopped, WriteFailed };

// One per worker: holds the worker's two description patterns.
class ItemImageDownloader {
 public:
  ItemImageDownloader();

  // With more than one download at a time: fetches what the two steps below will ask for (the
  // description's images when `description` is given, then the main images) ahead, side by side.
  void prefetch(ItemDownloads& downloads, const XmlDocument& doc, const std::string* description,
                const ItemImageContext& item, const DescriptionImageSettings& settings);

  // Downloads every imageList entry of `doc` (consuming them) into the main-image folder and
  // builds the picture text. A file that cannot be written is logged and ends the step.
  ImageStep download_main_images(XmlDocument& doc, const ItemImageContext& item, ItemDownloads& downloads,
                                 const RunHooks& hooks, std::string& picture);

  // The image-tag pass, then the background pass, rewriting `description` in place. `settings` is
  // asked once per pass.
  ImageStep download_description_images(std::string& description, const ItemImageContext& item,
                                        const std::function<DescriptionImageSettings()>& settings,
                                        ItemDownloads& downloads, const RunHooks& hooks);

 private:
  enum class Pass { ImageTag, Background };
  ImageStep run_pass(Pass pass, std::string& description, const ItemImageContext& item,
                     const DescriptionImageSettings& settings, ItemDownloads& downloads,
                     const RunHooks& hooks);
  void plan_pass(Pass pass, const std::string& description, const DescriptionImageSettings& settings,
                 std::vector<DownloadChain>& chains);

  RegexMatcher image_tag_;
  RegexMatcher background_;
  DownloadCrew crew_;
};

}  // namespace kestrova
