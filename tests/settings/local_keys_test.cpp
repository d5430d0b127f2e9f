// The key pairs kept on this computer: written and read back, an older clear file, and a file
// this user cannot open. Linux keeps the clear lines in an owner-only file; Windows seals them for
// the user.
#include "settings/local_keys.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// clang-format off: wincrypt.h needs windows.h first.
#include <wincrypt.h>
// clang-format on
#else
#include <sys/stat.h>
#endif

#include "support/files.h"

namespace kestrova::test {
namespace {

const ApiKeyPool kPool = {{"12345678", "s3cret/+=中文"}, {"app-2", "second secret"}};

bool holds(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}

TEST(LocalKeys, WrittenPairsReadBackAndNoOtherUserCanReadTheSecrets) {
  TempFolder home;
  const fs::path file = local_keys_path(home.path());
  std::string error;
  ASSERT_TRUE(write_local_keys(file, kPool, error)) << error;
  bool foreign = true;
  EXPECT_EQ(read_local_keys(file, &foreign), kPool);
  EXPECT_FALSE(foreign);
  const std::string bytes = read_bytes(file);
#ifdef _WIN32
  EXPECT_TRUE(bytes.starts_with("KESTROVA-SEALED-KEYS 1\n"));
  EXPECT_FALSE(holds(bytes, "s3cret")) << "sealed, not in the clear";
  EXPECT_FALSE(holds(bytes, "second secret"));
#else
  EXPECT_EQ(bytes, "12345678\ts3cret/+=中文\napp-2\tsecond secret\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  // Rewritten with one pair less; an empty pool leaves an empty list.
  ASSERT_TRUE(write_local_keys(file, {kPool[1]}, error)) << error;
  EXPECT_EQ(read_local_keys(file), ApiKeyPool{kPool[1]});
  ASSERT_TRUE(write_local_keys(file, {}, error)) << error;
  EXPECT_TRUE(read_local_keys(file).empty());
  EXPECT_TRUE(read_local_keys(home.path() / "none.txt").empty());
}

// The lines an earlier version (and Linux) writes, by hand: CRLF, a blank line, lines without a
// key or a secret.
TEST(LocalKeys, AClearFileIsReadAndOnWindowsSealedFromThenOn) {
  TempFolder home;
  const fs::path file = local_keys_path(home.path());
  fs::create_directories(file.parent_path());
  write_bytes(file, "12345678\ts3cret/+=中文\r\n\r\nno-tab\n\tno-key\nno-secret\t\napp-2\tsecond secret");
  bool foreign = true;
  EXPECT_EQ(read_local_keys(file, &foreign), kPool);
  EXPECT_FALSE(foreign);
#ifdef _WIN32
  EXPECT_FALSE(holds(read_bytes(file), "s3cret")) << "rewritten sealed";
  EXPECT_EQ(read_local_keys(file), kPool);
#else
  EXPECT_TRUE(holds(read_bytes(file), "s3cret")) << "Linux leaves the file as it is";
#endif
}

#ifdef _WIN32
// Sealed as by another user: DPAPI opens a blob only with what sealed it.
std::string sealed_elsewhere(const std::string& plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  static const char kOther[] = "another user";
  DATA_BLOB entropy{sizeof(kOther) - 1, reinterpret_cast<BYTE*>(const_cast<char*>(kOther))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
  std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return blob;
}
#endif

TEST(LocalKeys, AFileThisUserCannotOpenGivesNoPairsAndIsSaid) {
  TempFolder home;
  const fs::path file = local_keys_path(home.path());
  std::string error;
  ASSERT_TRUE(write_local_keys(file, kPool, error)) << error;
  const std::string header = "KESTROVA-SEALED-KEYS 1\n";
  // A sealed file copied to Linux reads as another computer's too.
  std::vector<std::pair<const char*, std::string>> files = {
      {"no seal at all", header + "12345678\ts3cret\n"},
      {"only the first line", header},
  };
#ifdef _WIN32
  std::string damaged = read_bytes(file);
  damaged.back() = static_cast<char>(damaged.back() ^ 0x55);
  files.push_back({"a damaged seal", damaged});
  const std::string other = sealed_elsewhere("12345678\ts3cret\n");
  ASSERT_FALSE(other.empty());
  files.push_back({"sealed by another user", header + other});
#endif
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    write_bytes(file, bytes);
    bool foreign = false;
    EXPECT_TRUE(read_local_keys(file, &foreign).empty());
    EXPECT_TRUE(foreign);
    EXPECT_EQ(read_bytes(file), bytes) << "left as it was until a pair is added again";
  }
  // Adding the pair again replaces it.
  ASSERT_TRUE(write_local_keys(file, {kPool[0]}, error)) << error;
  bool foreign = true;
  EXPECT_EQ(read_local_keys(file, &foreign), ApiKeyPool{kPool[0]});
  EXPECT_FALSE(foreign);
}

}  // namespace
}  // namespace kestrova::test
