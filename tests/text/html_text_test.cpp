#include "text/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

TEST(HtmlText, BlocksBecomeLinesAndTagsGo) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>一</p><p>二</p>", "一\r\n\r\n二"},  // a block's end and the next one's start
      {"a<br>b<BR/>c", "a\r\nb\r\nc"},
      {"<div><p>a</p></div>\n\n<div>\n<p>b</p></div>", "a\r\n\r\nb"},  // at most one empty line
      {"<ul><li>甲</li><li>乙</li></ul>", "·\u00A0甲\r\n·\u00A0乙"},   // one entry a line
      {"<ol><li>甲<li>乙</ol><ul><li>丙</ul><ol><li>丁</ol>",
       "1.\u00A0甲\r\n2.\u00A0乙\r\n\r\n·\u00A0丙\r\n\r\n1.\u00A0丁"},
      {"<b>bold</b> and <a href=\"x\">link</a>", "bold and link"},
      {"a\r\n\tb   c", "a b c"},
      {"宝贝，\n  一键 复制\nto 中文\n\t文", "宝贝，一键 复制 to 中文文"},  // a break inside Chinese joins
      {"&lt;b&gt; &amp;lt; &quot;x&quot; &#39;y&#39;&nbsp;z", "<b> &lt; \"x\" 'y' z"},
      {"AT&T &copy;", "AT&T &copy;"},  // unknown entities stay as written
      {"<head><title>标题</title><style>p{}</style></head>正文", "正文"},
      {"a<SCRIPT type=x>if (a<b) x();</SCRIPT>b", "ab"},
      {"<p>x</p>  \r\n ", "x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
}

// A page cut short anywhere, or hostile, ends the text there: no hang, no read past the end.
TEST(HtmlText, CutShortPagesEndTheText) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"a<p", "a"},   {"a<script>x", "a"}, {"a<script>x</script", "a"}, {"a<style>x</sty", "a"},
      {"a<>b", "ab"}, {"a&", "a&"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.html;
  const std::string deep(100000, '<');
  EXPECT_EQ(html_to_text(deep), "");
}

// The runs drawn apart: where they start and end in the text (bytes), and a link's address as written.
TEST(HtmlText, BoldRunsAndLinksAreMarked) {
  using Kind = TextSpan::Kind;
  const struct {
    const char* html;
    const char* text;
    std::vector<TextSpan> spans;
  } cases[] = {
      {"<b>粗</b>体 <strong>x</strong>", "粗体 x", {{Kind::Bold, 0, 3, ""}, {Kind::Bold, 7, 1, ""}}},
      {"<h3>标题</h3><p>正文</p>", "标题\n\n正文", {{Kind::Bold, 0, 6, ""}}},
      {"见<a HREF=\"http://Shop.example/A?b=1&amp;c=2\">帮助</a>。",
       "见帮助。",
       {{Kind::Link, 3, 6, "http://Shop.example/A?b=1&c=2"}}},
      {"<a href='x' title=\"t\"><b>y</b></a>", "y", {{Kind::Bold, 0, 1, ""}, {Kind::Link, 0, 1, "x"}}},
      {"<a name=href>no link</a> <a href=bare>z</a>", "no link z", {{Kind::Link, 8, 1, "bare"}}},
      {"<li><b>V2.11</b>：新</li>", "·\u00A0V2.11：新", {{Kind::Bold, 4, 5, ""}}},
      // Cut short or unclosed: the run ends with the text; empty runs are left out.
      {"<b>a <a href=\"u\">b", "a b", {{Kind::Bold, 0, 3, ""}, {Kind::Link, 2, 1, "u"}}},
      {"<b></b><a href=\"u\"> </a>x", "x", {}},
  };
  for (const auto& c : cases) {
    const RichText rich = html_to_rich_text(c.html);
    EXPECT_EQ(rich.text, c.text) << c.html;
    ASSERT_EQ(rich.spans.size(), c.spans.size()) << c.html;
    for (size_t n = 0; n < c.spans.size(); ++n) {
      EXPECT_EQ(rich.spans[n].kind, c.spans[n].kind) << c.html << " #" << n;
      EXPECT_EQ(rich.spans[n].start, c.spans[n].start) << c.html << " #" << n;
      EXPECT_EQ(rich.spans[n].length, c.spans[n].length) << c.html << " #" << n;
      EXPECT_EQ(rich.spans[n].address, c.spans[n].address) << c.html << " #" << n;
    }
  }
}

}  // namespace
}  // namespace kestrova
