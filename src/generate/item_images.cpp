/*
 * Downloads one item's main images and description images, writes them to disk and rewrites the
 * description so its image addresses point at the local files. ItemDownloads holds the item's time
 * budget and queues of prefetched bytes keyed by download kind and address.
 * ItemImageDownloader::prefetch plans the same downloads the later steps will ask for, filters
 * them with fetchable_ahead and hands them to ItemDownloads::prefetch; each later take either pops
 * a queued result or fetches on the spot. download_main_images consumes the document's imageList
 * nodes, and download_description_images runs the image-tag pass and then the background pass.
 * Checkpoint calls between steps let a pause stretch the budget and let a stop end the step with
 * Stopped.
 */
#include "generate/item_images.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "api/xml_document.h"
#include "base/platform.h"
#include "base/system_error_text.h"
#include "base/worker_group.h"
#include "generate/description_cleanup.h"
#include "generate/image_naming.h"
#include "generate/item_record.h"
#include "net/image_download.h"
#include "text/address_text.h"
#include "text/slicing.h"

namespace kestrova {

namespace {

using Clock = std::chrono::steady_clock;

// Removes every "amp;", so "a.jpg?x=1&amp;y=2" becomes "a.jpg?x=1&y=2".
std::string without_amp(std::string text) {
  replace_all(text, "amp;", "");
  return text;
}

// The address the content download asks for: ideographs percent-encoded, "amp;" left in place.
std::string content_address_of(const std::string& u) {
  // With an ideograph present, "amp;" is kept and only the ideographs are encoded; otherwise
  // "amp;" is removed and nothing is encoded.
  return has_cjk_ideograph(u) ? "http://" + percent_encode_ideographs_gbk(u) : without_amp("http://" + u);
}

// image_type reads at most this many bytes, so a type download keeps nothing beyond them.
constexpr size_t kTypeBytes = 10;  // all the type table looks at

// Writes one image of the item; a failure is logged with the file and the reason.
bool write_image(const std::filesystem::path& file, std::string_view bytes, const ItemImageContext& item,
                 const RunHooks& hooks) {
  // On failure the caller returns WriteFailed, so the item's remaining images are not written.
  const WriteResult written = write_file_bytes(file, bytes);
  if (written.ok) return true;
  hooks.log(" 线程：" + std::to_string(item.worker) + "  第：" + std::to_string(item.item_number) + "/" +
            std::to_string(item.total) + " 个宝贝 图片写入失败！" + file.string() + "：" + written.error +
            "  宝贝已保留在列表中\r\n");
  return false;
}

}  // namespace

// A timeout or byte limit of zero or below falls back to the default. The budget is three
// time-outs from construction, so a 20 s time-out gives the item 60 s.
ItemDownloads::ItemDownloads(int timeout_seconds, const RunHooks& hooks, long long max_image_bytes)
    : timeout_(std::chrono::seconds(timeout_seconds > 0 ? timeout_seconds : kDefaultImageTimeoutSeconds)),
      hooks_(hooks),
      max_image_bytes_(max_image_bytes > 0 ? static_cast<size_t>(max_image_bytes)
                                           : static_cast<size_t>(kDefaultMaxImageBytes)),
      deadline_((Clock::now() + timeout_ * kItemImageBudgetTimeouts).time_since_epoch().count()) {}

std::chrono::milliseconds ItemDownloads::time_left() const {
  const auto left = Clock::time_point(Clock::duration(deadline_.load())) - Clock::now();
  // Capped at one time-out, so no single download gets more than that even early in the budget;
  // the result is zero or negative once the deadline has passed.
  return std::min(timeout_, std::chrono::duration_cast<std::chrono::milliseconds>(left));
}

bool ItemDownloads::cancelled() const {
  // An empty stopped hook counts as never stopped.
  return time_left().count() <= 0 || (hooks_.stopped && hooks_.stopped());
}

bool ItemDownloads::checkpoint() {
  const auto before = Clock::now();
  const auto left = Clock::time_point(Clock::duration(deadline_.load())) - before;
  // Times how long the run's checkpoint blocked, so that a pause can be credited back to the
  // budget.
  const bool go = hooks_.checkpoint();
  const auto after = Clock::now();
  // A pause does not eat the item's budget: what was left before it is left after it.
  if (left > Clock::duration::zero() && after - before > std::chrono::milliseconds(20)) {
    const auto pushed = (after + left).time_since_epoch().count();
    auto current = deadline_.load();
    while (current < pushed && !deadline_.compare_exchange_weak(current, pushed)) {
    }
  }
  return go;
}

void ItemDownloads::prefetch(const std::vector<DownloadChain>& chains, int parallel, DownloadCrew& crew) {
  const int threads =
      std::min({parallel, static_cast<int>(chains.size()), static_cast<int>(crew.sessions.size())});
  // The thread count is the smallest of parallel, the chain count and the session count. At one or
  // fewer nothing is fetched ahead, and every take fetches when asked.
  if (threads <= 1) return;
  // One result vector per chain, so the threads never write to the same vector.
  std::vector<std::vector<Fetched>> results(chains.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  // Passed into each transfer, so a download in flight ends once stop is set, the budget runs out
  // or the run stops.
  const std::function<bool()> cancelled = [this, &stop] { return stop.load() || this->cancelled(); };
  {
    auto fetch = [&](int helper) {
      ImageSession& session = crew.sessions[static_cast<size_t>(helper)];
      // The atomic counter gives each chain to exactly one thread. The jobs of a chain run in
      // order on one session, so a type download reaches its server before the content download of
      // the same address.
      for (size_t c = next++; c < chains.size() && !stop; c = next++) {
        for (const DownloadJob& job : chains[c]) {
          if (!checkpoint()) {
            stop = true;  // a stop abandons the transfers in flight too
            break;
          }
          const auto left = time_left();
          // Breaking here leaves the chain's later jobs without results; take then finds no queued
          // entry and, with no time left, returns empty bytes.
          if (left.count() <= 0) break;  // past the budget: the rest count as failed downloads
          TransferResult got = session.download(job.address, left, cancelled, max_image_bytes_);
          if (job.kind == DownloadKind::Type && got.body.size() > kTypeBytes) got.body.resize(kTypeBytes);
          results[c].push_back(Fetched{std::move(got.body), got.outcome == TransferOutcome::TooLarge});
        }
      }
      // Connections are closed once this thread has no more chains, before the worker goes on to
      // the next offer.
      session.end_connections();
    };
    // The worker itself takes the first share.
    crew.threads.run(threads - 1, fetch);
  }
  // The queues are filled only after every thread is done, in chain order. Index j matches the
  // chain's j-th job, because results are pushed in job order and stop at the first job not
  // fetched.
  for (size_t c = 0; c < chains.size(); ++c) {
    for (size_t j = 0; j < results[c].size(); ++j)
      ready_[{chains[c][j].kind, chains[c][j].address}].push_back(std::move(results[c][j]));
  }
}

// Each queued result is handed out once; a second take of the same kind and address, such as a
// retry, downloads again. Empty bytes mean a failure or a spent budget.
std::string ItemDownloads::take(DownloadKind kind, const std::string& address) {
  auto it = ready_.find({kind, address});
  if (it != ready_.end() && !it->second.empty()) {
    Fetched fetched = std::move(it->second.front());
    it->second.pop_front();
    return handed_out(std::move(fetched), kind, address);
  }
  const auto left = time_left();
  if (left.count() <= 0) return {};
  TransferResult got = fetch_image(address, left, max_image_bytes_);
  return handed_out(Fetched{std::move(got.body), got.outcome == TransferOutcome::TooLarge}, kind, address);
}

// Logged when the bytes are asked for, so the lines come in the same order however the item's
// downloads were fetched; a type download past the limit is followed by its content download,
// which says it once for both.
std::string ItemDownloads::handed_out(Fetched fetched, DownloadKind kind, const std::string& address) {
  // Type downloads are skipped here, so an oversized image is logged once, when its content
  // download is taken.
  if (fetched.too_large && kind != DownloadKind::Type) {
    hooks_.log("  图片超过大小上限（" + std::to_string(max_image_bytes_) + " 字节），按下载失败处理：" +
               address_for_display(address) + "\r\n");
  }
  return std::move(fetched.bytes);
}

WriteResult write_file_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::FILE* f = platform::open_file(file, "wb");
  // errno is read right after each failing call, before anything else can overwrite it.
  if (!f) return {false, system_error_text(errno)};
  int error = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) error = errno;
  // A full disk often shows only when the buffer is flushed.
  if (std::fclose(f) != 0 && error == 0) error = errno;
  if (error == 0) return {true, {}};
  std::error_code ec;
  // A failed write removes the partial file, so no truncated image is left behind; failure of the
  // removal itself is ignored.
  std::filesystem::remove(file, ec);
  return {false, system_error_text(error)};
}

