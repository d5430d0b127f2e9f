#pragma once
// The window's side of an unfinished run: resuming it into the window's list, and the note that
// leads the next start to its journal. Whether a journal can be gone on with is the package job's.
#include <filesystem>
#include <string>

#include "generate/package_job.h"
#include "itemlist/item_list.h"
#include "itemlist/save_path.h"

namespace kestrova {
class GenerationDriver;
}

namespace kestrova::window_logic {

// Puts the run's unfinished rows in the list and starts it again at `path` with the settings it
// began with; true when it runs.
bool resume_unfinished_run(GenerationDriver& driver, ItemList& items, const SavePath& path,
                           const UnfinishedRun& run);

// Where the window notes the journal of the run in progress, beside the settings, so that the
// next start can offer it.
std::filesystem::path run_note_path(const std::filesystem::path& program_folder);
void note_run(const std::filesystem::path& program_folder, const std::string& save_path);
// The noted run's journal; empty when there is no note.
std::filesystem::path noted_run(const std::filesystem::path& program_folder);
void forget_noted_run(const std::filesystem::path& program_folder);

}  // namespace kestrova::window_logic
