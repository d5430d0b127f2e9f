#pragma once
// The catalogue as a front end uses it: opened at the first need and kept, a package's items
// recorded in one go, look-ups for the Item list. Safe to use from any thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "generate/generation_run.h"

namespace kestrova {

// The items of a data file that stands, as the catalogue keeps them.
std::vector<CopiedItem> copied_items_of(const WrittenPackage& package);

class CatalogueFile {
 public:
  explicit CatalogueFile(std::filesystem::path file);
  const std::filesystem::path& path() const { return file_; }

  // The store, opened at the first call and kept; null with `error` naming the file and the
  // reason when it cannot be opened (the next call tries again).
  std::shared_ptr<CatalogueStore> store(std::string& error);

  // Records a package's items in one transaction: "" when done, otherwise the line that says
  // why not (the package itself stays as written).
  std::string record(const WrittenPackage& package);

  // Of `ids`, those copied before. A catalogue that cannot answer gives none; its reason waits
  // in take_error.
  std::vector<std::string> copied_ids(const std::vector<std::string>& ids);
  // The reason a look-up failed, once ("" when none failed since the last call).
  std::string take_error();

 private:
  const std::filesystem::path file_;
  std::mutex mutex_;
  std::shared_ptr<CatalogueStore> store_;
  std::string pending_error_;
};

}  // namespace kestrova
