/*
 * Checks two pieces of save and address-box logic by their results alone. choose_save_path turns a
 * chosen path into a full file name, folder and base name, and reports a refused name through the
 * recording shell. The address_prompt helpers decide what text the address box shows as the mode,
 * focus and key presses change.
 */
#include "itemlist/save_path.h"

#include <gtest/gtest.h>

#include "itemlist/address_prompt.h"
#include "support/recording_shell.h"

namespace kestrova {
namespace {

// For "/home/u/out/a.b.csv" the file part already holds a ".", so nothing is appended. The base
// name runs from after the last "/" up to the first ".", giving "a", and the folder keeps its
// trailing "/".
TEST(SavePath, ChoosingDerivesFolderAndBaseName) {
  struct Case {
    const char* chosen;
    SavePath want;
    bool refused;
  } cases[] = {
      {"/home/u/out/aliT1234.csv", {"/home/u/out/aliT1234.csv", "/home/u/out/", "aliT1234"}, false},
      {"/home/u/out/货品", {"/home/u/out/货品.csv", "/home/u/out/", "货品"}, false},  // ".csv" appended
      {"/home/u/out/a.b.csv", {"/home/u/out/a.b.csv", "/home/u/out/", "a"}, false},   // up to the first "."
      {"out.csv", {"out.csv", "", "out"}, false},
      // The only "." stands in a folder name: nothing appended, no base name, the box is emptied.
      {"/home/u/my.dir/out", {"", "/home/u/my.dir/", ""}, true},
      {"/home/u/out/.csv", {"", "/home/u/out/", ""}, true},
  };
  for (const Case& c : cases) {
    // A fresh shell for each case keeps the message count to this one choice.
    test::RecordingShell shell;
    EXPECT_EQ(choose_save_path(c.chosen, shell), c.want) << c.chosen;
    // A refused name shows exactly one message with a fixed text and title; an accepted one shows
    // none.
    if (c.refused) {
      ASSERT_EQ(shell.messages().size(), 1u) << c.chosen;
      EXPECT_EQ(shell.messages()[0].text, "请检查文件名是否正确！");
      EXPECT_EQ(shell.messages()[0].title, "提示");
    } else {
      EXPECT_TRUE(shell.messages().empty()) << c.chosen;
    }
  }
}

TEST(AddressPrompt, ComesAndGoesWithTheMode) {
  EXPECT_EQ(address_prompt(AddressMode::SingleItem), "请输入宝贝地址");
  EXPECT_EQ(address_prompt(AddressMode::ShopList), "请输入列表地址");
  EXPECT_EQ(address_prompt(AddressMode::WholeShop), "请输入店铺地址");
  EXPECT_EQ(address_prompt(AddressMode::None), "");

  // A press clears the prompt of any mode, not only the current one, while typed text stays.
  EXPECT_EQ(box_text_after_press("请输入列表地址"), "");  // any mode's prompt is cleared
  EXPECT_EQ(box_text_after_press("http://a/"), "http://a/");
  EXPECT_EQ(box_text_after_focus_loss("", AddressMode::SingleItem), "请输入宝贝地址");
  EXPECT_EQ(box_text_after_focus_loss("", AddressMode::None), "");
  EXPECT_EQ(box_text_after_focus_loss("typed", AddressMode::WholeShop), "typed");
  // Typed text survives a mode change only when the mode stays the same; otherwise the new mode's
  // prompt replaces it.
  EXPECT_EQ(box_text_after_mode_change("typed", AddressMode::SingleItem, AddressMode::SingleItem), "typed");
  EXPECT_EQ(box_text_after_mode_change("typed", AddressMode::SingleItem, AddressMode::ShopList),
            "请输入列表地址");
  EXPECT_EQ(box_text_after_mode_change("", AddressMode::None, AddressMode::WholeShop), "请输入店铺地址");
}

}  // namespace
}  // namespace kestrova
