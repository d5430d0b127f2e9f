// The regex wrapper against a backtracking engine (Boost.Regex, used only here) on the patterns the
// program uses: generated descriptions and pages that mix the pieces real markup brings (tags in
// both cases, quotes of both kinds, http and https, line breaks, Chinese), and long hostile texts
// on which a backtracking search takes quadratic time but must still find every match.
#include <gtest/gtest.h>

#include <boost/regex/icu.hpp>
#include <random>
#include <string>
#include <vector>

#include "itemlist/listing_layouts.h"
#include "text/regex_matcher.h"

namespace kestrova {
namespace {

// The program's patterns: the two description passes (VBScript dialect) and the hyperlink pass and
// listing layouts (Perl dialect, "." crossing line breaks).
const char* const kImageTag = R"re(<IMG .*?"http://(.*?)".*?>)re";
// The doubled quotes are matched literally: the texts carry two quote characters in a row around
// the value.
const char* const kBackground = R"re(background=""http://(.*?)"")re";
// Matches either an opening <a ...> tag, with its attributes in a lazy group that stops at the
// first '>', or a closing </a>.
const char* const kAnchor = R"re(<a(.+?)>|</a>)re";
// [\s\S] is any character, line breaks included, so the value may span lines whatever '.' does.
const char* const kHref = R"re(href=""([\s\S]*?)"")re";

using Found = std::vector<RegexMatch>;

// Boost's reading: the description passes' "." refuses a line feed only.
Found reference(const std::string& pattern, const std::string& text, bool vbscript) {
  // For the VBScript dialect every unescaped '.' becomes [^\n], so "<IMG .*?>" reads under Boost
  // as the wrapper reads it. A backslash and the character after it are copied as a pair, so "\."
  // stays a literal dot and is not rewritten.
  std::string p = pattern;
  if (vbscript) {
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i] == '\\' && i + 1 < p.size()) {
        out += p.substr(i, 2);
        ++i;
      } else if (p[i] == '.') {
        out += "[^\\n]";
      } else {
        out += p[i];
      }
    }
    p = out;
  }
  // Both dialects run case-insensitively. u32regex reads pattern and text as UTF-8 code points, so
  // '.' and ranges take whole characters as the wrapper does, and Boost's '.' by default crosses
  // line breaks, which is the Perl dialect's reading.
  const boost::u32regex re = boost::make_u32regex(p, boost::regex::perl | boost::regex::icase);
  Found found;
  // The iterator walks successive non-overlapping matches from the start of the text, the order in
  // which both wrappers report them.
  for (boost::u32regex_iterator<std::string::const_iterator> it = boost::make_u32regex_iterator(text, re),
                                                             end;
       it != end; ++it) {
    RegexMatch m;
    m.text = std::string((*it)[0].first, (*it)[0].second);
    for (size_t g = 1; g < it->size(); ++g)
      m.groups.push_back((*it)[g].matched ? std::string((*it)[g].first, (*it)[g].second) : std::string());
    found.push_back(std::move(m));
  }
  return found;
}

// Reads RegexMatcher's results back through its 1-based match and group indexes into the same
// RegexMatch form, so the two engines can be compared field by field.
Found through_matcher(const std::string& pattern, const std::string& text) {
  RegexMatcher m;
  m.compile(pattern);
  Found found;
  const int count = m.execute(text);
  for (int i = 1; i <= count; ++i) {
    RegexMatch r;
    r.text = m.match_text(i);
    for (int j = 1; j <= m.submatch_count(); ++j) r.groups.push_back(m.submatch_text(i, j));
    found.push_back(std::move(r));
  }
  return found;
}

// The crawler's way: each match's groups handed over as views into the text.
std::vector<std::vector<std::string>> groups_through_views(const std::string& pattern,
                                                           const std::string& text) {
  std::vector<std::vector<std::string>> out;
  // Each view is copied into a string at once so that the comparison uses owned text. The count
  // that for_each_match returns must equal the number of callbacks it made.
  const size_t count = PerlRegex(pattern).for_each_match(
      text,
      [&](const std::vector<std::string_view>& groups) { out.emplace_back(groups.begin(), groups.end()); });
  EXPECT_EQ(count, out.size());
  return out;
}

// Drops the match texts, since the view-based results carry only groups.
std::vector<std::vector<std::string>> groups_of(const Found& found) {
  std::vector<std::vector<std::string>> out;
  for (const RegexMatch& m : found) out.push_back(m.groups);
  return out;
}

