#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/run_options.h"
#include "base/server_settings.h"
#include "cli/console_shell.h"
#include "generate/generation_run.h"
#include "generate/run_journal.h"
#include "itemlist/address_mode.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "itemlist/save_path.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/settings_store.h"
#include "text/codepage.h"
#include "text/slicing.h"

namespace kestrova::cli {
namespace {

constexpr const char* kProgram = "kestrova-cli";

// The options every command takes, declared once on the top level (they may stand before or
// after the command).
struct CommonArgs {
  std::string home;
  bool quiet = false;
  bool json = false;
};

struct CollectArgs {
  std::string mode;
  std::string address;
  std::string list;
};

struct GenerateArgs {
  std::string list;
  std::string save;
  std::string kind;
  bool desc_images = false;
  bool taobao_only = false;
  std::string on_fail;
  std::string links;
  std::string link;
  std::string image_parallel;
  bool resume = false;
  bool split = false;
};

struct Args {
  CommonArgs common;
  CollectArgs collect;
  GenerateArgs generate;
};

const char* const kExitCodes =
    "Exit codes: 0 done, every item written; 1 usage or input error; 2 start-up failed (no key pairs);\n"
    "3 data file or list file not written; 4 partial (some items failed and stay in the list file, or\n"
    "nothing was found at the address); 130 interrupted.";

void declare_collect_options(CLI::App& cmd, CollectArgs& a) {
  cmd.add_option("--mode", a.mode,
                 "What ADDRESS is: item (one item page), list (one category or search listing of a shop),\n"
                 "shop (every listing page of a whole shop)")
      ->required()
      ->type_name("item|list|shop");
  cmd.add_option("address", a.address, "The item, listing or shop address")->required()->type_name("ADDRESS");
  cmd.add_option("--list", a.list,
                 "The list file (GBK, name||id||price||address per line); rows already in it are kept\n"
                 "and the new ones appended")
      ->required()
      ->type_name("FILE");
}

// Every option of generate is declared here.
void declare_generate_options(CLI::App& cmd, GenerateArgs& a) {
  cmd.add_option("--list", a.list, "The list file whose items are fetched; the items that fail stay in it")
      ->required()
      ->type_name("FILE");
  cmd.add_option("--save", a.save,
                 "The data file, e.g. package/taobao.csv (\".csv\" is added when the name has no dot);\n"
                 "the pictures go to the folder of the same name beside it (package/taobao/)")
      ->required()
      ->type_name("PATH");
  cmd.add_option("--kind", a.kind,
                 "The package to write (default: the saved setting):\n"
                 "  5  Taobao Assistant 5.x: GBK comma-separated file, main pictures named .tbi\n"
                 "  4  Business Assistant: UTF-16 tab-separated file, main pictures named .ali")
      ->type_name("5|4");
  cmd.add_flag("--desc-images", a.desc_images,
               "Download the description images too and point the text at them");
  cmd.add_flag("--taobao-only", a.taobao_only,
               "With --desc-images: download only images kept on Taobao's image space");
  cmd.add_option("--on-fail", a.on_fail,
                 "A description image whose download brings nothing (default: the saved setting):\n"
                 "  1  keep its remote address in the description\n"
                 "  2  take it out of the description\n"
                 "  3  try once more, then take it out")
      ->type_name("1|2|3");
  cmd.add_option("--links", a.links,
                 "Hyperlinks in the descriptions (default: the saved setting, else 2):\n"
                 "  1  leave them as they are\n"
                 "  2  take the anchors out\n"
                 "  3  point every link at --link URL")
      ->type_name("1|2|3");
  cmd.add_option("--link", a.link, "The replacement address for --links 3")->type_name("URL");
  cmd.add_option("--image-parallel", a.image_parallel,
                 "How many of an item's pictures are downloaded at the same time (default: the saved\n"
                 "setting, 4 unless changed); 1 fetches them one after another")
      ->type_name("1..16");
  cmd.add_flag("--resume", a.resume,
               "Go on with the unfinished run recorded beside the data file (FILE.journal), keeping\n"
               "its finished items and pictures; without it such a run makes generate refuse to start");
  cmd.add_flag("--split", a.split,
               "A list longer than 1000 rows: packages of at most 1000 rows each, one after the other\n"
               "(name-1.csv with pictures in name-1/, name-2.csv, ...)");
}

std::filesystem::path home_folder(const Args& args, const Environment& env) {
  if (!args.common.home.empty()) return args.common.home;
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

// The run's finished rows (those it started with and no longer holds) leave the list file as it is
// now: rows another program added while the run went on, and every other line, stay as they are.
bool remove_finished_rows(const std::filesystem::path& file, const std::vector<ItemRow>& started,
                          const std::vector<ItemRow>& left, const std::vector<ItemRow>& without_id,
                          const std::vector<std::string>& other_lines, std::string& error) {
  std::map<std::tuple<std::string, std::string, std::string, std::string>, int> still;
  for (const ItemRow& r : left) ++still[{r.name, r.id, r.price, r.address}];
  std::vector<ItemRow> finished;
  for (const ItemRow& r : started) {
    auto it = still.find({r.name, r.id, r.price, r.address});
    if (it != still.end() && it->second > 0) {
      --it->second;
    } else {
      finished.push_back(r);
    }
  }
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    // Removed while the run went on: what the run knows is written back.
    std::vector<ItemRow> rows = left;
    rows.insert(rows.end(), without_id.begin(), without_id.end());
    return write_list_file(file, rows, other_lines, error);
  }
  std::string bytes;
  if (!read_list_file_bytes(file, bytes, error)) return false;
  if (finished.empty()) return true;
  const WriteResult written = write_file_atomically(file, list_file_bytes_without_rows(bytes, finished));
  if (!written.ok) error = written.error;
  return written.ok;
}

void warn_other_lines(std::ostream& err, const std::filesystem::path& file, const ListFileContent& content) {
  const size_t n = content.other_lines.size();
  if (n == 0) return;
  err << "kestrova-cli: " << n << (n == 1 ? " line" : " lines") << " of " << file.string()
      << " not of the form name||id||price||address; kept in the file as they are\n";
}

int fail(std::ostream& err, const std::string& message, int code = kExitUsage) {
  err << kProgram << ": " << message << '\n';
  return code;
}

// Rows the generation run cannot use (no ID) are set aside and written back as they were.
std::vector<ItemRow> take_rows_without_id(std::vector<ItemRow>& rows) {
  std::vector<ItemRow> without;
  std::vector<ItemRow> with;
  for (ItemRow& row : rows) (trim_blanks(row.id).empty() ? without : with).push_back(std::move(row));
  rows = std::move(with);
  return without;
}

void warn_rows_without_id(std::ostream& err, const std::filesystem::path& file, size_t n) {
  if (n == 0) return;
  err << kProgram << ": " << n << (n == 1 ? " row" : " rows") << " of " << file.string()
      << " without an ID; kept in the file as they are\n";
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

// What a collect's crawls write to. Members go in reverse order, so the Harvester waits for its
// crawls before the list and the console go.
struct CollectSession {
  CollectSession(std::ostream& out, std::ostream& err, bool quiet, bool progress)
      : shell(out, err, quiet, progress, LiveSettings{}) {}
  ConsoleShell shell;
  ItemList list;
  std::optional<Harvester> harvester;
};

// What a generate's workers use; a run still busy after Ctrl-C is handed over with it.
struct GenerateSession {
  GenerateSession(std::ostream& out, std::ostream& err, bool quiet, bool progress, LiveSettings live)
      : shell(out, err, quiet, progress, std::move(live)) {}
  ConsoleShell shell;
  ItemList list;
  // Set after the run is told to stop, so an abandoned request never reads as a failed item
  // that the run still writes into a file.
  std::atomic<bool> abandon_fetches{false};
  std::optional<GenerationDriver> driver;
};

// What --json reports; fields that do not apply stay out.
struct Summary {
  std::string command;
  int exit_code = 0;
  std::optional<int> collected_rows;
  std::optional<CompletionReport> report;
  std::string data_file;
  std::string picture_folder;
  std::string list_file;
};

std::string json_text(std::string_view text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      s += buf;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + '"';
}

std::string json_line(const Summary& s) {
  std::string j = "{\"command\":" + json_text(s.command) + ",\"exit_code\":" + std::to_string(s.exit_code);
  if (s.collected_rows) j += ",\"collected_rows\":" + std::to_string(*s.collected_rows);
  if (s.report) {
    j += ",\"total\":" + std::to_string(s.report->total) +
         ",\"written\":" + std::to_string(s.report->written) +
         ",\"failed\":" + std::to_string(s.report->failures);
  }
  if (!s.data_file.empty()) j += ",\"data_file\":" + json_text(s.data_file);
  if (!s.picture_folder.empty()) j += ",\"picture_folder\":" + json_text(s.picture_folder);
  if (!s.list_file.empty()) j += ",\"list_file\":" + json_text(s.list_file);
  return j + "}";
}

// The rows a collect found go after the last line of the list file as it is now; the lines already
// there keep their bytes. A file that is not there (any more) gets every row.
bool append_collected_rows(const std::filesystem::path& file, const std::vector<ItemRow>& rows, int before,
                           const std::vector<std::string>& other_lines, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return write_list_file(file, rows, other_lines, error);
  std::string bytes;
  if (!read_list_file_bytes(file, bytes, error)) return false;
  const std::vector<ItemRow> added(rows.begin() + before, rows.end());
  std::string text;
  try {
    text = list_file_bytes_with_rows(bytes, added);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  const WriteResult written = write_file_atomically(file, text);
  if (!written.ok) error = written.error;
  return written.ok;
}

int collect(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
            Summary& summary) {
  static const std::map<std::string, AddressMode> modes = {
      {"item", AddressMode::SingleItem}, {"list", AddressMode::ShopList}, {"shop", AddressMode::WholeShop}};
  const CollectArgs& a = args.collect;
  auto address_mode = modes.find(a.mode);
  if (address_mode == modes.end()) return fail(err, "--mode must be item, list or shop, not " + a.mode);
  const std::filesystem::path home = home_folder(args, env);
  const std::filesystem::path list_path = a.list;
  summary.list_file = list_path.string();
  std::string error;
  if (!check_output_folder(list_path, false, error)) return fail(err, "--list: " + error);

  ServerSettings server = load_server_settings(home);
  PageFetcher fetcher = page_fetcher_for(server);
  fetcher.set_interrupt(env.interrupted);
  auto session = std::make_shared<CollectSession>(out, err, args.common.quiet, env.progress);
  ConsoleShell& shell = session->shell;
  shell.silence_when(env.interrupted);
  ApiKeyPool pool;
  if (!load_key_pool(server, shell, pool, err)) return kExitStartup;

  ItemList& list = session->list;
  ListFileContent existing;
  std::error_code ec;
  platform::FileLock lock;
  if (!lock_list_file(list_path, lock, error)) return fail(err, error);
  if (std::filesystem::exists(list_path, ec)) {
    if (!read_list_file(list_path, existing, error)) return fail(err, error);
    warn_other_lines(err, list_path, existing);
    list.append_rows(std::move(existing.rows));
  }
  const int before = list.row_count();
  bool interrupted = false;
  {
    Harvester& harvester = session->harvester.emplace(list, shell, server, fetcher);
    harvester.add_to_list(address_mode->second, a.address);
    while (harvester.active_crawls() > 0 && !interrupt_requested(env))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    interrupted = interrupt_requested(env);
    if (interrupted) {
      // The fetches in flight return at once; a crawl still busy after a moment is left behind.
      shell.silence();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (harvester.active_crawls() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      harvester.wait_for_crawls();
    }
  }
  shell.finish_progress();
  // Whatever was crawled before Ctrl-C goes to the file too.
  const std::vector<ItemRow> rows = list.rows();
  const int added = static_cast<int>(rows.size()) - before;
  summary.collected_rows = added;
  if (interrupted && session->harvester->active_crawls() > 0) {
    if (env.work_left_running) *env.work_left_running = session;
  } else {
    session->harvester.reset();
  }
  if (added > 0 && !append_collected_rows(list_path, rows, before, existing.other_lines, error))
    return fail(err, "cannot write " + list_path.string() + ": " + error, kExitNotWritten);
  if (interrupted) {
    err << kProgram << ": interrupted; " << added << (added == 1 ? " row" : " rows")
        << " collected so far written to " << list_path.string() << '\n';
    return kExitInterrupted;
  }
  out << "宝贝数：" << rows.size() << "（新增 " << added << "）  " << list_path.string() << '\n';
  if (added == 0) {
    err << kProgram << ": nothing collected at " << escape_for_console(a.address) << '\n';
    return kExitPartial;
  }
  return kExitDone;
}

// A numbered choice option: `from_text` reads its value; `allowed` says it in the error.
template <typename Choice, typename FromText>
bool parse_choice(const std::string& value, const char* flag, const char* allowed, FromText from_text,
                  Choice& out, std::string& error) {
  if (value.empty()) return true;
  const std::optional<Choice> choice = from_text(value);
  if (!choice) {
    error = std::string(flag) + " must be " + allowed + ", not " + value;
    return false;
  }
  out = *choice;
  return true;
}

// One package: a fresh run of `rows`, or the run `resumed` was read from.
struct PackageRun {
  SavePath save;
  std::vector<ItemRow> rows;
  std::optional<JournalContent> resumed;
  // What the list file holds besides the rows to run, written back should it vanish meanwhile.
  std::vector<ItemRow> without_id;
  std::vector<std::string> other_lines;
};

// `from` with each row of `taken` taken away once (equal rows are one item each).
std::vector<ItemRow> without_rows(std::vector<ItemRow> from, const std::vector<ItemRow>& taken) {
  for (const ItemRow& row : taken) {
    auto it = std::find(from.begin(), from.end(), row);
    if (it != from.end()) from.erase(it);
  }
  return from;
}

// A journal at the save path is an unfinished run: it goes on with --resume, and nothing starts
// over it without.
int find_journal(const GenerateArgs& a, std::ostream& err, const SavePath& save, PackageRun& job) {
  const std::filesystem::path journal = journal_path_for(save.save_path);
  std::error_code ec;
  if (!std::filesystem::exists(journal, ec)) return kExitDone;
  JournalReadResult read = read_run_journal(journal);
  if (!read.ok) return fail(err, "cannot go on with the unfinished run: " + read.error);
  const JournalContent& c = read.content;
  const std::string counts = "已完成 " + std::to_string(c.entries.size()) + " / 共 " +
                             std::to_string(c.header.rows.size()) + " 个宝贝";
  if (!a.resume)
    return fail(err, "an unfinished run is recorded in " + journal.string() + " (" + counts +
                         "); add --resume to go on with it, or remove that file to start afresh");
  if (c.tail_dropped)
    err << kProgram << ": the last entry of " << journal.string()
        << " was cut short; that item is done again\n";
  err << kProgram << ": going on with the unfinished run (" << counts << ")\n";
  job.resumed = std::move(read.content);
  return kExitDone;
}

bool load_pool_for_generate(const ServerSettings& server, std::ostream& out, std::ostream& err,
                            const Args& args, const Environment& env, ApiKeyPool& pool) {
  ConsoleShell shell(out, err, args.common.quiet, env.progress, LiveSettings{});
  return load_key_pool(server, shell, pool, err);
}

// Runs one package, then puts the list file right: the rows written into the data file leave it.
// The journal goes last, so a crash at any point leaves either the journal or a list file that
// matches the data file.
int run_package(const PackageRun& job, LiveSettings live, const ServerSettings& server,
                const ApiKeyPool& pool, const Args& args, std::ostream& out, std::ostream& err,
                const Environment& env, Summary& summary) {
  const std::filesystem::path list_path = args.generate.list;
  const SavePath& save = job.save;
  std::string error;
  summary.data_file = save.save_path;
  summary.picture_folder = save.output_folder + save.package_base_name;
  if (job.resumed) live = job.resumed->header.settings;  // the run goes on as it began
  auto session = std::make_shared<GenerateSession>(out, err, args.common.quiet, env.progress, live);
  ConsoleShell& shell = session->shell;
  shell.silence_when(env.interrupted);

  ItemList& list = session->list;
  const std::vector<ItemRow>& run_rows = job.resumed ? job.resumed->header.rows : job.rows;
  list.append_rows(job.resumed ? unfinished_rows(*job.resumed) : job.rows);
  std::optional<CompletionReport> report;
  bool interrupted = false;
  bool left_running = false;
  {
    GenerationOptions options;
    options.gateway_host = server.api_gateway_host;
    options.fetcher = page_fetcher_for(server);
    options.max_image_bytes = server.max_image_bytes;
    options.fetcher.set_interrupt(&session->abandon_fetches);
    options.fetcher.set_log(&shell);
    options.keep_journal_after_write = true;
    GenerationDriver& driver = session->driver.emplace(shell, list, pool, options);
    const bool started = job.resumed ? driver.resume_run(save, *job.resumed) : driver.start_run(save);
    if (!started)
      return fail(err, shell.last_message().empty() ? "the run did not start" : shell.last_message());
    std::chrono::steady_clock::time_point give_up;
    while (!driver.wait_for_run_end(std::chrono::milliseconds(20))) {
      if (!interrupted && interrupt_requested(env)) {
        interrupted = true;
        shell.silence();
        driver.stop_run();
        session->abandon_fetches = true;
        // A worker inside a picture download stops only when it ends; the command does not wait.
        give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
      }
      if (interrupted && env.work_left_running && std::chrono::steady_clock::now() > give_up) {
        left_running = true;
        break;
      }
    }
    report = shell.completion();
  }
  if (left_running) {
    *env.work_left_running = session;
  } else {
    session->driver.reset();
  }
  shell.finish_progress();
  const std::filesystem::path journal = journal_path_for(save.save_path);
  // What the data file holds now: every row of the run but the ones left in the list.
  auto update_list_file = [&] {
    return remove_finished_rows(list_path, run_rows, list.rows(), job.without_id, job.other_lines, error);
  };
  if (interrupted && !left_running && report && report->file_written) {
    // The run was writing its file when the stop came: the file stands, so the list follows it.
    if (!update_list_file())
      return fail(err, "cannot rewrite " + list_path.string() + ": " + error, kExitNotWritten);
    remove_run_journal(journal);
    err << kProgram << ": interrupted after " << save.save_path << " was written; " << list_path.string()
        << " holds the items that were not\n";
    return kExitInterrupted;
  }
  if (interrupted) {
    err << kProgram << ": interrupted; no data file written, " << list_path.string()
        << " left as it was; partial pictures in " << summary.picture_folder << '\n';
    return kExitInterrupted;
  }
  if (!report) return fail(err, "the run ended without completing", kExitNotWritten);
  summary.report = report;
  if (!report->file_written) {
    err << kProgram << ": " << completion_line(*report) << '\n';
    return kExitNotWritten;
  }
  out << completion_line(*report) << '\n';
  if (!update_list_file())
    return fail(err,
                "cannot rewrite " + list_path.string() + " (its finished items are still in it): " + error,
                kExitNotWritten);
  remove_run_journal(journal);
  out << "数据包：" << save.save_path << "  图片：" << summary.picture_folder << '\n';
  if (report->failures > 0) {
    err << kProgram << ": " << report->failures << " of " << report->total << " items failed; they stay in "
        << list_path.string() << '\n';
    return kExitPartial;
  }
  return kExitDone;
}

// The save path of package k: "name.csv" gives "name-k.csv", its pictures in "name-k".
SavePath split_save_path(const SavePath& save, int k) {
  const std::string rest = save.save_path.substr(save.output_folder.size() + save.package_base_name.size());
  return derive_save_path(save.output_folder + save.package_base_name + "-" + std::to_string(k) + rest);
}

// The number of the package a split run is at, kept beside the packages while it runs, so a run
// that was cut off goes on with the next number and never writes over a package it finished.
std::filesystem::path split_note_path(const SavePath& save) {
  return save.output_folder + save.package_base_name + ".split";
}

int read_split_note(const SavePath& save) {
  std::string bytes;
  if (platform::read_regular_file(split_note_path(save), bytes, 64) != 0) return 1;
  const int k = std::atoi(bytes.c_str());
  return k > 0 ? k : 1;
}

// A list longer than one package: packages of at most kMaxRunRows rows, one after the other.
int generate_split(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
                   Summary& summary, const LiveSettings& live, const SavePath& save,
                   std::vector<ItemRow> rows) {
  const std::filesystem::path list_path = args.generate.list;
  int k = read_split_note(save);
  if (k > 1)
    err << kProgram << ": an earlier split run wrote packages up to " << k - 1 << "; going on with " << k
        << '\n';
  std::error_code ec;
  // Journals of packages before the note's are of packages that are complete.
  for (int j = 1; j < k; ++j) remove_run_journal(journal_path_for(split_save_path(save, j).save_path));
  PackageRun first;
  first.save = split_save_path(save, k);
  if (int code = find_journal(args.generate, err, first.save, first); code != kExitDone) return code;
  if (!first.resumed && rows.empty()) return fail(err, "the list file holds no items: " + list_path.string());

  ServerSettings server = load_server_settings(home_folder(args, env));
  ApiKeyPool pool;
  if (!load_pool_for_generate(server, out, err, args, env, pool)) return kExitStartup;

  std::vector<ItemRow> tried;  // rows this command already ran; failed ones are not run again
  CompletionReport sum;
  int code = kExitDone;
  for (;; ++k) {
    PackageRun job;
    job.save = split_save_path(save, k);
    if (first.resumed) {
      job = std::move(first);
      first.resumed.reset();
      tried.insert(tried.end(), job.resumed->header.rows.begin(), job.resumed->header.rows.end());
    } else {
      ListFileContent now;
      std::string error;
      if (!read_list_file(list_path, now, error)) return fail(err, error);
      job.without_id = take_rows_without_id(now.rows);
      job.other_lines = now.other_lines;
      for (ItemRow& row : without_rows(std::move(now.rows), tried)) {
        if (job.rows.size() == static_cast<size_t>(kMaxRunRows)) break;
        job.rows.push_back(std::move(row));
      }
      if (job.rows.empty()) break;
      tried.insert(tried.end(), job.rows.begin(), job.rows.end());
    }
    const WriteResult noted = write_file_atomically(split_note_path(save), std::to_string(k));
    if (!noted.ok)
      return fail(err, "cannot write " + split_note_path(save).string() + ": " + noted.error,
                  kExitNotWritten);
    const std::filesystem::path journal = journal_path_for(job.save.save_path);
    const int package = run_package(job, live, server, pool, args, out, err, env, summary);
    if (summary.report) {
      sum.total += summary.report->total;
      sum.written += summary.report->written;
      sum.failures += summary.report->failures;
    }
    if (package != kExitDone && package != kExitPartial) return package;
    if (package == kExitPartial) code = kExitPartial;
    // The next number is noted before this package's journal goes (run_package removed it
    // already when all went well; a crash before the note finds it and finishes it again).
    const WriteResult next = write_file_atomically(split_note_path(save), std::to_string(k + 1));
    if (!next.ok)
      return fail(err, "cannot write " + split_note_path(save).string() + ": " + next.error, kExitNotWritten);
    remove_run_journal(journal);
  }
  std::filesystem::remove(split_note_path(save), ec);
  summary.report = sum;
  out << "分包：" << k - 1 << " 个数据包  " << completion_line(sum) << '\n';
  return code;
}

int generate(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
             Summary& summary) {
  const GenerateArgs& a = args.generate;
  const std::filesystem::path home = home_folder(args, env);

  // The saved settings first, then what the options say.
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  LiveSettings live;
  live.download_description_images = page.download_description_images || a.desc_images;
  live.taobao_only = page.taobao_only || a.taobao_only;
  live.failed_image_handling = values.failed_image_handling.load();
  live.hyperlink_handling =
      page.hyperlink_choice == HyperlinkHandling::Unset ? HyperlinkHandling::Remove : page.hyperlink_choice;
  live.replacement_link = page.replacement_link;
  live.output_kind = values.output_kind.load();
  live.image_parallel = page.image_parallel;
  std::string error;
  if (!parse_choice(a.kind, "--kind", "4 or 5", output_kind_from_text, live.output_kind, error) ||
      !parse_choice(a.on_fail, "--on-fail", "1 to 3", failed_image_handling_from_text,
                    live.failed_image_handling, error) ||
      !parse_choice(a.links, "--links", "1 to 3", hyperlink_handling_from_text, live.hyperlink_handling,
                    error) ||
      !parse_choice(a.image_parallel, "--image-parallel", "1 to 16", image_parallel_from_text,
                    live.image_parallel, error))
    return fail(err, error);
  if (!a.link.empty()) live.replacement_link = a.link;
  if (live.hyperlink_handling == HyperlinkHandling::Replace && live.replacement_link.empty())
    return fail(err, "--links 3 needs a replacement link (--link URL)");

  SavePath save = derive_save_path(a.save);
  if (save.save_path.find('.') == std::string::npos) save = derive_save_path(a.save + ".csv");
  if (save.package_base_name.empty()) return fail(err, "bad --save path (no file name): " + a.save);
  const std::filesystem::path list_path = a.list;
  summary.list_file = list_path.string();
  summary.data_file = save.save_path;
  summary.picture_folder = save.output_folder + save.package_base_name;

  ListFileContent content;
  platform::FileLock lock;
  if (!lock_list_file(list_path, lock, error)) return fail(err, error);
  if (!read_list_file(list_path, content, error)) return fail(err, error);
  warn_other_lines(err, list_path, content);
  const std::vector<ItemRow> without_id = take_rows_without_id(content.rows);
  warn_rows_without_id(err, list_path, without_id.size());
  if (!check_output_folder(list_path, false, error)) return fail(err, "--list: " + error);
  if (!check_output_folder(save.save_path, true, error)) return fail(err, "--save: " + error);
  if (a.split) return generate_split(args, out, err, env, summary, live, save, std::move(content.rows));
  PackageRun job;
  job.save = save;
  job.without_id = without_id;
  job.other_lines = content.other_lines;
  if (int code = find_journal(a, err, save, job); code != kExitDone) return code;
  if (!job.resumed && content.rows.empty())
    return fail(err, "the list file holds no items: " + list_path.string());
  if (!job.resumed && content.rows.size() > static_cast<size_t>(kMaxRunRows))
    return fail(err, std::string(kTooManyRowsMessage) + " (--split makes packages of " +
                         std::to_string(kMaxRunRows) + " rows each)");
  job.rows = std::move(content.rows);
  ApiKeyPool pool;
  ServerSettings server = load_server_settings(home);
  if (!load_pool_for_generate(server, out, err, args, env, pool)) return kExitStartup;
  return run_package(job, live, server, pool, args, out, err, env, summary);
}

const char* yes_no(bool b) { return b ? "真" : "假"; }

int settings(const Args& args, std::ostream& out, const Environment& env) {
  const std::filesystem::path home = home_folder(args, env);
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  ServerSettings server = load_server_settings(home);
  out << "program folder: " << home.string() << '\n'
      << "settings file: " << options_file_path(home).string() << '\n'
      << "[DL_PIC]\n"
      << "download=" << yes_no(page.download_description_images) << "  (下载描述图片)\n"
      << "taobao_only=" << yes_no(page.taobao_only) << "  (只下载淘宝空间图片)\n"
      << "fall=" << option_number(values.failed_image_handling.load()) << "  ("
      << escape_for_console(page.failure_handling_text) << ")\n"
      << "qcl=" << option_number(page.hyperlink_choice) << '\n'
      << "qcllr=" << escape_for_console(page.replacement_link) << '\n'
      << "[SAVE]\n"
      << "type=" << option_number(values.output_kind.load()) << '\n'
      << "[SERVER]\n"
      << "config_endpoint=" << escape_for_console(server.config_endpoint) << '\n'
      << "api_gateway_host=" << escape_for_console(server.api_gateway_host) << '\n'
      << "detail_host=" << escape_for_console(server.detail_host) << '\n'
      << "tmall_detail_host=" << escape_for_console(server.tmall_detail_host) << '\n'
      << "taobao_detail_host=" << escape_for_console(server.taobao_detail_host) << '\n'
      << "news_page=" << escape_for_console(server.news_page) << '\n'
      << "help_page=" << escape_for_console(server.help_page) << '\n'
      << "service_page=" << escape_for_console(server.service_page) << '\n'
      << "fetch_timeout=" << server.fetch_timeout << '\n'
      << "max_page_mb=" << server.max_page_mb << '\n'
      << "max_image_bytes=" << server.max_image_bytes << '\n';
  return kExitDone;
}

int run_parsed(CLI::App& app, CLI::App* collect_cmd, CLI::App* generate_cmd, CLI::App* settings_cmd,
               const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
               Summary& summary) {
  if (collect_cmd->parsed()) {
    summary.command = "collect";
    return collect(args, out, err, env, summary);
  }
  if (generate_cmd->parsed()) {
    summary.command = "generate";
    return generate(args, out, err, env, summary);
  }
  if (settings_cmd->parsed()) {
    summary.command = "settings";
    return settings(args, out, env);
  }
  err << kProgram << ": no command given\n\n" << app.help();
  return kExitUsage;
}

}  // namespace

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, const Environment& env) {
  Args args;
  const std::string version = std::string(kProgram) + " " + KESTROVA_VERSION;
  CLI::App app("Collects marketplace items into a list file and writes import packages for them.", kProgram);
  app.set_version_flag("--version", version, "Print the program's version and exit");
  app.footer(kExitCodes);
  app.fallthrough();
  app.add_option("--home", args.common.home,
                 "The program folder (default: $KESTROVA_HOME, else the executable's folder, or\n"
                 "~/.config/kestrova when that folder is not writable)")
      ->type_name("DIR");
  app.add_flag("-q,--quiet", args.common.quiet, "Print only the final lines");
  app.add_flag("--json", args.common.json, "End with one JSON line: command, exit code, counts and paths");

  CLI::App* collect_cmd = app.add_subcommand(
      "collect", "Add the item, the shop listing or the whole shop at ADDRESS to a list file");
  declare_collect_options(*collect_cmd, args.collect);
  CLI::App* generate_cmd =
      app.add_subcommand("generate", "Write the import package for the items of a list file");
  declare_generate_options(*generate_cmd, args.generate);
  CLI::App* settings_cmd = app.add_subcommand("settings", "Print the current settings (secrets never shown)");
  for (CLI::App* cmd : {collect_cmd, generate_cmd, settings_cmd}) {
    cmd->set_version_flag("--version", version, "Print the program's version and exit");
    cmd->footer(kExitCodes);
  }
  app.require_subcommand(0, 1);

  try {
    // "help" and "help COMMAND" read as --help.
    std::vector<std::string> words = argv;
    size_t first = 0;
    while (first < words.size() && words[first].rfind("-", 0) == 0) first += words[first] == "--home" ? 2 : 1;
    if (first < words.size() && words[first] == "help" && first + 2 >= words.size()) {
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(first));
      words.push_back("--help");
    }
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    CLI::App* shown = &app;
    for (CLI::App* cmd : {collect_cmd, generate_cmd, settings_cmd})
      if (cmd->parsed()) shown = cmd;
    out << shown->help(shown == &app ? "" : kProgram);
    return kExitDone;
  } catch (const CLI::CallForVersion&) {
    out << version << '\n';
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    err << kProgram << ": " << e.what() << "\nRun '" << kProgram << " --help' for more information.\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    return kExitUsage;
  }

  Summary summary;
  int code = kExitUsage;
  try {
    code = run_parsed(app, collect_cmd, generate_cmd, settings_cmd, args, out, err, env, summary);
  } catch (const std::exception& e) {
    err << kProgram << ": " << e.what() << '\n';
    code = kExitUsage;
  }
  if (args.common.json && !summary.command.empty()) {
    summary.exit_code = code;
    out << json_line(summary) << '\n';
  }
  out << std::flush;
  return code;
}

}  // namespace kestrova::cli
