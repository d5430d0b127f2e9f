#pragma once
// The Shell of the console front end: log lines on stdout, messages and a progress bar on stderr.
#include <atomic>
#include <chrono>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/shell.h"

namespace kestrova::cli {

class ConsoleShell : public Shell {
 public:
  ConsoleShell(std::ostream& out, std::ostream& err, bool quiet, bool progress, LiveSettings live);

  void append_log(const std::string& text) override;
  void set_count_label(int count) override;
  void set_run_state(RunState state) override;
  void trigger_completion(const CompletionReport& report) override;
  void show_message(const std::string& text, const std::string& title) override;
  LiveSettings live_settings() override;

  std::optional<CompletionReport> completion() const;
  std::string last_message() const;
  void finish_progress();
  // After Ctrl-C: the lines of the work being abandoned are no longer printed. `flag` silences
  // the shell from the moment it turns true.
  void silence();
  void silence_when(const std::atomic<bool>* flag);

 private:
  void track_progress(const std::string& line);
  void draw_progress();

  std::ostream& out_;
  std::ostream& err_;
  const bool quiet_;
  const bool progress_;
  const LiveSettings live_;
  mutable std::mutex mutex_;
  std::optional<CompletionReport> completion_;
  std::string last_message_;
  int done_ = 0;
  int total_ = 0;
  const char* unit_ = "";
  bool bar_drawn_ = false;
  bool silenced_ = false;
  const std::atomic<bool>* silence_flag_ = nullptr;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Control characters (C0, DEL, C1) shown as escapes, so that collected text printed on a terminal
// cannot move the cursor, retitle the window or clear the screen.
std::string escape_for_console(std::string_view text);

// The Completion totals as one line, or the failure to write the package.
std::string completion_line(const CompletionReport& report);

}  // namespace kestrova::cli
