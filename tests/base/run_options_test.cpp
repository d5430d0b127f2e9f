/*
 * Checks the numbers under which three option enums are stored, and the parsing of those numbers
 * back from settings text.
 */
#include "base/run_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrova {
namespace {

// Every value to its stored number and, for the chosen ones, back from that number's text.
TEST(RunOptions, NumbersRoundTrip) {
  const struct {
    OutputKind kind;
    int number;
  } kinds[] = {{OutputKind::BusinessAssistant, 4}, {OutputKind::TaobaoAssistant, 5}};
  for (const auto& c : kinds) {
    EXPECT_EQ(option_number(c.kind), c.number);
    EXPECT_EQ(output_kind_from_text(std::to_string(c.number)), c.kind);
  }

  const struct {
    FailedImageHandling handling;
    int number;
  } failures[] = {{FailedImageHandling::Unset, 0},
                  {FailedImageHandling::Keep, 1},
                  {FailedImageHandling::Delete, 2},
                  {FailedImageHandling::RetryThenDelete, 3}};
  for (const auto& c : failures) {
    EXPECT_EQ(option_number(c.handling), c.number);
    // Unset is stored as 0 but never parsed back; the next test shows that "0" gives nullopt.
    if (c.handling != FailedImageHandling::Unset) {
      EXPECT_EQ(failed_image_handling_from_text(std::to_string(c.number)), c.handling);
    }
  }

  const struct {
    HyperlinkHandling handling;
    int number;
  } links[] = {{HyperlinkHandling::Unset, 0},
               {HyperlinkHandling::Leave, 1},
               {HyperlinkHandling::Remove, 2},
               {HyperlinkHandling::Replace, 3}};
  for (const auto& c : links) {
    EXPECT_EQ(option_number(c.handling), c.number);
    if (c.handling != HyperlinkHandling::Unset) {
      EXPECT_EQ(hyperlink_handling_from_text(std::to_string(c.number)), c.handling);
    }
  }
}

// A stored value the program does not know names nothing: the caller keeps its default.
TEST(RunOptions, UnknownTextNamesNothing) {
  // Parsing is exact: surrounding blanks, signs, words, non-ASCII bytes and numbers outside the
  // known set all give nullopt.
  for (const char* text : {"", "0", "6", "45", " 4", "4 ", "-4", "+5", "four", "\xA3\xB4"})
    EXPECT_EQ(output_kind_from_text(text), std::nullopt) << text;
  for (const char* text : {"", "0", "4", "13", " 1", "3 ", "-1", "x", "\xA3\xB1"}) {
    EXPECT_EQ(failed_image_handling_from_text(text), std::nullopt) << text;
    EXPECT_EQ(hyperlink_handling_from_text(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kestrova
