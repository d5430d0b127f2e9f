#include "window_logic/unfinished_run.h"

#include "base/server_settings.h"
#include "generate/generation_run.h"

namespace kestrova::window_logic {

std::filesystem::path run_journal_for(const std::string& save_path) { return journal_path_for(save_path); }

UnfinishedRun inspect_unfinished_run(const std::filesystem::path& journal) {
  JournalReadResult read = read_run_journal(journal);
  UnfinishedRun run;
  if (!read.ok) {
    run.error = read.error;
    return run;
  }
  run.readable = true;
  run.finished = static_cast<int>(read.content.entries.size());
  run.total = static_cast<int>(read.content.header.rows.size());
  run.save_path = read.content.header.save_path;
  run.journal = std::move(read.content);
  return run;
}

bool resume_unfinished_run(GenerationDriver& driver, ItemList& items, const SavePath& path,
                           const UnfinishedRun& run) {
  // The list holds what is left to do; the finished items are in the journal.
  items.replace_all(unfinished_rows(run.journal));
  return driver.resume_run(path, run.journal);
}

void set_aside_unfinished_run(const std::filesystem::path& journal) { set_aside_run_journal(journal); }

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
