/*
 * Resumes an unfinished run into the window's list and keeps a note file beside the options file
 * that points to the journal of the run in progress. note_run writes the note, noted_run reads it
 * back and forget_noted_run clears it.
 */
#include "window_logic/unfinished_run.h"

#include "base/server_settings.h"
#include "generate/generation_run.h"

namespace kestrova::window_logic {

bool resume_unfinished_run(GenerationDriver& driver, ItemList& items, const SavePath& path,
                           const UnfinishedRun& run) {
  // The list holds what is left to do; the finished items are in the journal.
  items.replace_all(unfinished_rows(run.content));
  return driver.resume_run(path, run.content);
}

std::filesystem::path run_note_path(const std::filesystem::path& program_folder) {
  return options_file_path(program_folder).parent_path() / "run_in_progress";
}

void note_run(const std::filesystem::path& program_folder, const std::string& save_path) {
  write_run_note(run_note_path(program_folder), journal_path_for(save_path));
}

std::filesystem::path noted_run(const std::filesystem::path& program_folder) {
  return read_run_note(run_note_path(program_folder));
}

void forget_noted_run(const std::filesystem::path& program_folder) {
  kestrova::clear_run_note(run_note_path(program_folder));
}

}  // namespace kestrova::window_logic
