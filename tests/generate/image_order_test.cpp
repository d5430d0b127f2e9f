// An item's images against a server whose answer to one address changes from request to request:
// downloads side by side must give the files, description and log lines of one at a time.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "api/xml_document.h"
#include "generate/image_naming.h"
#include "generate/item_images.h"
#include "support/files.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

const std::string kGif = "GIF89a-gif-bytes";
const std::string kJpeg = "\xFF\xD8\xFF\xE0-jpeg-bytes";
const std::string kPng = "\x89PNG\r\n\x1A\n-png-bytes";
const std::string kBmp = "BM-bmp-bytes";

// Each address answers its list in turn (an empty entry is a 404, past the list too) and counts
// how many requests for it were in flight at once.
class ChangingServer {
 public:
  explicit ChangingServer(std::map<std::string, std::vector<std::string>> answers)
      : answers_(std::move(answers)) {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::string body;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int active = ++active_[request.path];
        overlap_ = std::max(overlap_, active);
        const size_t turn = served_[request.path]++;
        const auto& list = answers_[request.path];
        if (turn < list.size()) body = list[turn];
      }
      // Long enough for a second request of the same address to arrive while this one is open.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --active_[request.path];
      }
      if (body.empty())
        response.status = 404;
      else
        response.set_content(body, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~ChangingServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int most_at_once() {
    std::lock_guard<std::mutex> lock(mutex_);
    return overlap_;
  }
  // Every address starts its list again.
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    served_.clear();
    overlap_ = 0;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> answers_;
  std::map<std::string, int> active_;
  std::map<std::string, size_t> served_;
  int overlap_ = 0;
};

struct ItemOutcome {
  std::string description;
  std::vector<std::string> log;
  std::map<std::string, std::string> description_files;  // name -> bytes
  std::vector<std::string> main_images;                  // bytes, in picture order
  int most_at_once = 0;
};

// Answers by turn: type download, content download, then retries and repeats.
ChangingServer& changing_server() {
  static ChangingServer server({
      {"/a.gif", {kGif, kJpeg, kBmp}},
      {"/b.png", {kPng, "", kPng + "-again"}},
      {"/c.jpg", {kJpeg, "", ""}},
      {"/dup.bmp", {kBmp, kBmp + "-1", kGif, kGif + "-2"}},
      {utf8_to_gbk("/中.png"), {kPng, kJpeg}},
      {"/bg.png", {"", kGif, kJpeg}},
      {"/m1.jpg", {kJpeg + "-main"}},
  });
  return server;
}

ItemOutcome run_item(int parallel, FailedImageHandling handling) {
  ChangingServer& server = changing_server();
  server.reset();
  const std::string host = server.base().substr(7);
  std::string description = "<p><IMG src=\"\"http://" + host + "/a.gif\"\"><IMG src=\"\"http://" + host +
                            "/b.png\"\"><IMG src=\"\"http://" + host + "/c.jpg\"\"><IMG src=\"\"http://" +
                            host + "/dup.bmp\"\"><IMG src=\"\"http://" + host +
                            "/中.png\"\"><IMG src=\"\"http://" + host +
                            "/dup.bmp\"\"></p><table background=\"\"http://" + host + "/bg.png\"\"></table>";
  XmlDocument doc;
  const std::string offer =
      "<rsp><Responses><Response><Result><result><toReturn><imageList><originalImageURI>" + server.base() +
      "/m1.jpg</originalImageURI></imageList><imageList><originalImageURI>" + server.base() +
      "/a.gif</originalImageURI></imageList></toReturn></result></Result>" + "</Response></Responses></rsp>";
  EXPECT_NE(doc.load(offer), 0);

  test::TempFolder root("image-order");
  ItemOutcome outcome;
  RunHooks hooks;
  hooks.checkpoint = [] { return true; };
  hooks.log = [&outcome](const std::string& line) { outcome.log.push_back(line); };
  ItemImageContext item;
  item.worker = 1;
  item.item_number = 1;
  item.total = 1;
  item.title = "title";
  item.id = "42";
  item.main_image_folder = root.path();
  item.image_timeout_seconds = 5;
  item.image_parallel = parallel;
  DescriptionImageSettings settings;
  settings.failed_image_handling = handling;

  ItemImageDownloader images;
  ItemDownloads downloads(item.image_timeout_seconds, hooks);
  images.prefetch(downloads, doc, &description, item, settings);
  EXPECT_EQ(images.download_description_images(
                description, item, [&] { return settings; }, downloads, hooks),
            ImageStep::Done);
  std::string picture;
  EXPECT_EQ(images.download_main_images(doc, item, downloads, hooks, picture), ImageStep::Done);

  outcome.description = description;
  // The description names the folder by its file URL (forward slashes, the drive's colon, escapes).
  const std::string folder = file_url(fs::absolute(root.path() / "title"));
  for (size_t at = outcome.description.find(folder); at != std::string::npos;
       at = outcome.description.find(folder, at))
    outcome.description.replace(at, folder.size(), "<folder>");
  for (const auto& entry : fs::directory_iterator(root.path() / "title"))
    outcome.description_files[entry.path().filename().string()] = test::read_bytes(entry.path());
  for (size_t at = 0; at + 32 <= picture.size(); at = picture.find("|;", at) + 2)
    outcome.main_images.push_back(test::read_bytes(root.path() / (picture.substr(at, 32) + ".tbi")));
  outcome.most_at_once = server.most_at_once();
  return outcome;
}

TEST(ImageOrderTest, SideBySideGivesWhatOneAtATimeGives) {
  for (FailedImageHandling handling : {FailedImageHandling::Keep, FailedImageHandling::RetryThenDelete}) {
    SCOPED_TRACE(option_number(handling));
    const ItemOutcome alone = run_item(1, handling);
    // The first answers decide the type: a.gif is named .gif though its content is a JPEG.
    EXPECT_EQ(alone.description_files.size(), handling == FailedImageHandling::Keep ? 5u : 6u);
    EXPECT_EQ(alone.main_images, (std::vector<std::string>{kJpeg + "-main", kBmp}));
    for (int round = 0; round < 3; ++round) {
      const ItemOutcome together = run_item(4, handling);
      EXPECT_EQ(together.most_at_once, 1);
      EXPECT_EQ(together.description, alone.description);
      EXPECT_EQ(together.log, alone.log);
      EXPECT_EQ(together.description_files, alone.description_files);
      EXPECT_EQ(together.main_images, alone.main_images);
    }
  }
}

}  // namespace
}  // namespace kestrova
