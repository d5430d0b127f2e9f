// The kestrova-sim executable: its first line, the summary's keys, --write-home.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/regex.hpp>
#include <filesystem>
#include <set>

#include "base/server_settings.h"
#include "sim_client.h"
#include "support/files.h"
#include "test_data.h"

namespace {

// KESTROVA_BINARY_DIR is a macro supplied to the build; the simulator is expected under its sim
// folder.
const std::string kExe = std::string(KESTROVA_BINARY_DIR) + "/sim/kestrova-sim";

// pid is the forked simulator and out is the read end of a pipe carrying its standard output. Both
// stay -1 if the pipe cannot be made.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

// The child points its standard output at the pipe, closes both original ends and runs kExe with
// the path as argv[0], exiting with 127 if execv returns. args is taken by value so a.data() gives
// writable strings. The parent closes the write end so that reads see end of file once the child
// is gone.
Child spawn(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kExe.c_str()));
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kExe.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads one byte at a time up to a newline, which is not kept. Each byte waits at most 20 seconds,
// and a timeout, end of file or error returns what was read so far, possibly empty.
std::string read_line(int fd) {
  std::string line;
  char ch;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// Sends sig unless it is 0, waits for the child and closes the pipe. Returns the exit status, or
// -1 when the child ended by a signal, so a clean exit on SIGTERM is told apart from death by it.
int finish(Child& c, int sig) {
  if (sig) kill(c.pid, sig);
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ExecutableTest, AnnouncesItselfServesTheSummaryAndWritesTheHome) {
  const kestrova::test::TempFolder folder("sim-home");
  const std::filesystem::path home = folder.path() / "home";  // made by the simulator
  // --port 0 leaves the port to the simulator, which names it in its first line.
  Child c = spawn({"--port",          "0",  "--seed",         "5",
                   "--shops",         "3",  "--items",        "12",
                   "--keys",          "2",  "--failing-keys", "1",
                   "--latency-ms",    "0",  "--fail-rate",    "0",
                   "--fetch-timeout", "7",  "--write-home",   home.string(),
                   "--desc-images",   "15", "--image-kb",     "50-300",
                   "--connect-ms",    "5"});
  ASSERT_GT(c.pid, 0);
  const std::string line = read_line(c.out);
  boost::smatch m;
  ASSERT_TRUE(
      boost::regex_match(line, m, boost::regex("kestrova-sim listening on http://127\\.0\\.0\\.1:(\\d+)")))
      << line;
  const int port = std::stoi(m[1]);
  ASSERT_GT(port, 0);

  Answer summary = sim_get(port, "http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_EQ(summary.status, 200);
  std::set<std::string> keys;
  // Collects every lowercase key followed by a colon anywhere in the summary, nested ones
  // included, so only the set of names is compared, not their order or repeats.
  const boost::regex key_re("\"([a-z_]+)\":");
  for (boost::sregex_iterator it(summary.body.begin(), summary.body.end(), key_re), end; it != end; ++it)
    keys.insert((*it)[1]);
  EXPECT_EQ(keys, (std::set<std::string>{"config_endpoint", "api_gateway_host", "shops", "address", "layout",
                                         "items", "pages", "lists", "item_pages", "id", "title", "serves",
                                         "main_images_per_item", "description_images_per_item", "image_kb",
                                         "latency_ms", "connect_ms", "keep_alive"}));
  // The description image count and the image size range come back as given: "50-300" becomes [50,
  // 300].
  EXPECT_NE(summary.body.find("\"description_images_per_item\": 15, \"image_kb\": [50, 300]"),
            std::string::npos)
      << summary.body;
  EXPECT_NE(summary.body.find("\"connect_ms\": 5"), std::string::npos) << summary.body;
  EXPECT_NE(summary.body.find("\"layout\": \"旺铺\""), std::string::npos);
  EXPECT_NE(summary.body.find("\"config_endpoint\": \"http://127.0.0.1:" + std::to_string(port) + "\""),
            std::string::npos);

  // the home's SERVER section points at this simulator: its key pairs come from there
  kestrova::ServerSettings s = kestrova::load_server_settings(home);
  EXPECT_EQ(s.config_endpoint, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(s.api_gateway_host, "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(s.taobao_detail_host, "item.localhost:" + std::to_string(port));
  EXPECT_EQ(s.fetch_timeout, 7);
  // The config endpoint serves logo.xml, whose body holds an appsecret entry.
  Answer logo = sim_get(port, s.config_endpoint + "/logo.xml");
  EXPECT_EQ(logo.status, 200);
  EXPECT_NE(logo.body.find("appsecret="), std::string::npos);

  // SIGTERM must end the simulator with exit status 0.
  EXPECT_EQ(finish(c, SIGTERM), 0);
}

TEST(ExecutableTest, RefusesBadArguments) {
  // Each argument set must make the simulator exit with status 2 without being signalled: a
  // non-number, a fail rate of 2, an unknown option, an option without its value, a reversed or
  // non-numeric range, a negative count and a non-numeric delay.
  for (std::vector<std::string> args : {std::vector<std::string>{"--items", "many"},
                                        {"--fail-rate", "2"},
                                        {"--bogus", "1"},
                                        {"--port"},
                                        {"--image-kb", "300-50"},
                                        {"--image-kb", "x-5"},
                                        {"--desc-images", "-1"},
                                        {"--connect-ms", "soon"}}) {
    Child c = spawn(args);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(finish(c, 0), 2) << args[0];
  }
}
