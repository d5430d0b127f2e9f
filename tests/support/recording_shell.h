#pragma once
// A Shell that records what the core tells the front end, safe to call from any thread, with live
// settings the test can change.
#include <mutex>
#include <string>
#include <vector>

#include "base/shell.h"

namespace kestrova::test {

class RecordingShell : public Shell {
 public:
  struct Message {
    std::string text, title;
  };

  void append_log(const std::string& text) override {
    std::lock_guard lock(mutex_);
    log_.push_back(text);
  }
  void set_count_label(int count) override {
    std::lock_guard lock(mutex_);
    labels_.push_back(count);
  }
  void set_run_state(RunState state) override {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  void trigger_completion(const CompletionReport& report) override {
    std::lock_guard lock(mutex_);
    completions_.push_back(report);
  }
  void show_message(const std::string& text, const std::string& title) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, title});
  }
  LiveSettings live_settings() override {
    std::lock_guard lock(mutex_);
    return live_;
  }
  void set_live(const LiveSettings& live) {
    std::lock_guard lock(mutex_);
    live_ = live;
  }

  std::vector<std::string> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The log lines with their time stamp cut off (everything before the first "  ").
  std::vector<std::string> log_texts() const {
    std::vector<std::string> out;
    for (const std::string& line : log()) {
      size_t at = line.find("  ");
      out.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return out;
  }
  std::string log_text() const {
    std::string all;
    for (const auto& line : log()) all += line;
    return all;
  }
  // Lines holding `part`.
  int count_lines(const std::string& part) const {
    int n = 0;
    for (const auto& line : log()) n += line.find(part) != std::string::npos;
    return n;
  }
  std::vector<int> labels() const {
    std::lock_guard lock(mutex_);
    return labels_;
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // Each message as "title|text".
  std::vector<std::string> message_lines() const {
    std::vector<std::string> out;
    for (const Message& m : messages()) out.push_back(m.title + "|" + m.text);
    return out;
  }
  // The last count label set; -1 before any.
  int count_label() const {
    std::lock_guard lock(mutex_);
    return labels_.empty() ? -1 : labels_.back();
  }
  std::vector<RunState> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  std::vector<CompletionReport> completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<int> labels_;
  std::vector<Message> messages_;
  std::vector<RunState> states_;
  std::vector<CompletionReport> completions_;
  LiveSettings live_;
};

}  // namespace kestrova::test
