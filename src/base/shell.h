#pragma once
// The one seam between the Qt-free core and a front end (the window, the console, tests).
// Workers call it from any thread; the window posts each call to its UI thread.
#include <string>

#include "base/defaults.h"
#include "base/export_rules.h"
#include "base/run_options.h"

namespace kestrova {

enum class RunState { Idle, Running, Stopped };

// Controls a Generation run reads at the moment of use; the window reads its widgets here,
// the console passes fixed values.
struct LiveSettings {
  bool download_description_images = false;
  bool taobao_only = false;
  FailedImageHandling failed_image_handling = FailedImageHandling::Unset;  // until a load or save set it
  HyperlinkHandling hyperlink_handling = HyperlinkHandling::Remove;
  std::string replacement_link;
  OutputKind output_kind = OutputKind::TaobaoAssistant;
  int image_parallel = kDefaultImageParallel;  // 图片同时下载数: an item's downloads at a time
  ExportRules rules;                           // options/rules.ini as the run began
};

struct CompletionReport {
  int total = 0;
  int written = 0;
  int failures = 0;
  bool file_written = true;  // false: the data file could not be written, rows were kept
  std::string error;         // why the file was not written
  std::string save_path;     // the data file
  std::string preview_path;  // its preview page; "" when none was written
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Whole lines ending "\r\n", UTF-8; each call lands whole.
  virtual void append_log(const std::string& text) = 0;
  virtual void set_count_label(int count) = 0;
  virtual void set_run_state(RunState state) = 0;
  // Called from a worker when a run has ended; the front end shows the totals, never blocking.
  virtual void trigger_completion(const CompletionReport& report) = 0;
  // A plain message box (title "提示" unless given); the caller does not wait for an answer.
  virtual void show_message(const std::string& text, const std::string& title = "提示") = 0;
  virtual LiveSettings live_settings() = 0;
};

}  // namespace kestrova
