/*
 * Runs the collect command. It checks --mode and the list path, then locks the list file for the
 * whole run and counts the rows already in it. It then loads the server settings, key pairs and
 * export rules and lets a Harvester crawl the address into an in-memory ItemList, polling until
 * the crawls end or Ctrl-C arrives. The collected rows are appended after the file's end; when
 * duplicates are skipped, IDs already in the file are dropped first. The session is held in a
 * shared_ptr, so an interrupted run whose crawls are still busy can hand it to
 * env.work_left_running and let it outlive this call.
 */
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "base/shell.h"
#include "catalogue/catalogue_file.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "itemlist/address_mode.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "net/page_fetcher.h"
#include "settings/key_pool.h"
#include "settings/rules_file.h"

namespace kestrova::cli::detail {
namespace {

// What a collect's crawls write to. Members go in reverse order, so the Harvester waits for its
// crawls before the list and the console go.
struct CollectSession {
  // The shell gets default LiveSettings. Its quiet and progress switches come from the command
  // line and the environment.
  CollectSession(std::ostream& out, std::ostream& err, bool quiet, bool progress)
      : shell(out, err, quiet, progress, LiveSettings{}) {}
  ConsoleShell shell;
  ItemList list;
  // Optional, so it is built only after the list and the shell it refers to exist, and so it can
  // be reset on its own before the list file is written.
  std::optional<Harvester> harvester;
};

}  // namespace

// Exit codes come from several checks. Any fail() without a code (bad mode, bad path, lock,
// unreadable or non-list file, rules) gives kExitUsage. No key pairs gives kExitStartup, a failed
// append gives kExitNotWritten and Ctrl-C gives kExitInterrupted. A catalogue error gives
// kExitCatalogue, and nothing added or skipped gives kExitPartial.
int collect(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
            Summary& summary) {
  // The match is exact: "shop" selects WholeShop, while "Shop" or any other text is refused before
  // any file is touched.
  static const std::map<std::string, AddressMode> modes = {
      {"item", AddressMode::SingleItem}, {"list", AddressMode::ShopList}, {"shop", AddressMode::WholeShop}};
  const CollectArgs& a = args.collect;
  const Language lang = args.common.language;
  auto address_mode = modes.find(a.mode);
  if (address_mode == modes.end())
    return fail(err, say(lang, "--mode must be item, list or shop, not {}", {a.mode}));
  const std::filesystem::path home = home_folder(args, env);
  const std::filesystem::path list_path = platform::path_from_utf8(a.list);
  // Set before any check, so --json names the list file even when the command fails.
  summary.list_file = list_path.string();
  std::string error;
  if (!check_output_folder(list_path, false, error)) return fail(err, "--list: " + error);

  // One command at a time changes the list, from before the first request to the last write.
  platform::FileLock lock;
  // The lock object lives until this function returns, so it covers the append at the end as well
  // as the crawl.
  if (!lock_list_file(list_path, lock, error)) return fail(err, error);
  ListFileCounts existing;
  std::error_code ec;
  if (std::filesystem::exists(list_path, ec)) {
    // Only counted: the new rows go after the file's end, so its rows are never held.
    std::string bytes;
    if (!read_list_file_bytes(list_path, bytes, error))
      return fail(err, say(lang, "cannot read list file: {} ({})", {list_path.string(), error}));
    // An empty file counts 0 rows and 0 other lines and is accepted. 0 rows with 3 other lines is
    // refused as not a list file. 5 rows with 2 other lines only draws the warning below.
    existing = count_list_file_lines(bytes);
    if (existing.rows == 0 && existing.other_lines > 0)
      return fail(err, say(lang, "not a list file (no line of the form name||id||price||address): {}",
                           {list_path.string()}));
    if (existing.other_lines > 0)
      err << kProgram << ": "
          << say(lang,
                 "{} line(s) of {} not of the form name||id||price||address; kept in the file as they are",
                 {std::to_string(existing.other_lines), list_path.string()})
          << '\n';
  }

  ServerSettings server = load_server(home, err, lang);
  PageFetcher fetcher = page_fetcher_for(server);
  fetcher.set_interrupt(env.interrupted);
  // Shared, because after Ctrl-C the crawls may keep using the shell and the list after this
  // function has returned.
  auto session = std::make_shared<CollectSession>(out, err, args.common.quiet, env.progress);
  ConsoleShell& shell = session->shell;
  // From the moment the interrupt flag turns true, the shell stops printing the crawl's lines.
  shell.silence_when(env.interrupted);
  ApiKeyPool pool;
  // load_key_pool has already printed why start-up failed, so only the code is returned.
  if (!load_key_pool(server, home, shell, pool, err, lang, env.interrupted)) return kExitStartup;

  ItemList& list = session->list;
  ExportRules rules;
  // An empty file name with none=false means rules.ini beside options.ini.
  if (!load_console_rules(home, "", false, rules, error)) return fail(err, error);
  list.set_skip_duplicates(rules.skip_duplicates);
  // Crawls left running after Ctrl-C may still ask it: it lives as long as they do.
  auto catalogue = std::make_shared<CatalogueFile>(catalogue_file_path(home));
  // Catalogue errors met during lookups are not reported here; they are taken once, after the
  // crawl.
  list.set_copied_lookup(
      [catalogue](const std::vector<std::string>& ids) { return catalogue->copied_ids(ids); },
      rules.skip_copied);
  bool interrupted = false;
  {
    // Built inside the session, so its member order makes it wait for its crawls before the list
    // and the shell are destroyed.
    Harvester& harvester = session->harvester.emplace(list, shell, server, fetcher);
    harvester.add_to_list(address_mode->second, a.address);
    // Polling every 20 ms, rather than a blocking wait, lets Ctrl-C be noticed while crawls are
    // running.
    while (harvester.active_crawls() > 0 && !interrupt_requested(env))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    interrupted = interrupt_requested(env);
    if (interrupted) {
      // The fetches in flight return at once; a crawl still busy after a moment is left behind.
      shell.silence();
      // 300 ms of grace. Crawls still counted after it are treated as left behind.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (harvester.active_crawls() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      // Called only when the count has already reached zero, as a final join of the finished
      // crawls.
      harvester.wait_for_crawls();
    }
  }
  shell.finish_progress();
  // Whatever was crawled before Ctrl-C goes to the file too.
  std::vector<ItemRow> rows = list.rows();
  int skipped = list.duplicates_skipped();
  // Only needed when the file already holds rows. If reading it fails, known stays empty and no
  // collected row is dropped against the file.
  if (rules.skip_duplicates && existing.rows > 0) {
    // The list file is the console's Item list: its IDs count as already there.
    ListFileContent held;
    std::vector<std::string> known;
    if (read_list_file(list_path, held, error))
      for (const ItemRow& row : held.rows) known.push_back(row.id);
    rows = rows_with_new_ids(std::move(rows), known, skipped);
  }
  if (skipped > 0) out << "跳过重复宝贝 " << skipped << " 个\n";
  if (const int seen = list.copied_seen(); seen > 0)
    out << "已在货源目录中（以前复制过）的宝贝 " << seen << " 个\n";
  if (const int left_out = list.copied_skipped(); left_out > 0)
    out << "跳过已复制宝贝 " << left_out << " 个\n";
  if (const std::string catalogue_error = catalogue->take_error(); !catalogue_error.empty()) {
    err << kProgram << ": " << escape_for_console(catalogue_error) << '\n';
    summary.catalogue_error = catalogue_error;
  }
  // Counted after the file's IDs were filtered out, so it is exactly the number of rows appended.
  const int added = static_cast<int>(rows.size());
  summary.collected_rows = added;
  // The session is handed over only when crawls are still busy. Otherwise reset destroys the
  // harvester, which waits for its crawls, here.
  if (interrupted && session->harvester->active_crawls() > 0) {
    if (env.work_left_running) *env.work_left_running = session;
  } else {
    session->harvester.reset();
  }
  // When nothing was added no write happens, and the printed total is the file's existing row
  // count.
  ListFileCounts now = existing;
  if (added > 0 && !append_rows_to_list_file(list_path, rows, error, &now))
    return fail(err, say(lang, "cannot write {}: {}", {list_path.string(), error}), kExitNotWritten);
  // An interrupt takes precedence over the catalogue error and the nothing-collected checks; the
  // rows gathered so far are already written.
  if (interrupted) {
    err << kProgram << ": "
        << say(lang, "interrupted; {} rows collected so far written to {}",
               {std::to_string(added), list_path.string()})
        << '\n';
    return kExitInterrupted;
  }
  out << "宝贝数：" << now.rows << "（新增 " << added << "）  " << list_path.string() << '\n';
  // Reported after the append, so the rows written stand even though the exit code is not zero.
  if (!summary.catalogue_error.empty()) return kExitCatalogue;
  // Partial only when the address gave nothing at all. Rows skipped as duplicates or as already
  // copied count as something found.
  if (added == 0 && skipped == 0 && list.copied_skipped() == 0) {
    err << kProgram << ": " << say(lang, "nothing collected at {}", {escape_for_console(a.address)}) << '\n';
    return kExitPartial;
  }
  return kExitDone;
}

}  // namespace kestrova::cli::detail
