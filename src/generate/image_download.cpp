/*
 * Downloads one item's pictures into the run's main-image folder and rewrites its description so
 * it points at local copies. download_main_images walks the offer document's image list, writing
 * one file per entry and building the picture field. download_description_images runs two regex
 * passes over the description, IMG tags first and then background attributes, and fetches each
 * pass's captures into a subfolder named from the title. A checkpoint comes before each download
 * and file write, and a false one makes the whole call return nullopt.
 */
#include "generate/image_download.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include "api/xml_document.h"
#include "generate/description_cleanup.h"
#include "generate/image_naming.h"
#include "generate/item_record.h"
#include "net/request_client.h"

namespace kestrova {

namespace {

// Drops every "amp;", so an address taken from escaped markup, such as "a&amp;b", is requested as
// "a&b".
std::string without_amp(std::string text) {
  replace_all(text, "amp;", "");
  return text;
}

}  // namespace

// True only when every byte was written and the close succeeded. If the open fails, nothing is
// written.
bool write_file_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

ItemImageDownloader::ItemImageDownloader() {
  image_tag_.compile(R"re(<IMG .*?"http://(.*?)".*?>)re");
  background_.compile(R"re(background=""http://(.*?)"")re");
}

std::optional<std::string> ItemImageDownloader::download_main_images(XmlDocument& doc,
                                                                     const ItemImageContext& item,
                                                                     const RunHooks& hooks) {
  const std::string list_path = std::string(kOfferPath) + "imageList";
  const std::string address_path = list_path + "/originalImageURI";
  const std::string of_total = std::to_string(item.item_number) + "/" + std::to_string(item.total);
  const std::string extension = std::string(".") + main_image_extension(item.output_kind);

  std::string picture;
  hooks.log("  开始下载 第：" + of_total + "  个宝贝   宝贝主图数据！\r\n");
  // The loop always reads the first list entry and then removes it. It ends when the list is empty
  // or a removal removes nothing, and k numbers the pictures from 1.
  for (int k = 1; doc.child_count(list_path) != 0; ++k) {
    hooks.log("  正在下载 第：" + std::to_string(k) + "  张 宝贝主图数据... \r\n");
    std::string stem = main_image_stem(millisecond_stamp(std::chrono::system_clock::now()), item.title,
                                       item.id, item.item_number, k);
    // Each picture adds "<stem>:1:<k-1>:|;", so the second picture's entry ends in ":1:1:|;".
    picture.append(stem).append(":1:").append(std::to_string(k - 1)).append(":|;");
    std::string address = doc.get_text(address_path);
    // There is a checkpoint on both sides of the download, so a stop made during the request
    // writes no file.
    if (!hooks.checkpoint()) return std::nullopt;
    std::string bytes = download_image(address, item.image_timeout_seconds);
    if (!hooks.checkpoint()) return std::nullopt;
    write_file_bytes(item.main_image_folder / (stem + extension), bytes);
    if (doc.remove_node(list_path) == 0) break;
  }
  hooks.log("  下载完毕 第：" + of_total + "  个宝贝   宝贝主图数据！\r\n");
  return picture;
}

std::optional<std::string> ItemImageDownloader::download_description_images(
    std::string description, const ItemImageContext& item,
    const std::function<DescriptionImageSettings()>& settings, const RunHooks& hooks) {
  // settings() is called again for the second pass, so a settings change made between the passes
  // applies to the background pass.
  if (!run_pass(Pass::ImageTag, description, item, settings(), hooks)) return std::nullopt;
  if (!run_pass(Pass::Background, description, item, settings(), hooks)) return std::nullopt;
  return description;
}

bool ItemImageDownloader::run_pass(Pass pass, std::string& description, const ItemImageContext& item,
                                   const DescriptionImageSettings& settings, const RunHooks& hooks) {
  RegexMatcher& matcher = pass == Pass::ImageTag ? image_tag_ : background_;
  const int count = matcher.execute(description);
  if (count <= 0) return true;
  std::vector<std::string> captured;
  captured.reserve(static_cast<size_t>(count));
  // The captures are copied out before the loop, which rewrites description.
  for (int i = 1; i <= count; ++i) captured.push_back(matcher.submatch_text(i, 1));

  // Separators and dots are gone from the folder name, so it always stays inside the main-image folder.
  std::filesystem::path folder = item.main_image_folder;
  std::string folder_name = title_folder_name(item.title);
  if (!folder_name.empty()) folder /= folder_name;
  if (!hooks.checkpoint()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path absolute_folder = std::filesystem::absolute(folder, ec);
  // If absolute() fails, the file URLs are built from the folder as given.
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

    if (!hooks.checkpoint()) return false;
    // This download only picks the extension from the body's type. The bytes that get written come
    // from a second download below.
    std::string extension = image_type(download_image(plain_address, item.image_timeout_seconds));
    // The name is a hash of the captured address, so the same address always maps to the same file
    // name in the folder.
    std::filesystem::path file = folder / (md5_middle16_gbk(u) + "." + extension);
    const std::string local = file_url(absolute_folder / file.filename());

    if (settings.taobao_only) {
      replace_all_ignore_case(description, remote, local);
      if (!hooks.checkpoint()) return false;
      std::string bytes = download_image(plain_address, item.image_timeout_seconds);
      if (!hooks.checkpoint()) return false;
      write_file_bytes(file, bytes);
      continue;
    }

    // Only when taobao_only is off are ideographs percent-encoded in the address that gets
    // downloaded.
    const std::string content_address =
        has_cjk_ideograph(u) ? "http://" + percent_encode_ideographs_gbk(u) : plain_address;
    if (!hooks.checkpoint()) return false;
    std::string bytes = download_image(content_address, item.image_timeout_seconds);
    // An empty body with Delete removes the address from the description. RetryThenDelete
    // downloads once more and removes the address only if that also fails.
    if (bytes.empty()) {
      if (settings.failed_image_handling == FailedImageHandling::Delete) {
        replace_all_ignore_case(description, remote, "");
        hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 已经删除 " + progress + "\r\n");
        continue;
      }
      // Keep and Unset leave the remote address.
      if (settings.failed_image_handling != FailedImageHandling::RetryThenDelete) continue;
      hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 正在重新下载 " + progress + "\r\n");
      if (!hooks.checkpoint()) return false;
      bytes = download_image(content_address, item.image_timeout_seconds);
      if (bytes.empty()) {
        replace_all_ignore_case(description, remote, "");
        // The final failure is logged only in the background pass. Either pass removes the
        // address.
        if (pass == Pass::Background) {
          hooks.log(head + "  第:" + of_total + " 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 " +
                    progress + "\r\n");
        }
        continue;
      }
    }
    // Only a non-empty body gets the remote address replaced, ignoring case, by the local file
    // URL.
    replace_all_ignore_case(description, remote, local);
    if (!hooks.checkpoint()) return false;
    write_file_bytes(file, bytes);
  }
  return true;
}

}  // namespace kestrova