// ASSERT on the sizes ends this helper before the loop can index past the shorter list. In a void
// helper it returns only from the helper, so the calling test goes on to its HasFailure check.
void expect_same(const Found& got, const Found& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, want[i].text) << what << " match " << i;
    EXPECT_EQ(got[i].groups, want[i].groups) << what << " match " << i;
  }
}

// Markup from pieces real descriptions and listing pages hold.
std::string generated_text(std::mt19937& rng, int pieces) {
  // The pieces include partial tag openings, quotes of both kinds and doubled quotes, https beside
  // http, stray closings and listing markup fragments. Drawn in random order, they leave lazy
  // groups to stop early, run on, or cross line breaks in ways fixed examples would not reach.
  static const std::vector<std::string> kPieces = {"<IMG ",
                                                   "<img ",
                                                   "<Img src=",
                                                   "src=\"",
                                                   "src='",
                                                   "\"http://",
                                                   "\"https://",
                                                   "'http://",
                                                   "http://",
                                                   "img.example/",
                                                   "图片",
                                                   "中文",
                                                   ".jpg",
                                                   "\"",
                                                   "'",
                                                   ">",
                                                   " ",
                                                   "\r\n",
                                                   "\n",
                                                   "<a href=\"\"",
                                                   "<A ",
                                                   "</a>",
                                                   "</A>",
                                                   "\"\"",
                                                   "href=\"\"",
                                                   "background=\"\"http://",
                                                   "x",
                                                   "<p>",
                                                   "说明",
                                                   "\t",
                                                   "<div class=\"image\">\n\t<a href=\"",
                                                   "\" title=\"",
                                                   "\" target=\"_blank\">\n\t\t<",
                                                   "<a class=\"item-name\" href=\"",
                                                   "?id=",
                                                   "<span class=\"c-price\">",
                                                   "</span>",
                                                   "<strong>",
                                                   " 元</strong>",
                                                   "<a title=\"",
                                                   "\"  href=\"",
                                                   "\">&yen;</span>\n        \t<em>",
                                                   "</em>"};
  // The range is inclusive at both ends, hence size - 1.
  std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
  std::string text;
  for (int i = 0; i < pieces; ++i) text += kPieces[pick(rng)];
  return text;
}

TEST(RegexReference, GeneratedMarkupMatchesAsABacktrackingEngineReadsIt) {
  // A fixed seed makes every run draw the same texts, so a failure repeats exactly.
  std::mt19937 rng(20261214);
  for (int round = 0; round < 400; ++round) {
    // Text length cycles through 10 to 99 pieces as round goes from 0 upward.
    const std::string text = generated_text(rng, 10 + round % 90);
    for (const char* pattern : {kImageTag, kBackground}) {
      // VBScript-dialect patterns go through RegexMatcher, and the Perl-dialect ones through
      // PerlRegex below.
      expect_same(through_matcher(pattern, text), reference(pattern, text, true), pattern);
    }
    for (const char* pattern : {kAnchor, kHref}) {
      expect_same(PerlRegex(pattern).find_all(text), reference(pattern, text, false), pattern);
    }
    // Each listing layout's item and price patterns are checked twice: once through find_all, and
    // once through the group views the crawler uses.
    for (const ListingLayout& layout : kListingLayouts) {
      expect_same(PerlRegex(layout.items).find_all(text), reference(layout.items, text, false), layout.name);
      expect_same(PerlRegex(layout.prices).find_all(text), reference(layout.prices, text, false),
                  layout.name);
      EXPECT_EQ(groups_through_views(layout.items, text), groups_of(reference(layout.items, text, false)))
          << layout.name;
      EXPECT_EQ(groups_through_views(layout.prices, text), groups_of(reference(layout.prices, text, false)))
          << layout.name;
    }
    // At the first round with any failure, the text is printed once and the test stops, so one bad
    // text is shown rather than a failure for every round after it.
    if (HasFailure()) {
      ADD_FAILURE() << "text: " << text;
      return;
    }
  }
}

// Five images with "http:// addresses, then tags the pattern cannot end on: each later lazy
// ".*?" runs to the end of the text.
std::string description_with_hostile_tail(int tail_tags) {
  std::string text;
  for (int i = 1; i <= 5; ++i)
    text +=
        "<p>图" + std::to_string(i) + "</p><IMG src=\"http://img.example/" + std::to_string(i) + ".jpg\">";
  for (int i = 0; i < tail_tags; ++i) {
    text += i % 2 ? "<img src=\"https://img.example/t" + std::to_string(i) + ".jpg\">"
                  : "<img src='http://img.example/q" + std::to_string(i) + ".jpg'>";
  }
  return text;
}

