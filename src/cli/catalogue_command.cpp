// kestrova-cli catalogue: what was copied, from where, into which packages, and what the checks
// found. Reads need no catalogue yet; only forget writes.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "base/atomic_file.h"
#include "base/platform.h"
#include "catalogue/catalogue_store.h"
#include "cli/commands.h"
#include "cli/console_shell.h"
#include "text/escape.h"

namespace kestrova::cli::detail {
namespace {

// The last check's outcome; "new" for an item never checked.
const char* outcome_word(const std::optional<CheckOutcome>& outcome) {
  return outcome ? check_outcome_name(*outcome) : "new";
}

// Empty text prints as a dash, so a missing field still shows as a visible value in list, show and
// the SKU lines.
std::string or_dash(const std::string& text) { return text.empty() ? "-" : text; }

// Only a negative count prints as a dash, so zero stays visible: -1 gives "-", 0 gives "0" and 5
// gives "5".
std::string count_text(long long n) { return n < 0 ? "-" : std::to_string(n); }

// Builds the whole CSV in memory: a header row, then one row per entry in the order given, each
// ended by CRLF. The header's column order must match the cells vector below, or values land under
// the wrong names.
std::string export_csv(const std::vector<CatalogueEntry>& entries) {
  // UTF-8 with a byte-order mark, so a spreadsheet opens the Chinese text right.
  std::string csv =
      "\xEF\xBB\xBF"
      "offer_id,title,source_address,shop,price,price_ranges,retail_price,amount_on_sale,offer_status,"
      "gmt_modified,skus,first_copied,last_copied,packages,last_package,price_written,last_checked,"
      "last_outcome,seen_price,seen_amount_on_sale,seen_offer_status\r\n";
  for (const CatalogueEntry& e : entries) {
    const OfferSnapshot& c = e.copied;
    // An entry with no packages gets a default CopiedPackage, so the last_package and
    // price_written columns use its default fields instead of reading past an empty vector.
    const CopiedPackage last = e.packages.empty() ? CopiedPackage{} : e.packages.back();
    // Text fields go through csv_cell with true as the second argument, and the data file path
    // goes through without it. Counts and copy and check times are placed unquoted. For an entry
    // never checked, last_outcome is left blank instead of saying new.
    const std::vector<std::string> cells = {
        csv_cell(e.offer_id, true),
        csv_cell(c.title, true),
        csv_cell(e.source_address, true),
        csv_cell(catalogue_shop_of(e.source_address), true),
        csv_cell(c.price, true),
        csv_cell(c.price_ranges, true),
        csv_cell(c.retail_price, true),
        count_text(c.amount_on_sale),
        csv_cell(c.offer_status, true),
        csv_cell(c.gmt_modified, true),
        std::to_string(c.skus.size()),
        e.first_copied,
        e.last_copied,
        std::to_string(e.packages.size()),
        csv_cell(last.data_file),
        csv_cell(last.price_written, true),
        e.last_checked,
        e.last_checked.empty() ? "" : outcome_word(e.last_outcome),
        csv_cell(e.last_seen.price, true),
        count_text(e.last_seen.amount_on_sale),
        csv_cell(e.last_seen.offer_status, true),
    };
    // Joins cells with a comma before every cell but the first, so cells a, b, c give a,b,c.
    for (size_t i = 0; i < cells.size(); ++i) csv += (i ? "," : "") + cells[i];
    csv += "\r\n";
  }
  return csv;
}

// Writes one entry as labelled lines, then its images, SKUs, packages and the given check history,
// in that order. Text from the entry goes through escape_for_console, while times, counts and the
// package kind are written as they are.
void print_entry(std::ostream& out, const CatalogueEntry& e, const std::vector<CheckHistoryEntry>& history) {
  const OfferSnapshot& c = e.copied;
  const auto say_line = [&out](const char* label, const std::string& value) {
    out << label << escape_for_console(value) << '\n';
  };
  say_line("ID：", e.offer_id);
  say_line("标题：", c.title);
  say_line("来源：", e.source_address);
  say_line("价格：", or_dash(c.price));
  say_line("价格区间：", or_dash(c.price_ranges));
  say_line("零售价：", or_dash(c.retail_price));
  say_line("可售数量：", count_text(c.amount_on_sale));
  say_line("状态：", or_dash(c.offer_status));
  say_line("修改时间：", or_dash(c.gmt_modified));
  out << "主图：" << c.main_images.size() << " 张\n";
  for (const std::string& image : c.main_images) out << "  " << escape_for_console(image) << '\n';
  out << "SKU：" << c.skus.size() << " 个\n";
  for (const SkuSnapshot& s : c.skus)
    out << "  " << escape_for_console(or_dash(s.spec_id)) << "  " << escape_for_console(or_dash(s.price))
        << "  可订 " << count_text(s.can_book_count) << "  " << escape_for_console(s.attributes) << '\n';
  out << "首次复制：" << e.first_copied << "  最后复制：" << e.last_copied << '\n';
  out << "数据包：" << e.packages.size() << " 个\n";
  for (const CopiedPackage& p : e.packages)
    out << "  " << p.written_at << "  " << escape_for_console(p.data_file) << "  类型 " << p.kind << "  价格 "
        << escape_for_console(or_dash(p.price_written)) << '\n';
  // An entry with no last_checked time prints 从未检查. Otherwise the time and the outcome word follow
  // the label.
  out << "检查："
      << (e.last_checked.empty() ? std::string("从未检查")
                                 : e.last_checked + "  " + outcome_word(e.last_outcome))
      << '\n';
  // Each history entry prints its time and outcome, its reason only when that is not empty, then
  // one indented before → after line per change.
  for (const CheckHistoryEntry& h : history) {
    out << "  " << h.checked_at << "  " << outcome_word(h.outcome);
    if (!h.reason.empty()) out << "  " << escape_for_console(h.reason);
    out << '\n';
    for (const OfferChange& change : h.changes)
      out << "    " << escape_for_console(change.what) << "  " << escape_for_console(change.before) << " → "
          << escape_for_console(change.after) << '\n';
  }
}

}  // namespace

// Checks the arguments for the chosen action before touching the catalogue. It then opens the
// catalogue only if its file exists and runs the action. Every action other than list, show and
// export reaches the forget steps at the end.
int catalogue(const Args& args, std::ostream& out, std::ostream& err, const Environment& env,
              Summary& summary) {
  const CatalogueArgs& a = args.catalogue;
  const Language lang = args.common.language;
  CatalogueFilter filter;
  // --package and --shop pass through catalogue_file_name and catalogue_shop_of, so they take the
  // same form as the stored values they are compared with.
  if (!a.package.empty()) filter.package_file = catalogue_file_name(platform::path_from_utf8(a.package));
  filter.shop = a.shop.empty() ? "" : catalogue_shop_of(a.shop);
  filter.since = a.since;
  if (!a.status.empty()) {
    // An unknown --status word leaves filter.status empty, which stops the command before the
    // catalogue is read.
    filter.status = check_outcome_of(a.status);
    if (!filter.status)
      return fail(err,
                  say(lang, "--status must be unchanged, changed, gone or not_checked, not {}", {a.status}));
  }
  if (!a.since.empty() && !is_day(a.since))
    return fail(err, say(lang, "--since must be a day, YYYY-MM-DD, not {}", {escape_for_console(a.since)}));
  if (a.action == "list" && !a.words.empty())
    return fail(err, say(lang, "catalogue list takes no IDs; use --package, --shop, --status or --since"));
  // show and export each need exactly one word, because the branches below use front() and rely on
  // this check.
  if (a.action == "show" && a.words.size() != 1) return fail(err, say(lang, "catalogue show needs one ID"));
  if (a.action == "export" && a.words.size() != 1)
    return fail(err, say(lang, "catalogue export needs FILE.csv"));
  if (a.action == "forget") {
    filter.ids = a.words;
    // This check means forget always has IDs or a package file to narrow by.
    if (filter.ids.empty() && filter.package_file.empty())
      return fail(err, say(lang, "catalogue forget needs IDs or --package FILE"));
  }

  // The last argument is true only for forget, the one action that writes.
  const std::filesystem::path home = home_folder(args, env, a.action == "forget");
  const std::filesystem::path file = catalogue_file_path(home);
  summary.catalogue_file = file.string();
  std::error_code ec;
  std::unique_ptr<CatalogueStore> store;
  // Nothing was copied yet: every read is empty, and no file is made for it.
  if (std::filesystem::exists(file, ec)) {
    std::string error;
    store = open_catalogue(file, error);
    // A catalogue that exists but will not open stops every action with kExitCatalogue and
    // open_catalogue's message.
    if (!store) return fail(err, error, kExitCatalogue);
  }
  std::vector<CatalogueEntry> entries;
  const auto read = [&](const CatalogueFilter& which) {
    // With no store, read returns a default StoreStatus without touching entries, which stay
    // empty.
    if (!store) return StoreStatus{};
    return store->entries(which, entries);
  };

  if (a.action == "list") {
    if (const StoreStatus s = read(filter); !s.ok) return fail(err, s.error, kExitCatalogue);
    for (const CatalogueEntry& e : entries)
      out << e.offer_id << "  " << outcome_word(e.last_outcome) << "  " << e.last_copied << "  "
          << escape_for_console(or_dash(e.copied.price)) << "  "
          << escape_for_console(catalogue_shop_of(e.source_address)) << "  "
          << escape_for_console(e.copied.title) << '\n';
    out << say(lang, "{} items in {}", {std::to_string(entries.size()), file.string()}) << '\n';
    summary.catalogue_items = static_cast<int>(entries.size());
    return kExitDone;
  }
  if (a.action == "show") {
    // show narrows the filter to its single ID. A miss exits with kExitPartial rather than as a
    // store error.
    filter.ids = a.words;
    if (const StoreStatus s = read(filter); !s.ok) return fail(err, s.error, kExitCatalogue);
    if (entries.empty())
      return fail(err, say(lang, "{} is not in the catalogue", {escape_for_console(a.words.front())}),
                  kExitPartial);
    std::vector<CheckHistoryEntry> history;
    // store is used directly here because entries can be non-empty only if read reached an opened
    // store.
    if (const StoreStatus s = store->history(entries.front().offer_id, history); !s.ok)
      return fail(err, s.error, kExitCatalogue);
    print_entry(out, entries.front(), history);
    summary.catalogue_items = 1;
    return kExitDone;
  }
  if (a.action == "export") {
    if (const StoreStatus s = read(filter); !s.ok) return fail(err, s.error, kExitCatalogue);
    const std::filesystem::path csv = platform::path_from_utf8(a.words.front());
    // The CSV goes through write_file_atomically. A failure exits with kExitNotWritten, the path
    // and the write error.
    const WriteResult written = write_file_atomically(csv, export_csv(entries));
    if (!written.ok)
      return fail(err, say(lang, "cannot write {}: {}", {csv.string(), written.error}), kExitNotWritten);
    out << say(lang, "{} items written to {}", {std::to_string(entries.size()), csv.string()}) << '\n';
    summary.catalogue_items = static_cast<int>(entries.size());
    return kExitDone;
  }
  // forget
  int forgotten = 0;
  // With no catalogue file, forget removes nothing and leaves forgotten at zero.
  if (store) {
    if (const StoreStatus s = store->forget(filter, forgotten); !s.ok)
      return fail(err, s.error, kExitCatalogue);
  }
  out << say(lang, "{} items forgotten", {std::to_string(forgotten)}) << '\n';
  summary.catalogue_items = forgotten;
  // Zero removals still print the count line before failing with kExitPartial.
  if (forgotten == 0)
    return fail(err, say(lang, "none of the items named is in the catalogue"), kExitPartial);
  return kExitDone;
}

}  // namespace kestrova::cli::detail
