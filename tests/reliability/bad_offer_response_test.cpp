// offer.get answers a broken or hostile gateway may give: nesting 100,000 deep, 100,000 main
// images, a CDATA section that never ends, descriptions built to make the image and hyperlink
// expressions backtrack, titles built to lead the image folders out of the package. Each item
// ends as a success or a failure that the totals count; no file lands outside the package.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "reliability/reliability_support.h"

namespace kestrova::test {
namespace {

std::string repeated(const std::string& piece, size_t count) {
  std::string s;
  s.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) s += piece;
  return s;
}

// A well-formed answer around the given pieces.
std::string offer(const std::string& subject, const std::string& details, const std::string& images,
                  const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsp><Responses><Response><Result><total>1</total>"
         "<result><toReturn><offerId>1</offerId><subject>" +
         subject + "</subject><amount>5</amount><retailPrice><amount>9.90</amount></retailPrice>" + extra +
         "<details><![CDATA[" + details + "]]></details>" + images +
         "</toReturn></result></Result></Response></Responses></rsp>";
}

std::string image(const std::string& address) {
  return "<imageList><originalImageURI>" + address + "</originalImageURI></imageList>";
}

struct Item {
  const char* name;
  std::string answer;
  bool succeeds;
  std::string title;  // the data file's title when it succeeds
};

class BadOfferResponse : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempFolder>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server_.write_home(home_->path(), 10);
    server_.on("/openapi/", [this](const httplib::Request& req, httplib::Response& res) {
      auto it = answers_.find(req.get_param_value("offerId"));
      if (it == answers_.end()) return;
      res.set_content(it->second, "text/xml;charset=UTF-8");
    });
    server_.on("/img/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j'), "image/jpeg");
    });
  }

  // Runs the items as one list, description images on; returns the console's output.
  CliResult run(const std::vector<Item>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string id = std::to_string(7000 + i);
      answers_[id] = items[i].answer;
      text += list_line_text({items[i].name, id, "", "http://x/" + id});
    }
    write_bytes(home_->path() / "list.txt", utf8_to_gbk(text));
    return run_cli(home_->path(), {"generate", "--list", (home_->path() / "list.txt").string(), "--save",
                                   (home_->path() / "out" / "pkg.csv").string(), "--desc-images", "--on-fail",
                                   "2", "--links", "2"});
  }

  std::string img() const { return server_.base() + "/img/a.jpg"; }

  CannedServer server_;
  std::unique_ptr<TempFolder> home_;
  std::map<std::string, std::string> answers_;
};

TEST_F(BadOfferResponse, EachHostileAnswerEndsAsACountedSuccessOrFailure) {
  const size_t deep = 100000;
  const std::string good_details = "<p>good</p><img src=\"" + img() + "\"/>";
  const std::vector<Item> items = {
      // Just inside the element limit: deep nesting still loads whole.
      {"nesting 99,000 deep, closed",
       offer("深", good_details, image(img()),
             repeated("<n>", deep - 1000) + "x" + repeated("</n>", deep - 1000)),
       true, "深"},
      // Past it: refused before the table grows further, the item failed with a line saying why.
      {"nesting 100,000 deep, closed",
       offer("闭", good_details, image(img()), repeated("<n>", deep) + "x" + repeated("</n>", deep)), false,
       ""},
      {"nesting 100,000 deep, never closed", offer("开", good_details, image(img()), repeated("<n>", deep)),
       false, ""},
      {"CDATA without end",
       "<rsp><Responses><Response><Result><result><toReturn><subject>c</subject><details><![CDATA[<p>x" +
           repeated("<b>y</b>", 1000),
       false, ""},
      {"an answer cut at a NUL byte", offer(std::string("na\0me", 5), good_details, image(img())), false, ""},
      {"megabytes of description",
       offer("大", repeated("<p>描述文字，很长。</p>", scaled(80000, 400000)), image(img())), true, "大"},
      {"image tags that never name an address",
       offer("图", repeated("<IMG src='x' ", scaled(20000, 200000)) + "<img src=\"" + img() + "\">",
             image(img())),
       true, "图"},
      {"anchors that never close",
       offer("链", repeated("<a href=\"x\" ", scaled(20000, 200000)), image(img())), true, "链"},
      // Every other one of these is taken for an address by the background pass: each is tried,
      // fails and is removed; the time grows with their number times the description's length.
      {"background attributes that never end",
       offer("背", repeated("background=\"http://", scaled(2000, 200000)), image(img())), true, "背"},
  };
  const auto start = std::chrono::steady_clock::now();
  CliResult r = run(items);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("run_ms", static_cast<int>(ms));

  int expected_successes = 0;
  std::set<std::string> titles;
  for (const Item& item : items) {
    expected_successes += item.succeeds;
    if (item.succeeds) titles.insert(item.title);
  }
  const int n = static_cast<int>(items.size());
  ASSERT_EQ(r.code, exit_code_for(n - expected_successes)) << r.err;
  EXPECT_EQ(totals_line(r.out), "下载总数： " + std::to_string(n) + " 成功下载： " +
                                    std::to_string(expected_successes) + " 下载失败： " +
                                    std::to_string(n - expected_successes));
  std::set<std::string> written;
  for (const DataRow& row : read_taobao_rows(home_->path() / "out" / "pkg.csv")) written.insert(row.title);
  EXPECT_EQ(written, titles);
  std::set<std::string> left;
  for (const ListLine& l : read_list(home_->path() / "list.txt")) left.insert(l.name);
  for (const Item& item : items) EXPECT_EQ(left.count(item.name), item.succeeds ? 0u : 1u) << item.name;
  EXPECT_EQ(count_of(r.out, "数据节点过多（超过 100000 个），已放弃该宝贝"), 2) << r.out;
}

