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
extern "C" void on_interrupt(int) { g_interrupted.store(true); }
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  kestrova::cli::Environment env;
  env.progress = isatty(STDERR_FILENO) != 0;
  env.interrupted = &g_interrupted;
  std::shared_ptr<void> crawls_left_running;
  env.crawls_left_running = &crawls_left_running;
  std::vector<std::string> args(argv + 1, argv + argc);
  const int code = kestrova::cli::run(args, std::cout, std::cerr, env);
  // Crawls still in flight would hold a normal exit until they end: the process ends now.
  if (crawls_left_running) std::quick_exit(code);
  return code;
}