ItemImageDownloader::ItemImageDownloader() {
  image_tag_.compile(R"re(<IMG .*?"http://(.*?)".*?>)re");
  background_.compile(R"re(background=""http://(.*?)"")re");
}

void ItemImageDownloader::plan_pass(Pass pass, const std::string& description,
                                    const DescriptionImageSettings& settings,
                                    std::vector<DownloadChain>& chains) {
  // Mirrors run_pass's skip rule and address rules, so each chain is exactly the Type download and
  // then the Content download that run_pass will take for the same match.
  RegexMatcher& matcher = pass == Pass::ImageTag ? image_tag_ : background_;
  const int count = matcher.execute(description);
  for (int i = 1; i <= count; ++i) {
    const std::string u = matcher.submatch_text(i, 1);
    if (settings.taobao_only && u.find("taobao") == std::string::npos) continue;
    const std::string plain_address = without_amp("http://" + u);
    chains.push_back({{DownloadKind::Type, plain_address},
                      {DownloadKind::Content, settings.taobao_only ? plain_address : content_address_of(u)}});
  }
}

namespace {

// Keeps the chains that may be fetched ahead: an address's downloads must reach its server in the
// order the steps ask for them, so only its first image is fetched ahead; a repeat, a retry and
// everything after them is fetched when asked. A chain that a pass may not ask for at all (the
// first pass can rewrite a later pass's address) is left out too.
std::vector<DownloadChain> fetchable_ahead(std::vector<DownloadChain> chains, size_t first_pass_chains,
                                           size_t description_chains) {
  std::vector<std::string> seen;
  std::vector<std::string> first_pass_remotes;
  std::vector<DownloadChain> kept;
  const auto known = [&seen](const std::string& address) {
    return std::find(seen.begin(), seen.end(), address) != seen.end();
  };
  for (size_t c = 0; c < chains.size(); ++c) {
    bool fetch = true;
    // A chain is left out if any of its addresses appeared in an earlier chain. Every chain's
    // addresses are recorded, kept or not, so with two identical image tags only the first is
    // fetched ahead.
    for (const DownloadJob& job : chains[c]) fetch = fetch && !known(job.address);
    // Background chains are also dropped when an address contains a first-pass address, in any
    // letter case, because the first pass's replacement can rewrite that text into a local URL
    // before the background pass reads it.
    if (c >= first_pass_chains && c < description_chains) {
      for (const std::string& remote : first_pass_remotes)
        for (const DownloadJob& job : chains[c])
          fetch = fetch && find_ignore_case(job.address, remote) == std::string::npos;
    }
    for (const DownloadJob& job : chains[c]) {
      if (!known(job.address)) seen.push_back(job.address);
      if (c < first_pass_chains) first_pass_remotes.push_back(job.address);
    }
    if (fetch) kept.push_back(std::move(chains[c]));
  }
  return kept;
}

}  // namespace

void ItemImageDownloader::prefetch(ItemDownloads& downloads, const XmlDocument& doc,
                                   const std::string* description, const ItemImageContext& item,
                                   const DescriptionImageSettings& settings) {
  // At one download at a time nothing is planned; the steps fetch each image when they ask for it.
  if (item.image_parallel <= 1) return;
  std::vector<DownloadChain> chains;
  size_t first_pass = 0;
  size_t description_chains = 0;
  if (description) {
    plan_pass(Pass::ImageTag, *description, settings, chains);
    first_pass = chains.size();
    // Planned on the description as it stands; what the first pass changes is fetched when asked.
    plan_pass(Pass::Background, *description, settings, chains);
    description_chains = chains.size();
  }
  // Drops the last character of kOfferPath to get the parent path whose children are listed.
  const std::string offer(kOfferPath.substr(0, kOfferPath.size() - 1));
  std::vector<std::string> names;
  doc.get_child_names(offer, names);
  for (size_t j = 0; j < names.size(); ++j) {
    if (names[j] != "imageList") continue;
    // Each imageList child is addressed by its 1-based position among all the children. Main
    // chains come after the description chains, so the background-range rule never applies to
    // them, but repeats are still dropped.
    chains.push_back(
        {{DownloadKind::Main, doc.get_text(offer + "/@" + std::to_string(j + 1) + "/originalImageURI")}});
  }
  downloads.prefetch(fetchable_ahead(std::move(chains), first_pass, description_chains), item.image_parallel,
                     crew_);
}

ImageStep ItemImageDownloader::download_main_images(XmlDocument& doc, const ItemImageContext& item,
                                                    ItemDownloads& downloads, const RunHooks& hooks,
                                                    std::string& picture) {
  const std::string list_path = std::string(kOfferPath) + "imageList";
  const std::string address_path = list_path + "/originalImageURI";
  const std::string of_total = std::to_string(item.item_number) + "/" + std::to_string(item.total);
  const std::string extension = std::string(".") + main_image_extension(item.output_kind);

  picture.clear();
  hooks.log("  开始下载 第：" + of_total + "  个宝贝   宝贝主图数据！\r\n");
  // Each round reads the first remaining imageList and then removes it. The loop ends when none
  // are left, or when a removal removes nothing, which keeps it from repeating one node forever.
  for (int k = 1; doc.child_count(list_path) != 0; ++k) {
    hooks.log("  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... \r\n");
    std::string stem = main_image_stem(millisecond_stamp(std::chrono::system_clock::now()), item.title,
                                       item.id, item.item_number, k);
    // The picture entry is appended before the download; the second image, for example, adds
    // "<stem>:1:1:|;".
    picture.append(stem).append(":1:").append(std::to_string(k - 1)).append(":|;");
    std::string address = doc.get_text(address_path);
    if (!downloads.checkpoint()) return ImageStep::Stopped;
    std::string bytes = downloads.take(DownloadKind::Main, address);
    if (!downloads.checkpoint()) return ImageStep::Stopped;
    const std::filesystem::path file = item.main_image_folder / (stem + extension);
    if (!write_image(file, bytes, item, hooks)) return ImageStep::WriteFailed;
    if (item.files_written) item.files_written->emplace_back(file, bytes.size());
    // Removed only after the write, so a stop or a failed write leaves the current node in the
    // document.
    if (doc.remove_node(list_path) == 0) break;
  }
  hooks.log("  下载完毕 第：" + of_total + "  个宝贝   宝贝主图数据！\r\n");
  return ImageStep::Done;
}

ImageStep ItemImageDownloader::download_description_images(
    std::string& description, const ItemImageContext& item,
    const std::function<DescriptionImageSettings()>& settings, ItemDownloads& downloads,
    const RunHooks& hooks) {
  // settings() is called again before the second pass, so a change made during the first pass
  // applies to the background pass. A Stopped or WriteFailed result from the first pass skips the
  // second.
  const ImageStep tags = run_pass(Pass::ImageTag, description, item, settings(), downloads, hooks);
  if (tags != ImageStep::Done) return tags;
  return run_pass(Pass::Background, description, item, settings(), downloads, hooks);
}

ImageStep ItemImageDownloader::run_pass(Pass pass, std::string& description, const ItemImageContext& item,
                                        const DescriptionImageSettings& settings, ItemDownloads& downloads,
                                        const RunHooks& hooks) {
  RegexMatcher& matcher = pass == Pass::ImageTag ? image_tag_ : background_;
  const int count = matcher.execute(description);
  // With no matches the pass ends before any folder is created.
  if (count <= 0) return ImageStep::Done;
  std::vector<std::string> captured;
  captured.reserve(static_cast<size_t>(count));
  // The captures are copied up front, and the pass's count stays fixed while the description is
  // rewritten inside the loop.
  for (int i = 1; i <= count; ++i) captured.push_back(matcher.submatch_text(i, 1));

  // Separators and dots are gone from the folder name, so it always stays inside the main-image folder.
  std::filesystem::path folder = item.main_image_folder;
  std::string folder_name = title_folder_name(item.title);
  // An empty folder name puts the description images directly in the main-image folder.
  if (!folder_name.empty()) folder /= platform::path_from_utf8(folder_name);
  if (!downloads.checkpoint()) return ImageStep::Stopped;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path absolute_folder = std::filesystem::absolute(folder, ec);
  // When the absolute path cannot be formed, the folder as given is used for the file URLs.
  if (ec) absolute_folder = folder;

  const std::string head = " 线程：" + std::to_string(item.worker);
  const std::string of_total = std::to_string(item.item_number) + "/" + std::to_string(item.total);
  const std::string of_count = "/" + std::to_string(count);

  for (int i = 1; i <= count; ++i) {
    const std::string& u = captured[static_cast<size_t>(i - 1)];
    const std::string progress = std::to_string(i) + of_count;
    if (settings.taobao_only && u.find("taobao") == std::string::npos) {
      hooks.log(head + "  正在下载第:" + of_total + " 个宝贝 描述图片 " + progress +
                "  非淘宝空间图片 已跳过\r\n");
      continue;
    }
    hooks.log(head + "  正在下载第:" + of_total + " 个宝贝 描述图片 " + progress + "\r\n");
    const std::string remote = "http://" + u;
    const std::string plain_address = without_amp(remote);

    if (!downloads.checkpoint()) return ImageStep::Stopped;
    // The extension comes from the first bytes only; empty bytes give ".JPG", which follows the
    // name's own dot.
    std::string extension = image_type(downloads.take(DownloadKind::Type, plain_address));
    // The name is digits 9 to 24 of the MD5 of the capture, so the same address always maps to the
    // same file, in either pass.
    std::filesystem::path file = folder / (md5_middle16_gbk(u) + "." + extension);
    const std::string local = file_url(absolute_folder / file.filename());

    if (settings.taobao_only) {
      // In this mode the address is replaced before the download, and the bytes are written
      // without the failed-image handling below.
      replace_all_ignore_case(description, remote, local);
      if (!downloads.checkpoint()) return ImageStep::Stopped;
      std::string bytes = downloads.take(DownloadKind::Content, plain_address);
      if (!downloads.checkpoint()) return ImageStep::Stopped;
      if (!write_image(file, bytes, item, hooks)) return ImageStep::WriteFailed;
      if (item.files_written) item.files_written->emplace_back(file, bytes.size());
      continue;
    }

    const std::string content_address = content_address_of(u);
    if (!downloads.checkpoint()) return ImageStep::Stopped;
    std::string bytes = downloads.take(DownloadKind::Content, content_address);
    if (bytes.empty()) {
      // Delete removes the address at once; RetryThenDelete takes one more download, which fetches
      // anew because the queued result was already handed out, and removes the address if that
      // also comes back empty.
      if (settings.failed_image_handling == FailedImageHandling::Delete) {
        replace_all_ignore_case(description, remote, "");
        hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 已经删除 " + progress + "\r\n");
        continue;
      }
      // Keep and Unset leave the remote address.
      if (settings.failed_image_handling != FailedImageHandling::RetryThenDelete) continue;
      hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 正在重新下载 " + progress + "\r\n");
      if (!downloads.checkpoint()) return ImageStep::Stopped;
      bytes = downloads.take(DownloadKind::Content, content_address);
      if (bytes.empty()) {
        replace_all_ignore_case(description, remote, "");
        // A failed retry is logged only in the background pass; in the image-tag pass the address
        // is removed without a log line.
        if (pass == Pass::Background) {
          hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 " +
                    progress + "\r\n");
        }
        continue;
      }
    }
    // Replaces every occurrence in any letter case, so a repeat of this address later in the pass
    // is already rewritten and is downloaded again into the same file.
    replace_all_ignore_case(description, remote, local);
    if (!downloads.checkpoint()) return ImageStep::Stopped;
    if (!write_image(file, bytes, item, hooks)) return ImageStep::WriteFailed;
    if (item.files_written) item.files_written->emplace_back(file, bytes.size());
  }
  return ImageStep::Done;
}

}  // namespace kestrova
