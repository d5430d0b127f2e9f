#pragma once
// kestrova-cli: the console front end over the same core as the window. Runs in-process with its
// streams injected so tests drive it exactly as a shell does.
#include <atomic>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_text.h"

namespace kestrova::cli {

enum ExitCode {
  kExitDone = 0,          // done, every item written
  kExitUsage = 1,         // usage or input error
  kExitStartup = 2,       // start-up failed (no key pair)
  kExitNotWritten = 3,    // the data file or the list file could not be written
  kExitPartial = 4,       // some items failed, or nothing was found at the address
  kExitCatalogue = 5,     // the catalogue could not be opened, read or written (packages stand)
  kExitInterrupted = 130  // Ctrl-C stopped the run
};

struct Environment {
  std::optional<std::filesystem::path> home;  // $KESTROVA_HOME or the executable's folder
  bool progress = false;                      // draw a progress bar on the error stream
  std::atomic<bool>* interrupted = nullptr;   // set by the Ctrl-C handler; fetches in flight give up
  // Receives the crawls or the Generation run that an interrupted command leaves running (a
  // worker inside a transfer ends only with it), together with the list and console they write
  // to; letting it go waits for them. Without it, run waits for them before it returns.
  std::shared_ptr<void>* work_left_running = nullptr;
  // The language of help and messages; unset: the one the locale variables ask for.
  std::optional<Language> language;
  std::istream* input = nullptr;  // where keys add reads the secret; null: standard input
};

// Runs one command and returns its exit code; it never ends the process itself.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Environment& env);

}  // namespace kestrova::cli