TEST_F(BadOfferResponse, AnAnchorLeftOpenNeverSwallowsTheNextRecord) {
  // Removing hyperlinks takes "<a" up to the next ">": over the run's whole records text that ran
  // from one item's open anchor into the next item's record and merged the two rows.
  std::vector<Item> items;
  for (const char* title : {"一", "二", "三", "四"}) {
    items.push_back(
        {title, offer(title, "<p>x</p><a href=\"http://x/\" target=_blank", image(img())), true, title});
  }
  CliResult r = run(items);
  ASSERT_EQ(r.code, cli::kExitDone) << r.err;
  EXPECT_EQ(totals_line(r.out), "下载总数： 4 成功下载： 4 下载失败： 0");
  const std::vector<DataRow> rows = read_taobao_rows(home_->path() / "out" / "pkg.csv");
  std::set<std::string> titles;
  for (const DataRow& row : rows) titles.insert(row.title);
  EXPECT_EQ(titles, (std::set<std::string>{"一", "二", "三", "四"}));
  // Each record keeps its own open anchor: there is no ">" in it to close it.
  for (const DataRow& row : rows)
    EXPECT_EQ(row.description, "<p>x</p><a href=\"http://x/\" target=_blank") << row.title;
}

TEST_F(BadOfferResponse, AHundredThousandMainImagesAreAllAccountedFor) {
  const size_t count = scaled(20000, 100000);
  // Every entry names an address that fails at once, so the run's time is the program's own.
  const std::string answer = offer("多图", "<p>x</p>", repeated(image("http://127.0.0.1:1/none.jpg"), count));
  const auto start = std::chrono::steady_clock::now();
  CliResult r = run({{"many images", answer, true, "多图"}});
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("images", static_cast<int>(count));
  RecordProperty("run_ms", static_cast<int>(ms));
  ASSERT_EQ(r.code, cli::kExitDone) << r.err;
  EXPECT_EQ(totals_line(r.out), "下载总数： 1 成功下载： 1 下载失败： 0");
  const std::vector<DataRow> rows = read_taobao_rows(home_->path() / "out" / "pkg.csv");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(static_cast<size_t>(count_of(rows[0].picture, ":|;")), count);
  EXPECT_EQ(files_below(home_->path() / "out" / "pkg").size(), count);
}

TEST_F(BadOfferResponse, TitlesNeverLeadImagesOutOfThePackage) {
  const std::string details = "<p><img src=\"" + img() + "\"/></p>";
  const std::vector<Item> items = {
      {"parent folders", offer("../../../../../../tmp/kestrova-escape", details, image(img())), true,
       "../../../../../../tmp/kestrova-escape"},
      {"dots only", offer("..", details, image(img())), true, ".."},
      {"absolute path", offer("/etc/cron.d/kestrova", details, image(img())), true, "/etc/cron.d/kestrova"},
      {"backslashes", offer("..\\..\\..\\Windows\\kestrova", details, image(img())), true,
       "..\\..\\..\\Windows\\kestrova"},
      {"escaped separators", offer("%2e%2e%2f%2e%2e%2fkestrova", details, image(img())), true,
       "%2e%2e%2f%2e%2e%2fkestrova"},
      {"a home folder", offer("~/kestrova", details, image(img())), true, "~/kestrova"},
      {"entities for dots", offer("&#46;&#46;&#47;kestrova", details, image(img())), true,
       "&#46;&#46;&#47;kestrova"},
      {"a thousand characters", offer(repeated("长", 1000), details, image(img())), true,
       repeated("长", 1000)},
  };
  CliResult r = run(items);
  ASSERT_EQ(r.code, cli::kExitDone) << r.err;
  EXPECT_EQ(totals_line(r.out), "下载总数： 8 成功下载： 8 下载失败： 0");

  // Inside the program folder: the settings, the catalogue, the list, the data file, its preview and
  // the package, nothing else; every image of the package sits in its main-image folder or one title folder
  // below it.
  std::set<std::string> titles;
  for (const DataRow& row : read_taobao_rows(home_->path() / "out" / "pkg.csv")) titles.insert(row.title);
  std::set<std::string> expected;
  for (const Item& item : items) expected.insert(item.title);
  EXPECT_EQ(titles, expected);
  size_t description_images = 0;
  for (const std::string& f : files_below(home_->path())) {
    if (f == "options/options.ini" || f == "list.txt" || f == "out/pkg.csv" || f == "out/pkg.html") continue;
    if (f.rfind("options/catalogue.db", 0) == 0) continue;  // the catalogue of copied items
    ASSERT_EQ(f.rfind("out/pkg/", 0), 0u) << f;
    const std::string inside = f.substr(8);
    EXPECT_LE(std::count(inside.begin(), inside.end(), '/'), 1) << f;
    description_images += inside.find('/') != std::string::npos || inside.find(".tbi") == std::string::npos;
  }
  EXPECT_EQ(description_images, items.size());  // ".." leaves no folder name: its image sits in the package
  EXPECT_FALSE(fs::exists("/tmp/kestrova-escape"));
  EXPECT_FALSE(fs::exists(home_->path().parent_path() / "kestrova"));
}

}  // namespace
}  // namespace kestrova::test
