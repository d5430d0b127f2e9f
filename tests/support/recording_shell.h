#pragma once
// A Shell that records what the core tells the front end, safe to call from any thread.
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
  void set_run_state(RunState) override {}
  void trigger_completion(const CompletionReport&) override {}
  void show_message(const std::string& text, const std::string& title) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({text, title});
  }
  LiveSettings live_settings() override { return {}; }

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
  std::vector<int> labels() const {
    std::lock_guard lock(mutex_);
    return labels_;
  }
  std::vector<Message> messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::vector<int> labels_;
  std::vector<Message> messages_;
};

}  // namespace kestrova::test
