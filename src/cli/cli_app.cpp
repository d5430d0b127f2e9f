#include "cli/cli_app.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/paths.h"
#include "base/run_options.h"
#include "base/server_settings.h"
#include "cli/console_shell.h"
#include "generate/generation_run.h"
#include "itemlist/address_mode.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "itemlist/save_path.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/settings_store.h"
#include "text/codepage.h"

namespace kestrova::cli {
namespace {

const char* const kUsage =
    "usage: kestrova-cli [--home DIR] [--quiet] COMMAND ...\n"
    "\n"
    "commands:\n"
    "  collect --mode item|list|shop ADDRESS --list FILE\n"
    "      add the item, the shop list or the whole shop at ADDRESS to the list file FILE\n"
    "      (rows already in FILE are kept; new rows are appended)\n"
    "  generate --list FILE --save PATH [--kind 4|5] [--desc-images] [--taobao-only]\n"
    "           [--on-fail 1|2|3] [--links 1|2|3] [--link URL] [--image-parallel K]\n"
    "      write the import package for the rows of FILE at PATH; FILE keeps the failed rows\n"
    "  settings\n"
    "      print the current settings\n"
    "\n"
    "common options:\n"
    "  --home DIR   the program folder (default: $KESTROVA_HOME, else the executable's folder,\n"
    "               or ~/.config/kestrova when that folder is not writable)\n"
    "  --quiet      print only the final line\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "exit codes: 0 done, 1 usage or input error, 2 start-up failed, 3 data file not written,\n"
    "            130 interrupted\n";

struct Args {
  std::string command;
  std::map<std::string, std::string> values;  // --flag VALUE
  std::map<std::string, bool> switches;       // --flag
  std::vector<std::string> positional;
};

const std::map<std::string, bool>& flag_table() {
  // true: takes a value
  static const std::map<std::string, bool> table = {
      {"--home", true},         {"--quiet", false},         {"--help", false},   {"--version", false},
      {"--mode", true},         {"--list", true},           {"--save", true},    {"--kind", true},
      {"--desc-images", false}, {"--taobao-only", false},   {"--on-fail", true}, {"--links", true},
      {"--link", true},         {"--image-parallel", true},
  };
  return table;
}

bool parse_args(const std::vector<std::string>& args, Args& parsed, std::string& error) {
  const auto& table = flag_table();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 2 && a.rfind("--", 0) == 0) {
      auto it = table.find(a);
      if (it == table.end()) {
        error = "unknown option " + a;
        return false;
      }
      if (it->second) {
        if (i + 1 >= args.size()) {
          error = a + " needs a value";
          return false;
        }
        parsed.values[a] = args[++i];
      } else {
        parsed.switches[a] = true;
      }
    } else if (parsed.command.empty()) {
      parsed.command = a;
    } else {
      parsed.positional.push_back(a);
    }
  }
  return true;
}

std::filesystem::path home_folder(const Args& args, const Environment& env) {
  if (auto it = args.values.find("--home"); it != args.values.end()) return it->second;
  if (env.home) return *env.home;
  return data_folders(program_folder()).settings;
}

// What a list file holds: its rows, and the lines that are not rows (kept so that rewriting the
// file never drops a line the user wrote).
struct ListFileContent {
  std::vector<ItemRow> rows;
  std::vector<std::string> other_lines;
};

// Reads a list file. Missing or unreadable: an error. A file with bytes but no list line in it is
// not a list file.
bool read_list_file(const std::filesystem::path& file, ListFileContent& content, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    error = "list file not found: " + file.string();
    return false;
  }
  if (std::filesystem::is_directory(file, ec)) {
    error = "list file is a folder: " + file.string();
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read list file: " + file.string();
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read list file: " + file.string();
    return false;
  }
  const std::string text = list_file_bytes_to_text(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  content = {};
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<ItemRow> row = parse_list_file_text(line);
    if (!row.empty()) {
      content.rows.push_back(std::move(row.front()));
    } else if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      content.other_lines.emplace_back(line);
    }
  }
  if (content.rows.empty() && !content.other_lines.empty()) {
    error = "not a list file (no line of the form name||id||price||address): " + file.string();
    return false;
  }
  return true;
}

// The rows, then the lines that were not rows, as they were read.
bool write_list_file(const std::filesystem::path& file, const std::vector<ItemRow>& rows,
                     const std::vector<std::string>& other_lines, std::string& error) {
  std::string text = list_file_text(rows);
  for (const std::string& line : other_lines) text.append(line).append("\r\n");
  const WriteResult written = write_file_atomically(file, utf8_to_gbk(text));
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
  err << "kestrova-cli: " << message << '\n';
  return code;
}

bool load_key_pool(const ServerSettings& server, ConsoleShell& shell, ApiKeyPool& pool, std::ostream& out) {
  pool = fetch_key_pool(server, &shell);
  if (pool.empty()) {
    out << kKeyPoolFailedMessage << '\n' << std::flush;
    return false;
  }
  return true;
}

