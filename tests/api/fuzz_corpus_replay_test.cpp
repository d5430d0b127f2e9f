// Every saved fuzz input for the XML loader, replayed with the fuzz target's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "xml_load_exercise.h"

namespace kestrova {
namespace {

TEST(FuzzCorpus, XmlLoadInputsLoadOrFailCleanly) {
  const std::filesystem::path dir = std::filesystem::path(KESTROVA_FUZZ_CORPUS) / "xml_load";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(fuzz::exercise_xml_load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path();
    ++files;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace kestrova
