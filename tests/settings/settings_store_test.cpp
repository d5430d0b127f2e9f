/*
 * Tests the settings page store for the [DL_PIC] and [SAVE] sections of options.ini. load_settings
 * fills a SettingsPage with what the controls show, and a SettingsValues with the parsed choices.
 * save_settings checks the page and writes it, then reports a message and a title and updates the
 * values. live_settings_of combines the page and the values into the LiveSettings used at run
 * time. The fixture writes single keys before a load, so each test stores only the texts it is
 * about.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/ini_file.h"
#include "support/files.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

class SettingsStore : public ::testing::Test {
 protected:
  // The options folder is not made here; put or a save has to create it.
  void SetUp() override { file_ = dir_ / "options" / "options.ini"; }
  // Makes the folder if it is missing, then writes one key, failing the test if the write fails. A
  // later put to the same key overwrites it.
  void put(const std::string& section, const std::string& key, const std::string& value) {
    fs::create_directories(file_.parent_path());
    ASSERT_TRUE(ini_write(file_, section, key, value));
  }
  test::TempFolder folder_{"settings"};
  fs::path dir_ = folder_.path(), file_;
};

TEST(FailureHandlingCaption, EachChoiceHasItsComboBoxText) {
  const struct {
    FailedImageHandling handling;
    const char* caption;
  } cases[] = {{FailedImageHandling::Keep, kFailureKeep},
               {FailedImageHandling::Delete, kFailureDelete},
               {FailedImageHandling::RetryThenDelete, kFailureRetry}};
  // Each handling has a caption and each caption maps back to its handling.
  for (const auto& c : cases) {
    EXPECT_STREQ(failure_handling_caption(c.handling), c.caption);
    EXPECT_EQ(failure_handling_from_caption(c.caption), c.handling);
  }
  // Unset has an empty caption. A near-miss text, a shortened one or one with a trailing space,
  // maps to no handling, so matching is exact.
  EXPECT_STREQ(failure_handling_caption(FailedImageHandling::Unset), "");
  for (const char* text : {"", "保持", "保持不变 ", "3"})
    EXPECT_EQ(failure_handling_from_caption(text), std::nullopt);
}

// The window and the console read one page alike but for a link choice never made.
TEST(LiveSettingsOf, OnlyTheUnsetLinkChoiceDependsOnTheFlag) {
  SettingsPage page;
  page.download_description_images = true;
  page.replacement_link = "http://shop.example/";
  page.image_parallel = 3;
  SettingsValues values;
  values.output_kind = OutputKind::BusinessAssistant;
  values.failed_image_handling = FailedImageHandling::Delete;
  // For both flags: an Unset link choice becomes Unset or Remove depending on the flag, while a
  // choice that was made, such as Leave, passes through unchanged. Every other field is copied
  // from the page or the values.
  for (const auto unset : {UnsetHyperlinks::StayUnset, UnsetHyperlinks::MeanRemove}) {
    page.hyperlink_choice = HyperlinkHandling::Unset;
    const LiveSettings live = live_settings_of(page, values, unset);
    EXPECT_EQ(live.hyperlink_handling,
              unset == UnsetHyperlinks::StayUnset ? HyperlinkHandling::Unset : HyperlinkHandling::Remove);
    EXPECT_TRUE(live.download_description_images);
    EXPECT_EQ(live.replacement_link, "http://shop.example/");
    EXPECT_EQ(live.image_parallel, 3);
    EXPECT_EQ(live.output_kind, OutputKind::BusinessAssistant);
    EXPECT_EQ(live.failed_image_handling, FailedImageHandling::Delete);
    page.hyperlink_choice = HyperlinkHandling::Leave;
    EXPECT_EQ(live_settings_of(page, values, unset).hyperlink_handling, HyperlinkHandling::Leave);
  }
}

// With no file, the retry caption and RetryThenDelete, Remove for links and the Taobao assistant
// output are the defaults.
TEST_F(SettingsStore, FirstStartWithoutFileGivesTheDefaults) {
  SettingsPage page;
  SettingsValues values;
  load_settings(file_, page, values);
  EXPECT_FALSE(page.download_description_images);
  EXPECT_FALSE(page.taobao_only);
  EXPECT_FALSE(page.taobao_only_enabled);
  EXPECT_EQ(page.failure_handling_text, kFailureRetry);
  EXPECT_EQ(values.failed_image_handling, FailedImageHandling::RetryThenDelete);
  EXPECT_EQ(page.hyperlink_choice, HyperlinkHandling::Remove);
  EXPECT_EQ(page.replacement_link, "");
  EXPECT_FALSE(page.business_assistant);
  EXPECT_EQ(values.output_kind, OutputKind::TaobaoAssistant);
}

// The stored texts map as follows: "真" is yes, fall 2 is Delete, qcl 3 is Replace with the stored
// link, and type 4 is the business assistant. Here taobao_only_enabled is true as well, while with
// no file it is false.
TEST_F(SettingsStore, StoredChoicesAreLoaded) {
  put("DL_PIC", "download", "真");
  put("DL_PIC", "taobao_only", "真");
  put("DL_PIC", "fall", "2");
  put("DL_PIC", "qcl", "3");
  put("DL_PIC", "qcllr", "http://shop.example/");
  put("SAVE", "type", "4");
  SettingsPage page;
  SettingsValues values;
  load_settings(file_, page, values);
  EXPECT_TRUE(page.download_description_images);
  EXPECT_TRUE(page.taobao_only);
  EXPECT_TRUE(page.taobao_only_enabled);
  EXPECT_EQ(page.failure_handling_text, kFailureDelete);
  EXPECT_EQ(values.failed_image_handling, FailedImageHandling::Delete);
  EXPECT_EQ(page.hyperlink_choice, HyperlinkHandling::Replace);
  EXPECT_EQ(page.replacement_link, "http://shop.example/");
  EXPECT_TRUE(page.business_assistant);
  EXPECT_EQ(values.output_kind, OutputKind::BusinessAssistant);
}

// fall 9, qcl "x" and type 6 match no known value. The failure caption and the link choice keep
// what the page held before the load, the handling stays Unset, and the output stays the Taobao
// assistant.
TEST_F(SettingsStore, UnknownTextsLeaveControlsAndHandlingAsTheyWere) {
  put("DL_PIC", "fall", "9");
  put("DL_PIC", "qcl", "x");
  put("SAVE", "type", "6");
  SettingsPage page;
  page.failure_handling_text = "as designed";
  page.hyperlink_choice = HyperlinkHandling::Leave;
  SettingsValues values;
  load_settings(file_, page, values);
  EXPECT_EQ(page.failure_handling_text, "as designed");
  EXPECT_EQ(values.failed_image_handling, FailedImageHandling::Unset);
  EXPECT_EQ(page.hyperlink_choice, HyperlinkHandling::Leave);
  EXPECT_EQ(values.output_kind, OutputKind::TaobaoAssistant);
}

TEST_F(SettingsStore, SaveOnFreshInstallCreatesTheFolderAndRoundTrips) {
  SettingsPage page;
  page.download_description_images = true;
  page.failure_handling_text = kFailureKeep;
  page.hyperlink_choice = HyperlinkHandling::Leave;
  page.business_assistant = true;
  SettingsValues values;
  // The options folder does not exist yet; the save makes it. It also copies the page's choices
  // into values: Keep, and BusinessAssistant.
  SaveOutcome out = save_settings(file_, page, values);
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.message, "已经保存！");
  EXPECT_EQ(out.title, "提示");
  EXPECT_EQ(values.failed_image_handling, FailedImageHandling::Keep);
  EXPECT_EQ(values.output_kind, OutputKind::BusinessAssistant);
  // Yes/no settings are stored as "真" and "假".
  EXPECT_EQ(ini_read(file_, "DL_PIC", "download"), "真");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "taobao_only"), "假");

  SettingsPage loaded;
  SettingsValues loaded_values;
  load_settings(file_, loaded, loaded_values);
  EXPECT_TRUE(loaded.download_description_images);
  EXPECT_EQ(loaded.failure_handling_text, kFailureKeep);
  EXPECT_EQ(loaded.hyperlink_choice, HyperlinkHandling::Leave);
  EXPECT_EQ(loaded_values.output_kind, OutputKind::BusinessAssistant);
}

// Only 1 to 16 is read as a number. An empty value, 0, 17, a negative value, trailing text or a
// non-ASCII numeral all read as kDefaultImageParallel.
TEST_F(SettingsStore, ImageParallelIsStoredAsANumberAndBadValuesReadAsTheDefault) {
  const struct {
    const char* stored;
    int read;
  } cases[] = {{"1", 1},
               {"4", 4},
               {"16", 16},
               {"", kDefaultImageParallel},
               {"0", kDefaultImageParallel},
               {"17", kDefaultImageParallel},
               {"-2", kDefaultImageParallel},
               {"3x", kDefaultImageParallel},
               {"四", kDefaultImageParallel}};
  // put overwrites the same key on each pass, so each load sees only that case's text.
  for (const auto& c : cases) {
    put("DL_PIC", "parallel", c.stored);
    SettingsPage page;
    SettingsValues values;
    load_settings(file_, page, values);
    EXPECT_EQ(page.image_parallel, c.read) << c.stored;
  }
  SettingsPage page;
  page.failure_handling_text = kFailureKeep;
  page.hyperlink_choice = HyperlinkHandling::Leave;
  page.image_parallel = 7;
  SettingsValues values;
  ASSERT_TRUE(save_settings(file_, page, values).saved);
  EXPECT_EQ(ini_read(file_, "DL_PIC", "parallel"), "7");
  SettingsPage loaded;
  // values is reused from the save; only the page's parallel count is checked.
  load_settings(file_, loaded, values);
  EXPECT_EQ(loaded.image_parallel, 7);
}

TEST_F(SettingsStore, StoppingMessagesKeepWhatWasWrittenBefore) {
  put("DL_PIC", "qcllr", "old-link");
  put("SAVE", "type", "5");
  SettingsPage page;
  page.download_description_images = true;
  page.taobao_only = true;
  page.failure_handling_text = kFailureDelete;
  page.hyperlink_choice = HyperlinkHandling::Replace;
  page.business_assistant = true;
  SettingsValues values;
  // The save writes its keys in order and stops at the first missing input. Replace with an empty
  // link stops it with a prompt and an empty title. By then taobao_only, fall and qcl are already
  // written from the page, while qcllr and type keep their old texts and output_kind is not
  // updated.
  SaveOutcome out = save_settings(file_, page, values);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.message, "请填写待替换链接！");
  EXPECT_EQ(out.title, "");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "qcl"), "3");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "fall"), "2");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "taobao_only"), "真");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "qcllr"), "old-link");
  EXPECT_EQ(ini_read(file_, "SAVE", "type"), "5");
  EXPECT_EQ(values.output_kind, OutputKind::TaobaoAssistant);

  // Without a failure caption the save stops at the failure handling, and the fall written by the
  // previous save stays "2".
  page.failure_handling_text.clear();
  out = save_settings(file_, page, values);
  EXPECT_EQ(out.message, "请设置图片下载失败处理方式");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "fall"), "2");
}

// A choice other than Replace stores qcl=2 for Remove and leaves the stored link as it was,
// ignoring the typed one.
TEST_F(SettingsStore, OtherChoiceKeepsTheStoredLink) {
  put("DL_PIC", "qcllr", "kept");
  SettingsPage page;
  page.failure_handling_text = kFailureRetry;
  page.hyperlink_choice = HyperlinkHandling::Remove;
  page.replacement_link = "typed but not used";
  SettingsValues values;
  EXPECT_TRUE(save_settings(file_, page, values).saved);
  EXPECT_EQ(ini_read(file_, "DL_PIC", "qcl"), "2");
  EXPECT_EQ(ini_read(file_, "DL_PIC", "qcllr"), "kept");
}

TEST_F(SettingsStore, FailedWriteSaysSo) {
  // A plain file named options stands where the folder must be made, so the write fails.
  std::ofstream(dir_ / "options") << "a file where the folder should be";
  SettingsPage page;
  page.failure_handling_text = kFailureRetry;
  SettingsValues values;
  SaveOutcome out = save_settings(file_, page, values);
  EXPECT_FALSE(out.saved);
  EXPECT_NE(out.message, "已经保存！");
  EXPECT_NE(out.message.find("失败"), std::string::npos);
  // On a failed write the message contains "失败", and values are not updated: the handling stays
  // Unset although the page asks for retry.
  EXPECT_EQ(values.failed_image_handling, FailedImageHandling::Unset);
}

}  // namespace
}  // namespace kestrova
