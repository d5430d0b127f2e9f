#include "text/regex_matcher.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

const char* kImageTagPattern = R"re(<IMG .*?"http://(.*?)".*?>)re";

TEST(RegexMatcher, ImageTagsOfADescription) {
  RegexMatcher m;
  EXPECT_EQ(m.match_count(), 0);
  EXPECT_EQ(m.pattern(), "");
  ASSERT_EQ(m.compile(kImageTagPattern), 1);
  EXPECT_EQ(m.pattern(), kImageTagPattern);
  const std::string description =
      "<p>说明</p><IMG src=\"http://img.example/a.jpg\" border=0>\r\n"
      "<p>二</p><img align=\"middle\" src=\"http://img.example/b/c.png\">";
  EXPECT_EQ(m.execute(description), 2);
  EXPECT_EQ(m.match_count(), 2);
  EXPECT_EQ(m.submatch_count(), 1);
  // Both indexes are 1-based, so (2, 1) is the first group of the second match.
  EXPECT_EQ(m.submatch_text(1, 1), "img.example/a.jpg");
  EXPECT_EQ(m.submatch_text(2, 1), "img.example/b/c.png");
  EXPECT_EQ(m.match_text(1), "<IMG src=\"http://img.example/a.jpg\" border=0>");
  // outside the matches or groups
  for (auto [i, j] : {std::pair{0, 1}, {3, 1}, {1, 0}, {1, 2}, {-1, -1}})
    EXPECT_EQ(m.submatch_text(i, j), "");
  EXPECT_EQ(m.match_text(0), "");
  EXPECT_EQ(m.match_text(3), "");

  // A second execute replaces the first collection; compile resets the count.
  EXPECT_EQ(m.execute("<img x=\"http://one\">"), 1);
  EXPECT_EQ(m.submatch_text(1, 1), "one");
  EXPECT_EQ(m.submatch_text(2, 1), "");
  EXPECT_EQ(m.execute("no images here"), 0);
  EXPECT_EQ(m.submatch_count(), 0);
  EXPECT_EQ(m.match_text(1), "");
  m.execute("<img x=\"http://one\">");
  m.compile("x");
  EXPECT_EQ(m.match_count(), 0);
  EXPECT_EQ(m.match_text(1), "");
}

TEST(RegexMatcher, DotStopsAtLineFeedOnly) {
  RegexMatcher m;
  m.compile("<IMG .*?>");
  EXPECT_EQ(m.execute("<img a\r\nb>"), 0);  // a tag broken by a line feed is not one match
  EXPECT_EQ(m.execute("<img a\rb>"), 1);    // a lone carriage return is an ordinary character
  m.compile("a[.]b|c\\.d");
  // Inside brackets, or after a backslash, the dot is literal, so "axb" and "cxd" are not matched.
  EXPECT_EQ(m.execute("a.b axb c.d cxd"), 2);
}

TEST(RegexMatcher, UnicodeRangesOnUtf8) {
  RegexMatcher m;
  m.compile("[\\u4e00-\\u9fa5]+");
  ASSERT_EQ(m.execute("abc中文字def汉"), 2);
  EXPECT_EQ(m.match_text(1), "中文字");
  EXPECT_EQ(m.match_text(2), "汉");
  m.compile("\\u6587(.)");  // 文 followed by one character, not one byte
  ASSERT_EQ(m.execute("文件"), 1);
  EXPECT_EQ(m.submatch_text(1, 1), "件");
  m.compile("\\\\u4e00");  // an escaped backslash, then a plain "u4e00"
  EXPECT_EQ(m.execute("x\\u4e00"), 1);
  m.compile("\\ux");  // "\u" without digits is a plain "u"
  EXPECT_EQ(m.execute("ux"), 1);
}

TEST(RegexMatcher, FlagsAndReplace) {
  RegexMatcher m;
  // Traced through these cases: with the first flag off and the second on, ^ matches after each
  // line feed but only the lower-case b counts, giving 1. With the first flag on and the second
  // off, ^ holds only at the text start, giving 0.
  m.compile("^b", false, true, true);
  EXPECT_EQ(m.execute("a\nb\nB"), 1);
  m.compile("^b", true, false, true);
  EXPECT_EQ(m.execute("a\nb\nB"), 0);
  // With the last flag off, execute stops at the first match and replace changes only that one,
  // leaving the final B.
  m.compile("b", true, true, false);
  EXPECT_EQ(m.execute("abcB"), 1);
  EXPECT_EQ(m.replace("abcB", "[$&]"), "a[b]cB");

  m.compile("(\\w+)@(\\w+)");
  EXPECT_EQ(m.replace("x joe@home, ann@work", "$2:$1"), "x home:joe, work:ann");
  // $$ gives a literal $, and $3 names a group the pattern lacks, so it stays as written. $12
  // reads as group 1 followed by '2', and a backslash is no escape in the replacement.
  EXPECT_EQ(m.replace("joe@home", "$$1 $3 $12 \\n"), "$1 $3 joe2 \\n");
  // $` and $' insert the text before and after the match.
  EXPECT_EQ(m.replace("a joe@home b", "<$`|$'>"), "a <a | b> b");
  EXPECT_EQ(m.replace("nothing", "x"), "nothing");
}

