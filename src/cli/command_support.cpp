#include <cerrno>
#include <exception>
#include <ostream>
#include <system_error>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/platform.h"
#include "cli/commands.h"
#include "text/codepage.h"

namespace kestrova::cli::detail {

std::filesystem::path home_folder(const Args& args, const Environment& env) {
  if (!args.common.home.empty()) return platform::path_from_utf8(args.common.home);
  if (env.home) return *env.home;
  return data_folders(program_folder()).settings;
}

// The rows, then the lines that were not rows, as they were read.
bool write_list_file(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                     const std::vector<std::string>& other_lines, std::string& error) {
  std::string text;
  try {
    text = list_file_text(rows);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  for (const std::string& line : other_lines) text.append(line).append("\r\n");
  const WriteResult written = write_file_atomically(file, utf8_to_gbk(text));
  if (!written.ok) error = written.error;
  return written.ok;
}

// One command at a time may change a list file. A file that does not exist yet has nothing to lock.
bool lock_list_file(const std::filesystem::path& file, platform::FileLock& lock, std::string& error) {
  const int err = lock.try_lock(file);
  if (err == EWOULDBLOCK) {
    error = "list file in use by another command: " + file.string();
    return false;
  }
  return true;  // other failures are for the read to report
}

void warn_other_lines(std::ostream& err, const std::filesystem::path& file, const ListFileContent& content) {
  const size_t n = content.other_lines.size();
  if (n == 0) return;
  err << "kestrova-cli: " << n << (n == 1 ? " line" : " lines") << " of " << file.string()
      << " not of the form name||id||price||address; kept in the file as they are\n";
}

int fail(std::ostream& err, const std::string& message, int code) {
  err << kProgram << ": " << message << '\n';
  return code;
}

// The folder a file is to be written in must exist (or be creatable) before any work starts.
bool check_output_folder(const std::filesystem::path& file, bool create, std::string& error) {
  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (create && !std::filesystem::exists(folder, ec)) std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) {
    error = "folder not found or not a folder: " + folder.string();
    return false;
  }
  if (!platform::folder_writable(folder)) {
    error = "folder not writable: " + folder.string();
    return false;
  }
  return true;
}

bool load_key_pool(const ServerSettings& server, ConsoleShell& shell, ApiKeyPool& pool, std::ostream& err) {
  std::string reason;
  pool = fetch_key_pool(server, &shell, &reason);
  if (pool.empty()) {
    err << kKeyPoolFailedMessage << '\n'
        << kProgram << ": start-up failed: " << configuration_address(server) << ": " << reason << '\n'
        << std::flush;
    return false;
  }
  return true;
}

bool interrupt_requested(const Environment& env) { return env.interrupted && env.interrupted->load(); }

}  // namespace kestrova::cli::detail
