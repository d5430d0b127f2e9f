#include "text/html_text.h"

#include <gtest/gtest.h>

#include <string>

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
      {"<ul><li>甲</li><li>乙</li></ul>", "· 甲\r\n\r\n· 乙"},
      {"<b>bold</b> and <a href=\"x\">link</a>", "bold and link"},
      {"a\r\n\tb   c", "a b c"},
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

}  // namespace
}  // namespace kestrova
