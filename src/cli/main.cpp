// kestrova-cli: the console front end.
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "base/platform.h"
#include "cli/cli_app.h"

namespace {
std::atomic<bool> g_interrupted{false};

// The first Ctrl-C (or SIGTERM) asks the command to stop and keep what it has; a second one, for
// a user who will not wait, ends the process there and then. A reader that went away
// (`| head -1`) does not end a run before it writes its files: failed writes to stdout are lost.
void on_stop() {
  if (g_interrupted.exchange(true)) kestrova::platform::exit_immediately(130);
}
}  // namespace

int main(int argc, char** argv) {
  kestrova::platform::install_stop_handler(on_stop);
  kestrova::platform::set_up_console();
  kestrova::cli::Environment env;
  env.progress = kestrova::platform::is_terminal(2);
  env.interrupted = &g_interrupted;
  std::shared_ptr<void> work_left_running;
  env.work_left_running = &work_left_running;
  const std::vector<std::string> args = kestrova::platform::command_line_arguments(argc, argv);
  const int code = kestrova::cli::run(args, std::cout, std::cerr, env);
  std::cout.flush();
  // Work still in flight would hold a normal exit until they end: the process ends now.
  if (work_left_running) kestrova::platform::exit_immediately(code);
  return code;
}
