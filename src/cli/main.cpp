// kestrova-cli: the console front end.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "cli/cli_app.h"

namespace {
std::atomic<bool> g_interrupted{false};

// The first Ctrl-C (or SIGTERM) asks the command to stop and keep what it has; a second one, for
// a user who will not wait, ends the process there and then.
extern "C" void on_interrupt(int) {
  if (g_interrupted.exchange(true)) _exit(130);
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader that went away (`| head -1`) must not end a run before it writes its files; the
  // failed writes to stdout are simply lost.
  std::signal(SIGPIPE, SIG_IGN);
}
}  // namespace

int main(int argc, char** argv) {
  install_signal_handlers();
  kestrova::cli::Environment env;
  env.progress = isatty(STDERR_FILENO) != 0;
  env.interrupted = &g_interrupted;
  std::shared_ptr<void> work_left_running;
  env.work_left_running = &work_left_running;
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = kestrova::cli::run(args, std::cout, std::cerr, env);
  std::cout.flush();
  // Work still in flight would hold a normal exit until they end: the process ends now.
  if (work_left_running) std::quick_exit(code);
  return code;
}
