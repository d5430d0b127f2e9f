// The console against the simulator serving https with a certificate of its own: trusted through
// ca_file, a shop collects in full and a package is written; an untrusted certificate fails with
// its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "cli/cli_app.h"
#include "itemlist/list_file.h"
#include "sim/simulator.h"
#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class HttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::Options o;
    o.shops = 2;
    o.items = 12;
    o.images_per_item = 2;
    o.items_per_page = 5;
    o.fetch_timeout = 5;
    o.tls = true;
    sim_ = new sim::Simulator(o);
    other_ = new sim::Simulator(o);
    ASSERT_TRUE(sim_->start());
    ASSERT_TRUE(other_->start());
  }
  static void TearDownTestSuite() {
    delete sim_;
    delete other_;
  }
  void SetUp() override { ASSERT_TRUE(sim_->write_home(home_)); }

  int run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), {"--home", home_.string()});
    cli::Environment env;
    env.language = cli::Language::English;
    return cli::run(args, out_, err_, env);
  }

  static inline sim::Simulator* sim_ = nullptr;
  static inline sim::Simulator* other_ = nullptr;  // its certificate is not the one sim_ serves
  test::TempFolder folder_{"https"};
  fs::path home_ = folder_.path();
  std::ostringstream out_, err_;
};

TEST_F(HttpsTest, AShopCollectsInFullAndItsPackageIsWritten) {
  const sim::CatalogueShop& shop = sim_->shops()[1];
  ASSERT_EQ(shop.address.rfind("https://", 0), 0u) << shop.address;
  EXPECT_NE(load_server_settings(home_).ca_file, "");
  const std::string list = (home_ / "l.txt").string();
  ASSERT_EQ(run({"collect", "--mode", "shop", shop.address, "--list", list}), 0) << err_.str();
  ListFileContent held;
  std::string error;
  ASSERT_TRUE(read_list_file(list, held, error)) << error;
  ASSERT_EQ(held.rows.size(), shop.item_ids.size());

  // The gateway, the item data and the pictures over https too.
  const fs::path save = home_ / "out" / "taobao.csv";
  ASSERT_EQ(run({"generate", "--list", list, "--save", save.string()}), 0) << err_.str() << out_.str();
  EXPECT_NE(out_.str().find("成功下载： " + std::to_string(shop.item_ids.size())), std::string::npos)
      << out_.str();
  int pictures = 0;
  for (const auto& entry : fs::directory_iterator(home_ / "out" / "taobao"))
    pictures += entry.is_regular_file();
  EXPECT_EQ(pictures, static_cast<int>(2 * shop.item_ids.size()));

  const sim::KeyPairText& pair = sim_->keys()[0];
  std::istringstream typed(pair.appsecret + "\n");
  cli::Environment env;
  env.input = &typed;
  ASSERT_EQ(cli::run({"--home", home_.string(), "keys", "add", pair.appkey}, out_, err_, env), 0);
  EXPECT_EQ(run({"keys", "test"}), 0) << out_.str() << err_.str();
}

TEST_F(HttpsTest, AnUntrustedCertificateFailsWithItsReason) {
  const fs::path other_pem = home_ / "other.pem";
  test::write_bytes(other_pem, other_->certificate_pem());
  const std::string address = sim_->shops()[0].address;
  // The configuration address is https too: start-up says why it got no key pair.
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "ca_file", other_pem.string()));
  EXPECT_EQ(run({"collect", "--mode", "shop", address, "--list", (home_ / "l.txt").string()}), 2);
  EXPECT_NE(err_.str().find(sim_->base_url() + "/logo.xml: the server's certificate is not trusted"),
            std::string::npos)
      << err_.str();
  // With a pair kept here, the shop itself is asked, and refused for the same reason.
  std::istringstream typed("any-secret\n");
  cli::Environment env;
  env.input = &typed;
  ASSERT_EQ(cli::run({"--home", home_.string(), "keys", "add", "1234567"}, out_, err_, env), 0);
  struct Case {
    std::string ca_file;
    std::string warning;  // on stderr, when the file cannot be used
  } cases[] = {
      {other_pem.string(), ""},
      {"", ""},
      {(home_ / "missing.pem").string(), "ca_file not used: cannot open "},
      {(home_ / "options" / "options.ini").string(), "ca_file not used: no PEM certificate in "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ca_file);
    ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "ca_file", c.ca_file));
    EXPECT_EQ(run({"collect", "--mode", "shop", address, "--list", (home_ / "l.txt").string()}), 4);
    EXPECT_NE(out_.str().find("  网络错误：the server's certificate is not trusted（" + address +
                              "page/offerlist.htm）"),
              std::string::npos)
        << out_.str();
    if (!c.warning.empty()) {
      EXPECT_NE(err_.str().find("kestrova-cli: " + c.warning), std::string::npos) << err_.str();
    }
  }
}

}  // namespace
}  // namespace kestrova
