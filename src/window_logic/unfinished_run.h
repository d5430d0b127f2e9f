#pragma once
// The window's one way to read a run's journal and go on with it; nothing else here knows how a
// journal is laid out or resumed.
#include <filesystem>
#include <string>

#include "generate/run_journal.h"
#include "itemlist/item_list.h"
#include "itemlist/save_path.h"

namespace kestrova {
class GenerationDriver;
}

namespace kestrova::window_logic {

struct UnfinishedRun {
  bool readable = false;
  std::string error;  // why the journal cannot be used
  int finished = 0;   // items already done
  int total = 0;      // items the run set out to do
  std::string save_path;
  JournalContent journal;
};

// The journal a run writing `save_path` keeps; it stands while that run is unfinished.
std::filesystem::path run_journal_for(const std::string& save_path);

UnfinishedRun inspect_unfinished_run(const std::filesystem::path& journal);

// Puts the run's unfinished rows in the list and starts it again at `path`; true when it runs.
bool resume_unfinished_run(GenerationDriver& driver, ItemList& items, const SavePath& path,
                           const UnfinishedRun& run);

}  // namespace kestrova::window_logic
