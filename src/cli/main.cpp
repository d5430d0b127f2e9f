// kestrova-cli: the console front end.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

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
  std::vector<std::string> args(argv + 1, argv + argc);
  return kestrova::cli::run(args, std::cout, std::cerr, env);
}
