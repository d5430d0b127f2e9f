#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "base/platform.h"
#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using platform::FileLock;

// A lock by name: the file is there while it is held and only then, a second taker is refused and
// changes nothing.
TEST(FileLock, TheLockFileLastsAsLongAsItsHolder) {
  const test::TempFolder folder("lock");
  const fs::path name = folder / "items.txt.lock";
  {
    FileLock first;
    ASSERT_EQ(first.try_lock(name), 0);
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(fs::exists(name));
    const std::set<std::string> held = test::files_below(folder.path());
    FileLock second;
    EXPECT_EQ(second.try_lock(name), EWOULDBLOCK);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(test::files_below(folder.path()), held);

    // Moved, it is still one lock, let go once.
    FileLock moved = std::move(first);
    EXPECT_EQ(second.try_lock(name), EWOULDBLOCK);
    moved.release();
    EXPECT_FALSE(fs::exists(name));
    ASSERT_EQ(second.try_lock(name), 0);
  }
  EXPECT_TRUE(test::files_below(folder.path()).empty());
  EXPECT_TRUE(fs::is_empty(folder.path()));

  // A lock file left by a command that was killed is taken over, and goes with its new holder.
  test::write_bytes(name, "");
  FileLock again;
  ASSERT_EQ(again.try_lock(name), 0);
  again.release();
  EXPECT_FALSE(fs::exists(name));
}

// Only an empty regular file is a lock file: what else bears the name stays as it was.
TEST(FileLock, WhatIsNoLockFileIsLeftAlone) {
  const test::TempFolder folder("lock-other");
  const fs::path name = folder / "a.lock";
  test::write_bytes(name, "notes");
  {
    FileLock lock;
    ASSERT_EQ(lock.try_lock(name), 0);
  }
  EXPECT_EQ(test::read_bytes(name), "notes");

  fs::create_directory(folder / "dir.lock");
  FileLock lock;
  EXPECT_NE(lock.try_lock(folder / "dir.lock"), 0);
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(fs::is_directory(folder / "dir.lock"));
#ifndef _WIN32
  fs::create_symlink(name, folder / "link.lock");
  EXPECT_NE(lock.try_lock(folder / "link.lock"), 0);
  EXPECT_TRUE(fs::is_symlink(folder / "link.lock"));
#endif
  EXPECT_NE(lock.try_lock(folder / "missing" / "x.lock"), 0);
}

}  // namespace
}  // namespace kestrova
