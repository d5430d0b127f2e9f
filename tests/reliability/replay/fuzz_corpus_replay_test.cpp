// Every saved fuzz input of the XML loader, list file, settings, listing page and description
// targets, replayed with the targets' own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "description_exercise.h"
#include "description_fake_download.h"
#include "list_file_exercise.h"
#include "listing_page_exercise.h"
#include "settings_exercise.h"
#include "xml_load_exercise.h"

namespace kestrova {
namespace {

using Exercise = std::string (*)(const uint8_t*, size_t);

// Each target pairs a corpus folder under KESTROVA_FUZZ_CORPUS, named by name, with the function
// that runs one input, and the fewest regular files that folder must hold.
struct Target {
  const char* name;
  Exercise exercise;
  int min_files;  // fewer means the corpus went missing
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

// Each regular file is read whole in binary and handed to the target; an empty returned string
// means its checks passed, any other string is the failure text, reported with the file's path.
// Subfolders and other entries are skipped and not counted.
TEST_P(FuzzCorpus, EverySavedInputPassesTheTargetsChecks) {
  const std::filesystem::path dir = std::filesystem::path(KESTROVA_FUZZ_CORPUS) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().exercise(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << entry.path();
    ++files;
  }
  // Checked after the loop, so a corpus that is gone or emptied fails even when every file that
  // was read passed.
  EXPECT_GE(files, GetParam().min_files);
}

// The target name becomes the test name suffix and also picks the corpus folder; xml_load needs at
// least 11 files, the others 5.
INSTANTIATE_TEST_SUITE_P(Replay, FuzzCorpus,
                         ::testing::Values(Target{"xml_load", fuzz::exercise_xml_load, 11},
                                           Target{"list_file", fuzz::exercise_list_file, 5},
                                           Target{"settings", fuzz::exercise_settings, 5},
                                           Target{"listing_page", fuzz::exercise_listing_page, 5},
                                           Target{"description", fuzz::exercise_description, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
