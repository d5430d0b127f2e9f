#pragma once
// What a check leaves for people: the changes file (CSV for a spreadsheet) and the report page
// (one self-contained HTML page).
#include <filesystem>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "catalogue/catalogue_store.h"

namespace kestrova {

// One changed or gone item as the files show it.
struct CheckFinding {
  std::string offer_id;
  std::string title;    // the latest seen
  std::string address;  // the offer's page
  std::string picture;  // its main picture's address, "" when none
  std::string checked_at;
  CheckOutcome outcome = CheckOutcome::Changed;
  std::vector<OfferChange> changes;
  std::string reason;  // gone: why
};

// The finding a check's result about `entry` makes: the latest title and picture seen.
CheckFinding check_finding_of(const CatalogueEntry& entry, const CheckResult& result);

// The finding in one line for a log: "变化  ID  标题：价格 … ；SKU …" or "失效  ID  标题：原因".
std::string check_finding_line(const CheckFinding& finding);

struct CheckCounts {
  int unchanged = 0, changed = 0, gone = 0, not_checked = 0;
};

// UTF-8 with a byte-order mark, CRLF lines: the header, then one row per change.
std::string changes_csv(const std::vector<CheckFinding>& findings);

// The page: totals, then per item its picture, title, each change before → after and a link to
// the offer. Every collected text is escaped; only http(s) addresses become links or pictures.
std::string check_report_page(const std::vector<CheckFinding>& findings, const CheckCounts& counts,
                              const std::string& checked_at);

WriteResult write_changes_csv(const std::filesystem::path& file, const std::vector<CheckFinding>& findings);
WriteResult write_check_report(const std::filesystem::path& file, const std::vector<CheckFinding>& findings,
                               const CheckCounts& counts, const std::string& checked_at);

}  // namespace kestrova
