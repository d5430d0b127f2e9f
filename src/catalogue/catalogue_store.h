#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/offer_snapshot.h"

namespace kestrova {

// One package an item went into.
struct CopiedPackage {
  std::string data_file;      // the data file's path
  int kind = 5;               // the output kind's number (4 or 5)
  std::string written_at;     // local time, "2026-12-15 08:30:00"
  std::string price_written;  // the item price written into the file, after the rules
};

// An item of a data file that stands, with what the marketplace said when it was copied.
struct CopiedItem {
  OfferSnapshot snapshot;
  std::string source_address;  // the list row's address
  CopiedPackage package;
  // False for an item finished before an interrupted run was resumed: only its offer ID and
  // title are known, so the values an earlier copy recorded are kept.
  bool values_known = true;
};

enum class CheckOutcome { Unchanged, Changed, Gone, NotChecked };

// "unchanged", "changed", "gone", "not_checked": how the catalogue and the console name them.
const char* check_outcome_name(CheckOutcome outcome);
std::optional<CheckOutcome> check_outcome_of(std::string_view name);

// One finding of a check. `what` is one of price, sku_price, sku_added, sku_gone, out_of_stock,
// back_in_stock, title, gone; before and after as the changes file writes them.
struct OfferChange {
  std::string what;
  std::string before;
  std::string after;
};

struct CheckResult {
  std::string offer_id;
  std::string checked_at;  // local time, "2026-12-15 08:30:00"
  CheckOutcome outcome = CheckOutcome::NotChecked;
  std::vector<OfferChange> changes;
  std::string reason;                 // gone or not checked: why
  std::optional<OfferSnapshot> seen;  // what the marketplace gave, when it answered with an offer
};

struct CatalogueEntry {
  std::string offer_id;
  std::string source_address;
  OfferSnapshot copied;     // at the last copy
  OfferSnapshot last_seen;  // at the last check that saw the offer; the copy's until then
  std::string first_copied;
  std::string last_copied;
  std::string last_checked;  // empty: never checked
  std::optional<CheckOutcome> last_outcome;
  std::vector<CopiedPackage> packages;
};

// Which items; every given field narrows, none given means all.
struct CatalogueFilter {
  std::vector<std::string> ids;
  std::string package_file;  // went into this data file
  std::string since;         // copied on or after this day, "2026-12-01"
  std::string shop;          // the source address's host
  std::optional<CheckOutcome> status;
};

struct CheckHistoryEntry {
  std::string checked_at;
  CheckOutcome outcome = CheckOutcome::NotChecked;
  std::vector<OfferChange> changes;
  std::string reason;
};

struct StoreStatus {
  bool ok = true;
  std::string error;  // names the file and says why
};

// The catalogue of copied items. One small interface so that another store (a server database a
// team shares) can take the SQLite file's place.
class CatalogueStore {
 public:
  virtual ~CatalogueStore() = default;
  // Each call is one transaction: all of it or none. A check of an offer the catalogue no longer
  // holds is dropped.
  virtual StoreStatus record_copies(const std::vector<CopiedItem>& items) = 0;
  virtual StoreStatus record_checks(const std::vector<CheckResult>& results) = 0;
  // Longest-unchecked first: never checked, then by the time of the last check.
  virtual StoreStatus entries(const CatalogueFilter& filter, std::vector<CatalogueEntry>& out) = 0;
  virtual StoreStatus history(const std::string& offer_id, std::vector<CheckHistoryEntry>& out) = 0;
  // An empty filter is refused rather than taken as "every item".
  virtual StoreStatus forget(const CatalogueFilter& which, int& forgotten) = 0;
  // Of `ids`, those the catalogue holds.
  virtual StoreStatus known_ids(const std::vector<std::string>& ids, std::vector<std::string>& known) = 0;
};

// Where the catalogue lives: "options/catalogue.db" beside options.ini in `settings_folder` (the
// program folder, or the installed program's user folder).
std::filesystem::path catalogue_file_path(const std::filesystem::path& settings_folder);

// The shop an item is filed under: its source address's host (with any port), in lower case.
std::string catalogue_shop_of(std::string_view address);

// A data file's path as the catalogue names it: absolute and without "." or "..", UTF-8, so the
// same file gives the same text whoever recorded or asks.
std::string catalogue_file_name(const std::filesystem::path& data_file);

// The SQLite catalogue at `file`, made when missing. Null, with `error` naming the file and the
// reason, when it cannot be opened, is damaged or not a catalogue, or is newer than this program;
// such a file is left exactly as it was.
std::unique_ptr<CatalogueStore> open_catalogue(const std::filesystem::path& file, std::string& error);

}  // namespace kestrova
