#pragma once
// The window's one way to find, read, resume or set aside a run's journal; nothing else in the
// window knows how a journal or the note that leads to it is kept.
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

// 否, or a journal that cannot be read: kept under another name, never offered again.
void set_aside_unfinished_run(const std::filesystem::path& journal);

// Where the window notes the journal of the run in progress, beside the settings, so that the
// next start can offer it.
std::filesystem::path run_note_path(const std::filesystem::path& program_folder);
void note_run(const std::filesystem::path& program_folder, const std::string& save_path);
// The noted run's journal; empty when there is no note.
std::filesystem::path noted_run(const std::filesystem::path& program_folder);
void forget_noted_run(const std::filesystem::path& program_folder);

}  // namespace kestrova::window_logic
