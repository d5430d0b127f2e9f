/*
 * Checks write_file_atomically, which writes a byte string to a path and returns a WriteResult
 * whose ok flag and error text the tests inspect. Each test works in a fresh TempFolder, and
 * TearDown gives the owner full rights on it again before deleting it. The cases cover creating
 * and replacing files with their mode, owner and group kept and no extra entry left behind. They
 * also cover very long non-ASCII paths, writing through symbolic links, and failures that must
 * report a reason and leave every file and folder as it was.
 */
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  // Errors go into ec so cleanup never throws. Only dir_ itself is unlocked, so a test that locks
  // a subfolder must restore it itself.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
#ifndef _WIN32
  // The 07777 mask keeps the permission bits plus set-user, set-group and sticky, and drops the
  // file-type bits.
  static mode_t mode_of(const fs::path& file) { struct stat st { };
    ::stat(file.c_str(), &st);
    return st.st_mode & 07777;
  }
#endif
  // Counts the direct entries of dir_, so a stray temporary file would raise it.
  size_t entries() const { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); }

  test::TempFolder folder_{"atomic"};
  // Initialised from folder_, which works only because folder_ is declared first.
  fs::path dir_ = folder_.path();
};

TEST_F(AtomicFile, WritesNewAndReplacedFiles) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits";
#else
  // The umask can only be read by setting it, so a throwaway value is set and the real one put
  // back. A new file should then get 0666 & ~mask, for example 0644 for mask 022.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    const char* what;
    const char* old_bytes;  // nullptr: no file before
    mode_t old_mode;
    std::string bytes;
  };
  const Case cases[] = {
      {"new file", nullptr, 0, "fresh"},
      {"empty content", nullptr, 0, ""},
      {"replace keeps permissions", "old content that is longer", 0640, "new"},
      {"replace keeps execute bit", "#!/bin/sh", 0751, std::string("a\0b", 3)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir_ / ("f" + std::to_string(n++));
    if (c.old_bytes) {
      std::ofstream(file, std::ios::binary) << c.old_bytes;
      // chmod runs after creation so the wanted mode is not cut down by the umask.
      ASSERT_EQ(::chmod(file.c_str(), c.old_mode), 0);
    }
    const size_t before = entries();
    const WriteResult r = write_file_atomically(file, c.bytes);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(read(file), c.bytes);
    EXPECT_EQ(mode_of(file), c.old_bytes ? c.old_mode : (0666 & ~mask));
    // A new file adds exactly one entry and a replacement adds none.
    EXPECT_EQ(entries(), before + (c.old_bytes ? 0 : 1));  // no temporary left beside it
  }
#endif
}

// A save path deeper than the old 260-character limit, in Chinese folders: written, replaced, read.
TEST_F(AtomicFile, PathsLongerThanTheOldLimitWork) {
  fs::path folder = dir_;
  while (folder.native().size() < 300) folder /= fs::path(u8"宝贝数据文件夹_0123456789abcdef");
  fs::create_directories(folder);
  ASSERT_TRUE(fs::is_directory(folder));
  const fs::path file = folder / fs::path(u8"淘宝.csv");
  ASSERT_GT(file.native().size(), 260u);
  for (const std::string bytes : {"first", "second, longer than the first"}) {
    const WriteResult r = write_file_atomically(file, bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read(file), bytes);
  }
  // Taken down one by one: the standard library lists no folder this deep under Wine.
  EXPECT_TRUE(fs::remove(file));
  // Folders are removed from the deepest up to dir_, each removal checked.
  for (; folder != dir_; folder = folder.parent_path()) EXPECT_TRUE(fs::remove(folder)) << folder;
}

#ifndef _WIN32
// A list file another user owns (root editing it for them) stays theirs after the rewrite.
TEST_F(AtomicFile, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const fs::path file = dir_ / "list.txt";
  std::ofstream(file, std::ios::binary) << "old";
  // Giving the file to another user needs root, hence the skip above.
  ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 02640), 0);  // set-group bit: must survive the change of owner
  ASSERT_TRUE(write_file_atomically(file, "new").ok);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 02640u);
  EXPECT_EQ(read(file), "new");
}
#endif

TEST_F(AtomicFile, ThroughASymbolicLinkWritesItsTarget) {
  fs::create_directories(dir_ / "real");
  const fs::path target = dir_ / "real" / "options.ini";
  std::ofstream(target) << "old";
  const fs::path relative_link = dir_ / "relative.ini", absolute_link = dir_ / "absolute.ini";
  const fs::path chained = dir_ / "chained.ini", dangling = dir_ / "dangling.ini";
  // A relative target resolves against the link's folder. chained points at another link, and
  // dangling at a file that does not exist yet, which the write must create.
  fs::create_symlink("real/options.ini", relative_link);
  fs::create_symlink(target, absolute_link);
  fs::create_symlink(relative_link, chained);
  fs::create_symlink("real/new.ini", dangling);
  struct Case {
    fs::path link, lands_in;
  };
  for (const Case& c : {Case{relative_link, target}, Case{absolute_link, target}, Case{chained, target},
                        Case{dangling, dir_ / "real" / "new.ini"}}) {
    SCOPED_TRACE(c.link.string());
    const std::string bytes = "through " + c.link.filename().string();
    const WriteResult r = write_file_atomically(c.link, bytes);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(read(c.lands_in), bytes);
  }
  // dir_ holds real and the four links, and real holds options.ini and new.ini, so no temporary is
  // left in either.
  EXPECT_EQ(entries(), 5u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 2);
}

TEST_F(AtomicFile, FailureGivesAReasonAndLeavesNothingBehind) {
  std::ofstream(dir_ / "plain") << "x";
  fs::create_directories(dir_ / "folder" / "inside");
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  // The cases are a missing parent, a parent that is a regular file, a target that is a folder,
  // and a link loop.
  const fs::path paths[] = {dir_ / "missing" / "f.txt", dir_ / "plain" / "f.txt", dir_ / "folder",
                            dir_ / "loop-a"};
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    const WriteResult r = write_file_atomically(path, "bytes");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_EQ(read(dir_ / "plain"), "x");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder" / "inside"));
  // Only plain, folder, loop-a and loop-b remain.
  EXPECT_EQ(entries(), 4u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "folder"), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, UnwritableFolderIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  std::ofstream(locked / "f.txt") << "old";
  // With only owner read and execute, entries in the folder can be looked up, but none can be
  // created, renamed or removed.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const WriteResult r = write_file_atomically(locked / "f.txt", "new");
  // Unlocked right after the call, before any check, since TearDown unlocks only dir_.
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(read(locked / "f.txt"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
#endif
}

}  // namespace
}  // namespace kestrova
