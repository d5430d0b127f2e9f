// kestrova-cli keys: the key pairs kept on this computer, and start-up falling back to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini_file.h"
#include "base/server_settings.h"
#include "cli/cli_app.h"
#include "settings/local_keys.h"
#include "support/files.h"
#include "support/sim_home.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class KeysTest : public test::SimHomeTest {
 protected:
  int keys(std::vector<std::string> args, const std::string& typed = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(typed);
    cli::Environment env;
    env.language = cli::Language::English;
    env.input = &in;
    args.insert(args.begin(), {"--home", home_.string(), "keys"});
    return cli::run(args, out_, err_, env);
  }
};

#ifdef _WIN32
constexpr bool kOwnerOnlyBits = false;
#else
constexpr bool kOwnerOnlyBits = true;
#endif

TEST_F(KeysTest, AddListRemoveKeepTheSecretToTheOwner) {
  const fs::path file = local_keys_path(home_);
  ASSERT_EQ(keys({"add", "k1"}, "s3cret-one\n"), 0) << err_.str();
  ASSERT_EQ(keys({"add", "k2"}, "  s3cret-two  \n"), 0) << err_.str();
  ASSERT_EQ(keys({"add", "k1"}, "s3cret-new\n"), 0) << err_.str();  // a second add replaces the secret
  // POSIX mode bits. On Windows the file is not restricted to its owner yet: that takes an ACL,
  // which these bits do not show.
  const auto owner_only = fs::perms::owner_read | fs::perms::owner_write;
  if (kOwnerOnlyBits) {
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, owner_only);
  }
  EXPECT_EQ(read_local_keys(file), (ApiKeyPool{{"k1", "s3cret-new"}, {"k2", "s3cret-two"}}));
  ASSERT_EQ(keys({"list"}), 0);
  EXPECT_EQ(out_.str(), "k1\nk2\n");
  ASSERT_EQ(keys({"remove", "k1"}), 0);
  EXPECT_EQ(read_local_keys(file), (ApiKeyPool{{"k2", "s3cret-two"}}));
  if (kOwnerOnlyBits) {
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, owner_only);
  }

  struct Case {
    std::vector<std::string> args;
    std::string typed;
    std::string says;
  } refused[] = {
      {{"add", "k3"}, "", "reads the secret from standard input"},
      {{"add"}, "x\n", "keys add needs an APPKEY"},
      {{"remove", "nope"}, "", "no key pair nope"},
      {{"drop", "k2"}, "", "action"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(keys(c.args, c.typed), 1);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
  }
  EXPECT_EQ(read_local_keys(file), (ApiKeyPool{{"k2", "s3cret-two"}}));
  // The secret is never shown, whatever the command.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list"}, {"add", "k2"}}) {
    keys(args, "s3cret-two\n");
    EXPECT_EQ((out_.str() + err_.str()).find("s3cret"), std::string::npos);
  }
}

TEST_F(KeysTest, StartUpFallsBackToThePairsKeptHere) {
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "config_endpoint", "http://127.0.0.1:9"));
  const fs::path list = home_ / "l.txt";
  const std::string id = sim_->shops()[1].item_ids[0];
  test::write_bytes(list, utf8_to_gbk(list_line(id)));
  const std::vector<std::string> generate = {"generate", "--list", list.string(), "--save",
                                             (home_ / "o.csv").string()};
  // Neither: the console says what to run.
  EXPECT_EQ(run(generate), 2);
  EXPECT_NE(err_.str().find("kestrova-cli keys add APPKEY"), std::string::npos) << err_.str();
  // A pair of the marketplace's, entered here: the run goes ahead without the configuration address.
  ASSERT_EQ(keys({"add", sim_->keys()[0].appkey}, sim_->keys()[0].appsecret + "\n"), 0) << err_.str();
  ASSERT_EQ(run(generate), 0) << err_.str();
  EXPECT_NE(out_.str().find("成功下载： 1"), std::string::npos) << out_.str();
  EXPECT_EQ((out_.str() + err_.str()).find(sim_->keys()[0].appsecret), std::string::npos);
}

// keys test: one signed request per pair, a line each, the exit code from the worst of them.
TEST_F(KeysTest, TestSaysWhichPairsTheGatewayAccepts) {
  const sim::KeyPairText good = sim_->keys()[0];
  ASSERT_EQ(keys({"test"}), 2);
  EXPECT_NE(err_.str().find("kestrova-cli keys add APPKEY"), std::string::npos) << err_.str();
  ASSERT_EQ(keys({"add", good.appkey}, good.appsecret + "\n"), 0);
  ASSERT_EQ(keys({"add", sim_->keys()[1].appkey}, "wrong-secret\n"), 0);
  ASSERT_EQ(keys({"add", "9999999"}, "whatever-99\n"), 0);

  EXPECT_EQ(keys({"test", good.appkey}), 0) << err_.str();
  EXPECT_EQ(out_.str(), good.appkey + "  accepted\n");
  EXPECT_EQ(keys({"test"}), 4);
  EXPECT_EQ(out_.str(), good.appkey + "  accepted\n" + sim_->keys()[1].appkey +
                            "  rejected: Request signature is invalid\n"
                            "9999999  rejected: App key does not exist: 9999999\n");
  EXPECT_NE(err_.str().find("2 of 3 key pairs not accepted"), std::string::npos) << err_.str();
  EXPECT_EQ(keys({"test", "1234567"}), 1);
  EXPECT_NE(err_.str().find("no key pair 1234567"), std::string::npos) << err_.str();

  // Nobody at the gateway: no answer for any pair.
  ASSERT_TRUE(ini_write(options_file_path(home_), "SERVER", "api_gateway_host", "127.0.0.1:1"));
  EXPECT_EQ(keys({"test"}), 2);
  EXPECT_NE(out_.str().find(good.appkey + "  no answer: connection refused\n"), std::string::npos)
      << out_.str();
  EXPECT_NE(err_.str().find("the gateway 127.0.0.1:1 did not answer"), std::string::npos) << err_.str();
  // No secret on either stream, whatever the verdict.
  for (const std::string& secret : {good.appsecret, std::string("wrong-secret"), std::string("whatever-99")})
    EXPECT_EQ((out_.str() + err_.str()).find(secret), std::string::npos);
}

}  // namespace
}  // namespace kestrova
