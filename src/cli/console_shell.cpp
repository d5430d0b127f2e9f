/*
 * ConsoleShell routes the core's Shell calls to the console. Log lines go to the output stream
 * unless quiet; messages and a progress bar go to the error stream; and the completion report and
 * the last message are kept for the caller to read afterwards. The shared state is guarded by one
 * mutex, so crawl threads can log concurrently; the progress helpers run under that lock from
 * append_log. The bar is derived from the log text itself. Every line printed while it is drawn
 * first erases it with a carriage return and clear-line escape, and log lines redraw it
 * afterwards. Once silenced, directly or through the flag, log lines are dropped and messages are
 * recorded but not printed.
 */
#include "cli/console_shell.h"

#include <cstdio>
#include <ostream>

#include "text/number.h"
#include "text/slicing.h"

namespace kestrova::cli {
namespace {

// The blanks a count may carry before it.
constexpr std::string_view kSpaces = " \t\n\v\f\r";

}  // namespace

// Quiet turns the progress bar off as well.
ConsoleShell::ConsoleShell(std::ostream& out, std::ostream& err, bool quiet, bool progress, LiveSettings live)
    : out_(out), err_(err), quiet_(quiet), progress_(progress && !quiet), live_(std::move(live)) {}

void ConsoleShell::append_log(const std::string& text) {
  std::lock_guard lock(mutex_);
  // The window's lines end "\r\n"; a console line ends "\n".
  if (silenced_ || (silence_flag_ && silence_flag_->load())) return;
  std::string_view raw = text;
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
  const std::string line = escape_for_console(raw);
  if (bar_drawn_) err_ << "\r\033[K";
  if (!quiet_) out_ << line << '\n' << std::flush;
  // Tracked even in quiet mode, although then progress_ is false and nothing happens.
  track_progress(line);
  if (bar_drawn_) draw_progress();
}

// The console has no count label or run-state display, so these calls are ignored.
void ConsoleShell::set_count_label(int) {}
void ConsoleShell::set_run_state(RunState) {}

void ConsoleShell::trigger_completion(const CompletionReport& report) {
  std::lock_guard lock(mutex_);
  completion_ = report;
}

// The title is a dialog's caption: on the console the message stands alone.
void ConsoleShell::show_message(const std::string& text, const std::string& /*title*/) {
  std::lock_guard lock(mutex_);
  // Recorded before the silence check, so last_message still returns the text after Ctrl-C.
  last_message_ = text;
  if (silenced_ || (silence_flag_ && silence_flag_->load())) return;
  if (bar_drawn_) err_ << "\r\033[K";
  err_ << escape_for_console(text) << '\n' << std::flush;
}

// No lock is taken: live_ is const and never changes after construction.
LiveSettings ConsoleShell::live_settings() { return live_; }

std::optional<CompletionReport> ConsoleShell::completion() const {
  std::lock_guard lock(mutex_);
  return completion_;
}

std::string ConsoleShell::last_message() const {
  std::lock_guard lock(mutex_);
  return last_message_;
}

void ConsoleShell::finish_progress() {
  std::lock_guard lock(mutex_);
  // After this, later log lines neither erase nor redraw a bar until another progress line
  // arrives.
  if (bar_drawn_) err_ << "\r\033[K" << std::flush;
  bar_drawn_ = false;
}

void ConsoleShell::silence() {
  std::lock_guard lock(mutex_);
  silenced_ = true;
}

void ConsoleShell::silence_when(const std::atomic<bool>* flag) {
  std::lock_guard lock(mutex_);
  silence_flag_ = flag;
}

// Progress is read off the log lines themselves, so the bar shows exactly what the log says.
void ConsoleShell::track_progress(const std::string& line) {
  // The bar is never drawn without progress_, because bar_drawn_ is set only below.
  if (!progress_) return;
  if (line.find("正在读取宝贝列表 第：") != std::string::npos) {
    // "... 第：  N /T 页"
    std::string total = trim_blanks(text_between(line, " /", " 页"));
    total_ = clamp_to_int(leading_integer(total, kSpaces));
    unit_ = "页";
    return;
  }
  const bool page_done = line.find("读取成功，成功提取了") != std::string::npos ||
                         line.find("读取失败 第：") != std::string::npos;
  // Page lines advance the count only after a page total has set the unit.
  if (page_done && unit_[0] != 0 && std::string(unit_) == "页") {
    ++done_;
  } else if (line.find("个宝贝 下载完成！") != std::string::npos) {
    std::string total = text_between(line, "/", " 个宝贝 下载完成");
    total_ = clamp_to_int(leading_integer(total, kSpaces));
    unit_ = "个宝贝";
    ++done_;
  } else {
    return;
  }
  // Set only for a recognised line; append_log then draws the bar.
  bar_drawn_ = true;
}

void ConsoleShell::draw_progress() {
  // With no total yet nothing is drawn, though the old bar was already erased.
  if (total_ <= 0) return;
  int done = done_ > total_ ? total_ : done_;
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  double rate = secs > 0 ? done / secs : 0;
  // For example, 6 of 12 after 3 s since the shell was built gives 2.0/s, 3 s left and 15 of 30
  // marks.
  double left = rate > 0 ? (total_ - done) / rate : 0;
  constexpr int kWidth = 30;
  int filled = done * kWidth / total_;
  char buf[160];
  std::snprintf(buf, sizeof buf, "] %d/%d %s  %.1f/s  剩余 %.0fs", done, total_, unit_, rate, left);
  err_ << "\r\033[K[" << std::string(static_cast<size_t>(filled), '#')
       << std::string(static_cast<size_t>(kWidth - filled), '.') << buf << std::flush;
}

std::string escape_for_console(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char buf[12];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C0 controls and DEL are shown as "\xNN"; ESC, for example, becomes "\x1B".
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      shown += buf;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F: C1 controls, some terminals act on them as on ESC sequences.
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      shown += buf;
      // Skips the continuation byte already shown. All other bytes, including other UTF-8
      // sequences, pass unchanged.
      ++i;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string completion_line(const CompletionReport& r) {
  std::string line = "下载总数： " + std::to_string(r.total) + " 成功下载： " + std::to_string(r.written) +
                     " 下载失败： " + std::to_string(r.failures);
  // A package that was not written puts the error before the totals.
  if (!r.file_written) line = "数据包未写入：" + r.error + "  " + line;
  return line;
}

}  // namespace kestrova::cli
