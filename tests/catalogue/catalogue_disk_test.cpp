/*
 * Checks that opening and writing the catalogue fail, with the file's path in the error, when the
 * disk refuses them. ReadOnlyFolder makes a folder unwritable: as root it mounts a small tmpfs
 * there and later remounts it read-only; otherwise it removes the folder's write bits. Each test
 * creates the catalogue first and only then locks the folder. The full-disk test needs a real
 * mount, because only a size-limited tmpfs can run out of room, so it skips when no mount could be
 * made.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue_store.h"
#include "catalogue_fixture.h"
#include "support/files.h"

namespace kestrova {
namespace {

using namespace test;

// A folder nobody may write to: a read-only mount for root, whom permissions do not stop.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& path, const std::string& size = "1m") : path_(path) {
    fs::create_directories(path_);
    if (geteuid() == 0) {
      // mounted_ is true only when mount returned 0. With the default size the option string is
      // "size=1m".
      mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
  }
  ~ReadOnlyFolder() {
    // The lazy detach lets the unmount go through even if something still holds the folder open.
    // Restoring 0755 afterwards lets the folder be deleted.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    ::chmod(path_.c_str(), 0755);
  }
  // Root without the right to mount cannot be kept out of a folder.
  bool usable() const { return geteuid() != 0 || mounted_; }
  bool mounted() const { return mounted_; }
  bool make_read_only() {
    // A remount keeps the files already written and makes the whole filesystem read-only, which
    // stops root as well.
    if (mounted_) return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    return ::chmod(path_.c_str(), 0555) == 0;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

TEST(SqliteCatalogue, AReadOnlyFolderIsReportedByName) {
  test::TempFolder folder;
  ReadOnlyFolder place(folder.path() / "ro");
  if (!place.usable()) GTEST_SKIP() << "cannot make a read-only folder here";
  const fs::path existing = folder.path() / "ro" / "catalogue.db";
  // The database is created while the folder can still be written, so the loop below covers both
  // an existing file and a new one.
  ASSERT_TRUE(open_ok(existing));
  ASSERT_TRUE(place.make_read_only());
  for (const fs::path& file : {existing, folder.path() / "ro" / "new.db"}) {
    std::string error;
    EXPECT_FALSE(open_catalogue(file, error)) << file;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  }
}

TEST(SqliteCatalogue, AFullDiskFailsTheWriteAndKeepsWhatWasThere) {
  test::TempFolder folder;
  ReadOnlyFolder place(folder.path() / "small", "256k");
  // chmod cannot limit free space, so this test needs the mount itself and not just usable().
  if (!place.mounted()) GTEST_SKIP() << "a small disk needs the right to mount one";
  const fs::path file = folder.path() / "small" / "catalogue.db";
  auto store = open_ok(file);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->record_copies({copied("kept", "/d/a.csv", "2026-12-01 10:00:00")}).ok);
  std::vector<CopiedItem> big;
  // 3000 items, each holding a full snapshot, are meant to exceed the 256k tmpfs within one
  // record_copies call.
  for (int i = 0; i < 3000; ++i)
    big.push_back(copied("n" + std::to_string(i), "/d/b.csv", "2026-12-01 10:00:00"));
  const StoreStatus status = store->record_copies(big);
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.error.find(file.string()), std::string::npos) << status.error;
  EXPECT_NE(status.error.find("磁盘空间不足"), std::string::npos) << status.error;
  std::vector<CatalogueEntry> entries;
  ASSERT_TRUE(store->entries({}, entries).ok);
  // Only the first batch survives: none of the failed batch's 3000 items was left behind.
  EXPECT_EQ(ids_of(entries), (std::vector<std::string>{"kept"}));
  // Closes the database before place's destructor detaches the mount.
  store.reset();
}

}  // namespace
}  // namespace kestrova