void wait_or_interrupt(const Environment& env, const std::function<bool(std::chrono::milliseconds)>& wait,
                       const std::function<void()>& on_interrupt) {
  bool interrupted = false;
  while (!wait(std::chrono::milliseconds(100))) {
    if (!interrupted && env.interrupted && env.interrupted->load()) {
      interrupted = true;
      on_interrupt();
    }
  }
}

// What a collect's crawls write to. Members go in reverse order, so the Harvester waits for its
// crawls before the list and the console go.
struct CollectSession {
  CollectSession(std::ostream& out, std::ostream& err, bool quiet, bool progress)
      : shell(out, err, quiet, progress, LiveSettings{}) {}
  ConsoleShell shell;
  ItemList list;
  std::optional<Harvester> harvester;
};

int collect(const Args& args, std::ostream& out, std::ostream& err, const Environment& env) {
  static const std::map<std::string, AddressMode> modes = {
      {"item", AddressMode::SingleItem}, {"list", AddressMode::ShopList}, {"shop", AddressMode::WholeShop}};
  auto mode = args.values.find("--mode");
  auto list_arg = args.values.find("--list");
  if (mode == args.values.end() || list_arg == args.values.end() || args.positional.size() != 1)
    return fail(err, "collect needs --mode item|list|shop, one ADDRESS and --list FILE");
  auto address_mode = modes.find(mode->second);
  if (address_mode == modes.end()) return fail(err, "--mode must be item, list or shop, not " + mode->second);
  const std::filesystem::path home = home_folder(args, env);
  const std::filesystem::path list_path = list_arg->second;

  ServerSettings server = load_server_settings(home);
  const PageFetcher fetcher(server.fetch_timeout);
  auto session = std::make_shared<CollectSession>(out, err, args.switches.count("--quiet") > 0, env.progress);
  ConsoleShell& shell = session->shell;
  ApiKeyPool pool;
  if (!load_key_pool(server, shell, pool, out)) return kExitStartup;

  ItemList& list = session->list;
  ListFileContent existing;
  std::error_code ec;
  if (std::filesystem::exists(list_path, ec)) {
    std::string error;
    if (!read_list_file(list_path, existing, error)) return fail(err, error);
    warn_other_lines(err, list_path, existing);
    list.append_rows(std::move(existing.rows));
  }
  const int before = list.row_count();
  {
    Harvester& harvester = session->harvester.emplace(list, shell, server, fetcher);
    harvester.add_to_list(address_mode->second, args.positional[0]);
    // Crawls cannot be stopped half-way; Ctrl-C leaves the list file untouched.
    bool interrupted = false;
    while (harvester.active_crawls() > 0) {
      if (env.interrupted && env.interrupted->load()) {
        interrupted = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (interrupted) {
      shell.finish_progress();
      err << "kestrova-cli: interrupted; " << list_path.string() << " left as it was\n";
      // The caller decides whether to wait for the crawls or to end the process at once.
      if (env.crawls_left_running) *env.crawls_left_running = std::move(session);
      return kExitInterrupted;
    }
    harvester.wait_for_crawls();
  }
  shell.finish_progress();
  std::string error;
  if (!write_list_file(list_path, list.rows(), existing.other_lines, error))
    return fail(err, "cannot write " + list_path.string() + ": " + error);
  out << "宝贝数：" << list.row_count() << "（新增 " << (list.row_count() - before) << "）  "
      << list_path.string() << '\n';
  return kExitDone;
}

// A numbered choice flag: `from_text` takes the flag's value; `allowed` says it in the error.
template <typename Choice, typename FromText>
bool parse_choice(const Args& args, const char* flag, const char* allowed, FromText from_text, Choice& out,
                  std::string& error) {
  auto it = args.values.find(flag);
  if (it == args.values.end()) return true;
  const std::optional<Choice> choice = from_text(it->second);
  if (!choice) {
    error = std::string(flag) + " must be " + allowed + ", not " + it->second;
    return false;
  }
  out = *choice;
  return true;
}

int generate(const Args& args, std::ostream& out, std::ostream& err, const Environment& env) {
  auto list_arg = args.values.find("--list");
  auto save_arg = args.values.find("--save");
  if (list_arg == args.values.end() || save_arg == args.values.end() || !args.positional.empty())
    return fail(err, "generate needs --list FILE and --save PATH");
  const std::filesystem::path home = home_folder(args, env);

  // The saved settings first, then what the flags say.
  SettingsPage page;
  SettingsValues values;
  load_settings(options_file_path(home), page, values);
  LiveSettings live;
  live.download_description_images = page.download_description_images || args.switches.count("--desc-images");
  live.taobao_only = page.taobao_only || args.switches.count("--taobao-only");
  live.failed_image_handling = values.failed_image_handling.load();
  live.hyperlink_handling =
      page.hyperlink_choice == HyperlinkHandling::Unset ? HyperlinkHandling::Remove : page.hyperlink_choice;
  live.replacement_link = page.replacement_link;
  live.output_kind = values.output_kind.load();
  live.image_parallel = page.image_parallel;
  std::string error;
  if (!parse_choice(args, "--kind", "4 or 5", output_kind_from_text, live.output_kind, error) ||
      !parse_choice(args, "--on-fail", "1 to 3", failed_image_handling_from_text, live.failed_image_handling,
                    error) ||
      !parse_choice(args, "--links", "1 to 3", hyperlink_handling_from_text, live.hyperlink_handling,
                    error) ||
      !parse_choice(args, "--image-parallel", "1 to 16", image_parallel_from_text, live.image_parallel,
                    error))
    return fail(err, error);
  if (auto it = args.values.find("--link"); it != args.values.end()) live.replacement_link = it->second;
  if (live.hyperlink_handling == HyperlinkHandling::Replace && live.replacement_link.empty())
    return fail(err, "--links 3 needs a replacement link (--link URL)");

  SavePath save = derive_save_path(save_arg->second);
  if (save.save_path.find('.') == std::string::npos) save = derive_save_path(save_arg->second + ".csv");
  if (save.package_base_name.empty()) return fail(err, "bad --save path (no file name): " + save_arg->second);

  ServerSettings server = load_server_settings(home);
  ConsoleShell shell(out, err, args.switches.count("--quiet") > 0, env.progress, live);
  ApiKeyPool pool;
  if (!load_key_pool(server, shell, pool, out)) return kExitStartup;

  const std::filesystem::path list_path = list_arg->second;
  ListFileContent content;
  if (!read_list_file(list_path, content, error)) return fail(err, error);
  if (content.rows.empty()) return fail(err, "the list file holds no items: " + list_path.string());
  warn_other_lines(err, list_path, content);

  ItemList list;
  list.append_rows(std::move(content.rows));
  std::optional<CompletionReport> report;
  bool interrupted = false;
  {
    GenerationOptions options;
    options.gateway_host = server.api_gateway_host;
    options.fetcher = PageFetcher(server.fetch_timeout);
    GenerationDriver driver(shell, list, pool, options);
    if (!driver.start_run(save))
      return fail(err, shell.last_message().empty() ? "the run did not start" : shell.last_message());
    wait_or_interrupt(
        env, [&](std::chrono::milliseconds t) { return driver.wait_for_run_end(t); },
        [&] {
          interrupted = true;
          driver.stop_run();
        });
    report = shell.completion();
  }
  shell.finish_progress();
  if (interrupted && !report) {
    err << "kestrova-cli: stopped; no data file written, " << list_path.string() << " left as it was\n";
    return kExitInterrupted;
  }
  if (!report) return fail(err, "the run ended without completing", kExitNotWritten);
  if (!report->file_written) {
    out << completion_line(*report) << '\n';
    return kExitNotWritten;
  }
  if (!write_list_file(list_path, list.rows(), content.other_lines, error))
    err << "kestrova-cli: cannot rewrite " << list_path.string() << ": " << error << '\n';
  out << completion_line(*report) << '\n';
  return kExitDone;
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
      << "fall=" << option_number(values.failed_image_handling.load()) << "  (" << page.failure_handling_text
      << ")\n"
      << "qcl=" << option_number(page.hyperlink_choice) << '\n'
      << "qcllr=" << page.replacement_link << '\n'
      << "[SAVE]\n"
      << "type=" << option_number(values.output_kind.load()) << '\n'
      << "[SERVER]\n"
      << "config_endpoint=" << server.config_endpoint << '\n'
      << "api_gateway_host=" << server.api_gateway_host << '\n'
      << "detail_host=" << server.detail_host << '\n'
      << "tmall_detail_host=" << server.tmall_detail_host << '\n'
      << "taobao_detail_host=" << server.taobao_detail_host << '\n'
      << "news_page=" << server.news_page << '\n'
      << "help_page=" << server.help_page << '\n'
      << "service_page=" << server.service_page << '\n'
      << "fetch_timeout=" << server.fetch_timeout << '\n';
  return kExitDone;
}

}  // namespace

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, const Environment& env) {
  Args args;
  std::string error;
  if (!parse_args(argv, args, error)) {
    err << "kestrova-cli: " << error << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (args.switches.count("--version")) {
    out << "kestrova-cli " << KESTROVA_VERSION << '\n';
    return kExitDone;
  }
  if (args.switches.count("--help") || args.command == "help") {
    out << kUsage;
    return kExitDone;
  }
  if (args.command == "collect") return collect(args, out, err, env);
  if (args.command == "generate") return generate(args, out, err, env);
  if (args.command == "settings") return settings(args, out, env);
  err << "kestrova-cli: " << (args.command.empty() ? "no command given" : "unknown command " + args.command)
      << "\n\n"
      << kUsage;
  return kExitUsage;
}

}  // namespace kestrova::cli