TEST(RegexMatcher, RejectedPatternsGiveNothingAndHardPatternsStillMatch) {
  RegexMatcher m;
  // Before any compile, execute finds nothing and replace returns an empty string rather than its
  // input.
  EXPECT_EQ(m.execute("abc"), 0);  // never compiled
  EXPECT_EQ(m.replace("abc", "x"), "");
  EXPECT_EQ(m.compile("(unclosed"), 1);
  EXPECT_EQ(m.pattern(), "(unclosed");
  EXPECT_EQ(m.execute("(unclosed"), 0);
  EXPECT_EQ(m.replace("abc", "x"), "");
  EXPECT_EQ(m.submatch_count(), 0);

  // A pattern that sends a backtracking engine into exponential time still gives its true answer.
  m.compile("(x+x+)+y");
  const std::string xs(3000, 'x');
  EXPECT_EQ(m.execute(xs), 0);
  EXPECT_EQ(m.execute(xs + "y"), 1);
  EXPECT_EQ(m.match_text(1).size(), xs.size() + 1);
  EXPECT_EQ(m.replace(xs + "y!", "z"), "z!");
  PerlRegex p("(x+x+)+y");
  EXPECT_TRUE(p.find_all(xs).empty());
  EXPECT_EQ(p.find_all(xs + "y").size(), 1u);
  EXPECT_EQ(p.replace_all(xs, "z", true), xs);
}

TEST(RegexMatcher, CopiesShareTheCollectionUntilOneExecutes) {
  RegexMatcher a;
  a.compile("(\\d)");
  a.execute("1 2");
  // The copy starts with a's two matches. b's later execute gives b a collection of its own and
  // leaves a's matches untouched.
  RegexMatcher b = a;
  EXPECT_EQ(b.match_count(), 2);
  EXPECT_EQ(b.submatch_text(2, 1), "2");
  b.execute("7");
  EXPECT_EQ(a.submatch_text(1, 1), "1");
  EXPECT_EQ(b.submatch_text(1, 1), "7");
}

TEST(RegexMatcher, MalformedUtf8SubjectIsRepairedNotThrown) {
  RegexMatcher m;
  m.compile("a(.)c");
  ASSERT_EQ(m.execute("a\xFF"
                      "c"),
            1);
  // The invalid byte comes back as '?', and '.' matches it as one character.
  EXPECT_EQ(m.submatch_text(1, 1), "?");
  PerlRegex p("b");
  EXPECT_EQ(p.replace_all("\xC3"
                          "b",
                          "x", true),
            "?x");
}

TEST(PerlRegex, CrawlerStyleMatching) {
  // In PerlRegex's groups vector the captures are numbered from 0, so groups[1] is the second
  // capture, the offer number, and groups[2] is the link text.
  PerlRegex items(R"re(<a href="(http://[^"]*?/offer/(\d+)\.html)"[^>]*>(.*?)</A>)re");
  ASSERT_TRUE(items.ok());
  const std::string page =
      "<A HREF=\"http://detail.example/offer/11.html\" class=x>女装\r\n连衣裙</a>"
      "<a href=\"http://detail.example/offer/22.html\">T恤</a>";
  const auto found = items.find_all(page);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].groups.size(), 3u);
  EXPECT_EQ(found[0].groups[1], "11");
  EXPECT_EQ(found[0].groups[2], "女装\r\n连衣裙");  // "." crosses line breaks here
  EXPECT_EQ(found[1].text, "<a href=\"http://detail.example/offer/22.html\">T恤</a>");

  PerlRegex optional_group("a(x)?b");
  const auto m = optional_group.find_all("ab axb");
  ASSERT_EQ(m.size(), 2u);
  // A group that took no part in the match gives an empty string.
  EXPECT_EQ(m[0].groups[0], "");
  EXPECT_EQ(m[1].groups[0], "x");

  PerlRegex bad("([");
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(bad.find_all("([").empty());
  // A pattern that fails to compile reports !ok, finds nothing, and replace_all returns its input
  // unchanged.
  EXPECT_EQ(bad.replace_all("([", "x", true), "([");
}

TEST(PerlRegex, ReplaceAllLiteralOrExpanded) {
  PerlRegex anchors(R"re(<a(.+?)>|</a>)re");
  EXPECT_EQ(anchors.replace_all("x<A href=\"\"u\"\">y</A>z", "", true), "xyz");
  PerlRegex href(R"re(href=""([\s\S]*?)"")re");
  // With the last argument true the replacement is literal, so $1 and the backslash land in the
  // output as written. With false, $1 expands to the captured value. HREF still matches href
  // because PerlRegex ignores case.
  EXPECT_EQ(href.replace_all("<a HREF=\"\"old\"\">", "href=\"\"$1\\new\"\"", true),
            "<a href=\"\"$1\\new\"\">");
  EXPECT_EQ(href.replace_all("<a href=\"\"old\"\">", "[$1]", false), "<a [old]>");
  PerlRegex empty_matches("x*");
  // x* matches empty once before each character and once at the end, so two characters get three
  // dashes.
  EXPECT_EQ(empty_matches.replace_all("ab", "-", true), "-a-b-");
}

}  // namespace
}  // namespace kestrova
