/*
 * Wraps the catalogue file so that it is opened once on first need and then shared. store opens
 * and caches it under the mutex. record turns a written package into catalogue rows. copied_ids
 * answers look-ups and parks any failure for take_error.
 */
#include "catalogue/catalogue_file.h"

#include <utility>

namespace kestrova {

std::vector<CopiedItem> copied_items_of(const WrittenPackage& package) {
  std::vector<CopiedItem> items;
  items.reserve(package.items.size());
  // Every item of the package carries the same data-file name, kind number and write time, so the
  // name is worked out once, before the loop.
  const std::string data_file = catalogue_file_name(std::filesystem::u8path(package.data_file));
  for (const PackageItem& item : package.items) {
    CopiedItem c{item.snapshot,
                 item.source_address,
                 {data_file, static_cast<int>(package.kind), package.written_at, item.price_written}};
    c.values_known = item.values_known;
    items.push_back(std::move(c));
  }
  return items;
}

CatalogueFile::CatalogueFile(std::filesystem::path file) : file_(std::move(file)) {}

std::shared_ptr<CatalogueStore> CatalogueFile::store(std::string& error) {
  std::lock_guard lock(mutex_);
  error.clear();
  if (!store_) store_ = open_catalogue(file_, error);
  return store_;
}

std::string CatalogueFile::record(const WrittenPackage& package) {
  std::string error;
  const auto catalogue = store(error);
  if (catalogue) error = catalogue->record_copies(copied_items_of(package)).error;
  if (error.empty()) return {};
  return "货源目录没有记下数据包 " + package.data_file + " 的 " + std::to_string(package.items.size()) +
         " 个宝贝（数据包已照常写好）：" + error;
}

std::vector<std::string> CatalogueFile::copied_ids(const std::vector<std::string>& ids) {
  std::string error;
  std::vector<std::string> known;
  {
    // Nothing was ever copied: a question is no reason to make the file.
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // When the file does not exist yet, no id counts as copied and no error is left.
    if (!store_ && !std::filesystem::exists(file_, ec)) return known;
  }
  if (const auto catalogue = store(error)) error = catalogue->known_ids(ids, known).error;
  if (!error.empty()) {
    // A partial answer is dropped: a failed look-up reports no item as copied rather than only
    // some of them.
    known.clear();
    std::lock_guard lock(mutex_);
    pending_error_ = "无法查询货源目录，不知道哪些宝贝已复制过：" + error;
  }
  return known;
}

std::string CatalogueFile::take_error() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_error_, {});
}

}  // namespace kestrova