TEST(RegexReference, HostileTextsKeepEveryTrueMatch) {
  struct Case {
    std::string what;
    std::string pattern;
    std::string text;
    bool vbscript;
  };
  std::string unclosed_anchors;
  // None of these anchors has a '>' until the appended last one, which also holds the only </a>.
  for (int i = 0; i < 1000; ++i) unclosed_anchors += "<a href=\"\"http://x/" + std::to_string(i) + "\"\" ";
  unclosed_anchors += "<a href=\"\"end\"\">text</a>";
  std::string open_quotes;
  // Each value has only its opening doubled quote. The final value is the only one that closes, so
  // a lazy group opened earlier must reach across the whole rest of the text.
  for (int i = 0; i < 1000; ++i) open_quotes += "background=\"\"http://a" + std::to_string(i) + " ";
  open_quotes += "background=\"\"http://last\"\"";
  std::string partial_items;
  // Each of these links stops after its href, and only the appended last link has a text and a
  // closing </a>.
  for (int i = 0; i < 1000; ++i)
    partial_items += "<a class=\"item-name\" href=\"/offer?id=" + std::to_string(i) + "\">";
  partial_items += "<a class=\"item-name\" href=\"/offer?id=9\" target=\"_blank\">完整</a>";

  const std::vector<Case> cases = {
      {"five images then 200 unusable tags", kImageTag, description_with_hostile_tail(200), true},
      {"five images then 800 unusable tags", kImageTag, description_with_hostile_tail(800), true},
      {"1000 anchors never closed", kAnchor, unclosed_anchors, false},
      {"1000 href values never closed", kHref, unclosed_anchors, false},
      {"1000 background values never closed", kBackground, open_quotes, true},
      {"1000 item links without their ending", kListingLayouts[1].items, partial_items, false},
  };
  for (const Case& c : cases) {
    // Boost's answer is the expectation. The wrapper must return the same list, not a shortened
    // one, even where the search runs long.
    const Found want = reference(c.pattern, c.text, c.vbscript);
    const Found got = c.vbscript ? through_matcher(c.pattern, c.text) : PerlRegex(c.pattern).find_all(c.text);
    expect_same(got, want, c.what);
  }

  // The five images are found whatever follows them.
  const Found images = through_matcher(kImageTag, description_with_hostile_tail(20000));
  ASSERT_GE(images.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(images[i].groups[0], "img.example/" + std::to_string(i + 1) + ".jpg");
}

TEST(RegexReference, TenMegabytePagesEndWithTheirMatches) {
  // One opening repeated for 10 MB, closed once at the very end: a single match spanning it all.
  std::string page;
  while (page.size() < 10'000'000) page += "<IMG src=x ";
  page += "\"http://img.example/only.jpg\">";
  RegexMatcher m;
  m.compile(kImageTag);
  ASSERT_EQ(m.execute(page), 1);
  EXPECT_EQ(m.submatch_text(1, 1), "img.example/only.jpg");

  // 10 MB of listing markup with an item every 100 KB.
  std::string listing;
  int items = 0;
  while (listing.size() < 10'000'000) {
    // items counts the complete links, one per stretch, and is therefore the number of matches
    // expected.
    for (int i = 0; i < 2000; ++i) listing += "<a class=\"item-name\" href=\"/o?id=";
    listing +=
        "<a class=\"item-name\" href=\"/offer?id=" + std::to_string(++items) + "\" target=\"_blank\">品</a>";
  }
  const Found found = PerlRegex(kListingLayouts[1].items).find_all(listing);
  ASSERT_EQ(found.size(), static_cast<size_t>(items));
  // The lazy group runs from the first "id=" of the stretch to the complete link's quote.
  const std::string last_id = "/offer?id=" + std::to_string(items);
  ASSERT_GE(found.back().groups[0].size(), last_id.size());
  // Only the end of the last group is compared, since its start lies back at the first id= of its
  // stretch.
  EXPECT_EQ(found.back().groups[0].substr(found.back().groups[0].size() - last_id.size()), last_id);
  EXPECT_EQ(found.back().groups[1], "品");
}

}  // namespace
}  // namespace kestrova
