#pragma once
// <name>.html beside a data file: one self-contained UTF-8 page showing every row as it went into
// the package (its pictures from the package's own folder, the title after the rules and its
// length, the price before and after, the SKUs, the start of the description) and the items that
// failed. It reaches for nothing on the network.
#include <filesystem>
#include <string>
#include <vector>

#include "base/run_options.h"
#include "generate/item_record.h"
#include "generate/record_rules.h"

namespace kestrova {

struct PreviewRow {
  std::string id;
  std::string title;
  std::string price_before;
  std::string price_after;
  std::vector<std::string> pictures;           // relative to the data file's folder, '/' separated
  std::vector<std::vector<std::string>> skus;  // one row of cells per SKU or price range
  std::string description;                     // its first lines, as text
};

struct PreviewFailure {
  std::string id;
  std::string name;
  std::string reason;
};

// The data file's name with ".html" for its extension.
std::filesystem::path preview_path_for(const std::filesystem::path& save_path);

// What the page shows of one finished item; `pictures` are its main images' files.
PreviewRow preview_row_of(const ItemRecord& record, OutputKind kind, const RecordRulesOutcome& ruled,
                          const std::vector<std::filesystem::path>& pictures,
                          const std::filesystem::path& folder);

std::string preview_page(const std::string& package_name, const std::vector<PreviewRow>& rows,
                         const std::vector<PreviewFailure>& failures);

}  // namespace kestrova
