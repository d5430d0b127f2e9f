/*
 * Checks the text clean-up applied to item descriptions. clean_description handles entities, line
 * breaks, quotes and webp suffixes; process_hyperlinks handles the three link choices;
 * replace_all_ignore_case replaces text regardless of case. The inputs to the link functions
 * already carry doubled quotes, like clean_description's output.
 */
#include "generate/description_cleanup.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// The cases cover these rules. A comma becomes a full-width comma and quotes are doubled. CRLF and
// LF are dropped while a lone CR stays. &amp;nbsp; becomes a space. A ".jpg_.webp" suffix is cut
// back to ".jpg". A trailing bare "&amp;" stays encoded.
TEST(CleanDescription, EntitiesLineBreaksQuotesAndWebp) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a,\"b\"", "a，\"\"b\"\""},
      {"&lt;p&gt;x&amp;nbsp;y&lt;/p&gt;", "<p>x y</p>"},
      {"&quot;q&quot;", "\"\"\"\"q\"\"\"\""},
      {"l1\r\nl2\nl3\rl4", "l1l2l3\rl4"},
      {"<img src=\"http://a/x.jpg_.webp\">", "<img src=\"\"http://a/x.jpg\"\">"},
      {"&amp;ldquo;&amp;rdquo;&amp;hellip;&amp;mdash;&amp;", "“”…—&amp;"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_description(c.in), c.out) << c.in;
}

TEST(Hyperlinks, RemoveChoiceDropsAnchorsOfAnyCase) {
  std::string records =
      "<A HREF=\"\"http://x\"\">link</A> and <a>bare<b>bold</b> <area shape=x><a href=\"\"y\"\">z</a>";
  EXPECT_EQ(process_hyperlinks(records, HyperlinkHandling::Remove, ""), HyperlinkOutcome::Processed);
  EXPECT_EQ(records, "link and bold</b> z");
}

TEST(Hyperlinks, ReplaceChoiceTakesTheLinkLiterally) {
  std::string records = "<a href=\"\"http://one\"\">1</a><a HREF=\"\"http://two\"\">2</a>";
  // The replacement holds $1, a backslash, "?" and parentheses. All of them must show up unchanged
  // in each href, so the replacement is taken literally. The upper-case HREF also comes out
  // lower-case.
  EXPECT_EQ(process_hyperlinks(records, HyperlinkHandling::Replace, "http://shop/$1\\x?(y)"),
            HyperlinkOutcome::Processed);
  EXPECT_EQ(records,
            "<a href=\"\"http://shop/$1\\x?(y)\"\">1</a><a href=\"\"http://shop/$1\\x?(y)\"\">2</a>");
}

TEST(Hyperlinks, NothingHappensWhenLeftOrWithoutHref) {
  std::string records = "<a href=\"\"x\"\">1</a>";
  EXPECT_EQ(process_hyperlinks(records, HyperlinkHandling::Leave, "y"), HyperlinkOutcome::Untouched);
  std::string upper = "<A HREF=\"\"x\"\">1</A>";  // "href" is looked for with exact case
  // The upper-case HREF is not found, so even Remove reports Untouched and leaves the text
  // unchanged.
  EXPECT_EQ(process_hyperlinks(upper, HyperlinkHandling::Remove, ""), HyperlinkOutcome::Untouched);
  EXPECT_EQ(upper, "<A HREF=\"\"x\"\">1</A>");
}

TEST(ReplaceAll, IgnoringCaseKeepsOtherTextAndTakesReplacementLiterally) {
  std::string text = "src=HTTP://A/b.jpg x http://a/B.JPG y";
  // Both case variants are replaced, and "$0" is inserted as it stands.
  replace_all_ignore_case(text, "http://a/b.jpg", "$0");
  EXPECT_EQ(text, "src=$0 x $0 y");
}

}  // namespace
}  // namespace kestrova
