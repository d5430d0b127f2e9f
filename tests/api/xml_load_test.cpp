// The lenient loader, CDATA handling, the declared encoding and the serialiser.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "api/xml_document.h"
#include "api/xml_loader_helpers.h"
#include "api/xml_node_store.h"
#include "api/xml_store_access.h"
#include "support/files.h"
#include "text/codepage.h"
#include "text/utf8.h"

namespace kestrova {
namespace {

// The declaration the serialiser puts before every tree; tree() strips it so that the tables
// compare bare elements.
constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";

// The loaded tree as the serialiser writes it, without the declaration.
std::string tree(const XmlDocument& doc) {
  std::string text = store_of(doc).serialize();
  // Text without the declaration, such as the empty output for an empty document, is returned
  // whole.
  return text.starts_with(kDecl) ? text.substr(kDecl.size()) : text;
}

// The element limit counts every element however it is written, open ones included; a refused
// load leaves an empty document that says why, and the next load starts afresh.
TEST(XmlLoad, DocumentsPastTheElementLimitAreRefused) {
  // flat(n, e) gives a root holding n-1 copies of e, so n elements in all. With n =
  // kMaxXmlElements it sits exactly at the limit, and one more crosses it.
  const auto flat = [](int elements, const char* element) {
    std::string text = "<r>";
    for (int i = 1; i < elements; ++i) text += element;
    return text + "</r>";
  };
  // nested(d) opens d elements and closes none, so only the count of open elements can trip the
  // limit.
  const auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    return text;
  };
  const struct {
    std::string text;
    bool refused;
  } cases[] = {
      {flat(kMaxXmlElements, "<a/>"), false},
      {flat(kMaxXmlElements + 1, "<a/>"), true},
      {flat(kMaxXmlElements + 1, "<a>x</a>"), true},
      {nested(kMaxXmlElements + 2), true},  // never closed: malformed, but refused before the end
  };
  // One document serves every case, so each load must discard the previous outcome, the refusal
  // flag included.
  XmlDocument doc;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    // load returns nonzero on success.
    EXPECT_EQ(doc.load(c.text) != 0, !c.refused);
    EXPECT_EQ(doc.refused_for_size(), c.refused);
    if (c.refused) {
      EXPECT_EQ(doc.child_count("@1"), 0);
    }
  }
  // After refusals an ordinary load succeeds and clears refused_for_size.
  EXPECT_NE(doc.load("<r><a/></r>"), 0);
  EXPECT_FALSE(doc.refused_for_size());
  EXPECT_EQ(doc.child_count("@1"), 1);
}

// Elements are numbered in the order they end, not begin. a ends first (1), b second (2) and rsp
// last (3), so the root has the highest number and a parent of 0 means none.
TEST(XmlLoad, NumbersInOrderOfEnding) {
  XmlDocument doc;
  ASSERT_EQ(doc.load("<?xml version=\"1.0\" encoding=\"gb2312\"?><rsp><a>x</a><b/></rsp>"), 1);
  const XmlNodeStore& store = store_of(doc);
  EXPECT_EQ(store.root(), 3);
  XmlNode node;
  ASSERT_EQ(store.get_node(3, node), 1);
  EXPECT_EQ(node.name, "rsp");
  EXPECT_EQ(node.children, (std::vector<int>{1, 2}));
  EXPECT_EQ(node.parent, 0);
  ASSERT_EQ(store.get_node(1, node), 1);
  EXPECT_EQ(node.name, "a");
  EXPECT_EQ(node.text, "x");
  EXPECT_EQ(node.parent, 3);
  ASSERT_EQ(store.get_node(2, node), 1);
  EXPECT_EQ(node.name, "b");
  EXPECT_EQ(node.text, "");
  EXPECT_EQ(node.parent, 3);
  // As the expectations show, node_state gives 0 for the root and for number 0, 1 for a child, and
  // -1 for a number past the last one.
  EXPECT_EQ(store.node_state(3), 0);
  EXPECT_EQ(store.node_state(1), 1);
  EXPECT_EQ(store.node_state(0), 0);
  EXPECT_EQ(store.node_state(4), -1);
}

// Each row pins one outcome of the lenient loader. Blank-only text is dropped, while text before a
// first child is kept. A single-quoted value keeps its quotes inside double ones. With several
// top-level elements, the one ending last becomes the root. An element never closed is dropped
// without failing the load.
TEST(XmlLoad, EdgeCaseTable) {
  const struct {
    const char* text;
    bool quote_aware;
    int status;
    const char* tree;  // what the serialiser writes back; "" for an empty document
  } cases[] = {
      {"<a> \r\n\t </a>", true, 1, "<a></a>"},
      {"<a> x </a>", true, 1, "<a> x </a>"},
      {"<a>x<b/>y</a>", true, 1, "<a>x<b></b></a>"},
      {"<a><b>x</b>y</a>", true, 0, ""},
      {"<a>1 > 0</a>", true, 0, ""},
      {"<a>&amp;&lt;</a>", true, 1, "<a>&amp;&lt;</a>"},
      {"<a><![CDATA[<p>x</p>]]></a>", true, 1, "<a><![CDATA[<p>x</p>]]></a>"},
      {"<a>k<![CDATA[v]]>w</a>", true, 1, "<a>v</a>"},
      {"<r><a><![CDATA[1]]></a><b><![CDATA[]]></b><c><![CDATA[ ]]></c></r>", true, 1,
       "<r><a>1</a><b></b><c></c></r>"},
      // A comment holding "<" is cut into pieces read as tags; one without "<" is skipped.
      {"<r><!-- <b/> --><x>1</x></r>", true, 0, ""},
      {"<r><!-- <b/>--><x>1</x></r>", true, 0, ""},
      {"<r><!-- note --><x>1</x></r>", true, 1, "<r><x>1</x></r>"},
      {"<!DOCTYPE r><?pi x?><r/>", true, 1, "<r></r>"},
      // An open quote swallows every later "<" into one piece.
      {"<r><a>say \"hi</a><b>x</b></r>", true, 0, ""},
      {"<r><a>say \"hi</a><b>x</b></r>", false, 1, "<r><a>say \"hi</a><b>x</b></r>"},
      {"<r a=\"x<y\">1</r>", true, 1, "<r a=\"x<y\">1</r>"},
      {"<r a=\"x<y\">1</r>", false, 0, ""},
      {"<a x = \"1\" y=\"2\">t</a>", true, 1, "<a x=\"1\" y=\"2\">t</a>"},
      {"<a x='1'/>", true, 1, "<a x=\"'1'\"></a>"},
      {"<a x>t</a>", true, 0, ""},
      {"<r><a\tx=\"1\"/></r>", true, 1, "<r><a\tx=\"1\"></a\tx=\"1\"></r>"},  // only spaces separate
      {"<a\tx=\"1\">t</a\tx=\"1\">", true, 0, ""},  // the end-tag name loses its tab
      {"<r><br/><br /></r>", true, 1, "<r><br></br><br></br></r>"},
      {"< a x=\"1\" y=\"2\">t</ >", true, 1, ""},  // unnamed: first attribute lost, nothing written
      {"<a><b></b>", true, 1, "<b></b>"},
      {"", true, 1, ""},
      {"<?xml version=\"1.0\"?>", true, 1, ""},
      {" \r\n", true, 1, ""},
      {"<a><![CDATA[x</a>", true, 1, "<a></a>"},  // unterminated section: kept as text, skipped
      {"<a><![CDATA[1]]></a><b><![CDATA[2</b>", true, 1, "<b></b>"},
      {"</a>", true, 0, ""},
      {"</文件>", true, 0, ""},
      {"<a></a/>", true, 0, ""},
      {"<a>", true, 1, ""},
      {"<a", true, 0, ""},
      {"junk<a/>", true, 0, ""},
      {"<a></b>", true, 0, ""},
      {"<a>1</a>\n<b>2</b>", true, 1, "<b>2</b>"},
      {"<r><a>1</a>\n  <b>2</b>\n</r>\n", true, 1, "<r><a>1</a><b>2</b></r>"},
      {"<r>@QWERT,1.</r>", true, 1, "<r>@QWERT,1.</r>"},
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    // Each case loads over a document that already holds a tree, so a failed load must clear what
    // was there.
    ASSERT_TRUE(doc.load("<old/>"));
    EXPECT_EQ(doc.load(c.text, true, c.quote_aware), c.status) << c.text;
    EXPECT_EQ(tree(doc), c.tree) << c.text;
    if (c.status == 0) {
      // A failed load leaves no node slots and no stored CDATA.
      EXPECT_EQ(store_of(doc).node_slot_count(), 0) << c.text;
      EXPECT_TRUE(cdata_of(store_of(doc)).empty());
    }
  }
}

TEST(XmlLoad, UnnamedRootLosesFirstAttribute) {
  XmlDocument doc;
  // With no name after '<', the empty path reaches the root; its attribute list starts at b.
  ASSERT_EQ(doc.load("< a=\"1\" b=\"2\">t</ >"), 1);
  std::vector<std::string> names;
  EXPECT_EQ(doc.get_attribute_names("", names), 1);
  EXPECT_EQ(names, (std::vector<std::string>{"b"}));
  EXPECT_EQ(doc.get_text(""), "t");
}

// CDATA contents go into a table and are replaced in the text by the store's marker: '@' and five
// capital letters, then ',', the 1-based index and '.'. A text holding a valid reference resolves
// to that content alone, dropping what surrounds it ('x…y' gives 'two'), and the closing '.' may
// be missing. Index 0, an index past the table or a reference without an index leaves the text as
// it is.
TEST(XmlLoad, MarkerAndCdataTable) {
  XmlDocument doc;
  ASSERT_EQ(doc.load("<r><a><![CDATA[one]]></a><b><![CDATA[two]]></b></r>"), 1);
  const XmlNodeStore& store = store_of(doc);
  const std::string m = marker_of(store);
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0], '@');
  for (char c : m.substr(1)) EXPECT_TRUE(c >= 'A' && c <= 'Z');
  EXPECT_EQ(cdata_of(store), (std::vector<std::string>{"one", "two"}));
  const struct {
    std::string in, out;
  } cases[] = {
      {m + ",1.", "one"},     {"x" + m + ",2.y", "two"}, {m + ",3.", m + ",3."},
      {m + ",0.", m + ",0."}, {m + ",", m + ","},        {m, m},
      {"plain", "plain"},     {m + ",2", "two"},
  };
  for (const auto& c : cases) EXPECT_EQ(store.resolve_marker(c.in), c.out) << c.in;

  // A marker never occurs in the text it was made for.
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += std::string("@") + c;
  // The text holds '@' with every capital letter, so no one-letter marker is free and make_marker
  // returns empty.
  EXPECT_EQ(XmlNodeStore::make_marker(letters, 1), "");
  const std::string half = letters.substr(0, 26);  // "@A" .. "@M"
  // Only '@N' to '@Z' are free. The pick is random, so the test checks only its size and that its
  // letter lies in the upper half.
  const std::string free_marker = XmlNodeStore::make_marker(half, 1);
  ASSERT_EQ(free_marker.size(), 2u);  // fails only with chance 2^-100
  EXPECT_GE(free_marker[1], 'N');
  EXPECT_NE(XmlNodeStore::make_marker(""), XmlNodeStore::make_marker(""));  // 1 in 26^5 to fail
}

TEST(XmlLoad, NoFreeMarkerStillLoads) {
  XmlNodeStore store;
  std::string text = "<r><a><![CDATA[v]]></a><b>w</b></r>";
  // With no free marker nothing is replaced and 0 is returned. The section's piece then starts
  // with '!' and is skipped, so a ends up with no text while b keeps its own.
  EXPECT_EQ(extract_cdata_with(store, text, ""), 0);
  EXPECT_EQ(text, "<r><a><![CDATA[v]]></a><b>w</b></r>");
  EXPECT_EQ(store.resolve_marker("x"), "x");
  EXPECT_EQ(store.parse(text, true), 1);
  XmlNode node;
  ASSERT_EQ(store.find_node("r/b", node), 1);
  EXPECT_EQ(node.text, "w");
  ASSERT_EQ(store.find_node("r/a", node), 1);
  EXPECT_EQ(node.text, "");

  std::string many = "<a><![CDATA[1]]></a><![CDATA[2]]><![CDATA[3";
  // Sections outside elements are replaced too, while an unterminated one stays as it is; the
  // return counts the replacements.
  EXPECT_EQ(extract_cdata_with(store, many, "@M"), 2);
  EXPECT_EQ(many, "<a>@M,1.</a>@M,2.<![CDATA[3");
}

// The loader steps over CDATA sections in place; it must read every text exactly as the marker
// route does (sections replaced by the marker first, then parsed), markers in names included.
TEST(XmlLoad, SectionsInPlaceReadAsMarkerRoute) {
  // Sections sit inside names, end tags, attribute values and between elements. There are also
  // empty sections, one ending in ']]]]>' and one holding '<![CDATA['.
  const char* texts[] = {
      "<r><a><![CDATA[<b>\"x\"</b>]]></a><c>1</c></r>",
      "<r><a>k<![CDATA[1]]>m<![CDATA[2]]>w</a></r>",
      "<r><a<![CDATA[x]]>/><b<![CDATA[>]]>>t</b<![CDATA[>]]>></r>",
      "<r><a x=\"<![CDATA[\"]]>\">t</a><b y=\"1\"/></r>",
      "<r><a>t</a<![CDATA[y]]>></r>",
      "<r><a>t</a><![CDATA[<c>]]></r>",
      "<r><<![CDATA[x]]>>t</>y</r>",
      "<r><a>\"<![CDATA[\"]]></a><b><![CDATA[ ]]></b></r>",
      "<r><a><![CDATA[]]></a></r><![CDATA[<x>",
      "<r><a><![CDATA[x]]]]></a><b><![CDATA[<![CDATA[y]]></b></r>",
      "<![CDATA[<r>]]><r><a>1</a></r>",
  };
  for (const char* text : texts) {
    for (bool quote_aware : {true, false}) {
      XmlDocument doc;
      const int status = doc.load(text, true, quote_aware);
      XmlNodeStore marker_route;
      std::string extracted = text;
      // A failed load keeps no marker; its outcome does not depend on which free marker is used.
      const std::string marker = status == 1 ? marker_of(store_of(doc)) : "@QZQZQ";
      extract_cdata_with(marker_route, extracted, marker);
      ASSERT_EQ(status, marker_route.parse(extracted, quote_aware)) << text << quote_aware;
      EXPECT_EQ(store_of(doc).serialize(), marker_route.serialize()) << text << quote_aware;
      // Slot counts must agree before the per-number loop, or get_node would be compared on
      // numbers only one side holds.
      ASSERT_EQ(store_of(doc).node_slot_count(), marker_route.node_slot_count()) << text;
      EXPECT_EQ(store_of(doc).root(), marker_route.root()) << text;
      for (int n = 1; n <= store_of(doc).node_slot_count(); ++n) {
        XmlNode got, want;
        ASSERT_EQ(store_of(doc).get_node(n, got), marker_route.get_node(n, want));
        EXPECT_EQ(got.name, want.name) << text << " " << n;
        EXPECT_EQ(got.text, want.text) << text << " " << n;
        EXPECT_EQ(got.children, want.children) << text << " " << n;
        EXPECT_EQ(got.parent, want.parent) << text << " " << n;
        ASSERT_EQ(got.attributes.size(), want.attributes.size()) << text << " " << n;
        for (size_t i = 0; i < got.attributes.size(); ++i) {
          EXPECT_EQ(got.attributes[i].name, want.attributes[i].name) << text;
          EXPECT_EQ(got.attributes[i].value, want.attributes[i].value) << text;
        }
      }
      // Only a successful load keeps a CDATA table to compare.
      if (status == 1) {
        EXPECT_EQ(cdata_of(store_of(doc)), cdata_of(marker_route)) << text;
      }
    }
  }
}

// The loader step by step, from the store's own helpers, on a text whose sections are already
// replaced by the marker.
struct Reference {
  // The reference result: status, root number and every node, stored at its number minus one.
  int status = 1;
  int root = 0;
  std::vector<XmlNode> nodes;  // entry k-1 holds number k
};

// Rebuilds the loader from the store's helpers. The text is split at '<' (outside quotes when
// quote-aware), and blank, '?' and '!' pieces are skipped. End tags are matched against the
// innermost open element, and each element is numbered when it is stored, which is when it ends. A
// failure discards everything built so far.
Reference reference_parse(const XmlNodeStore& with_cdata, const std::string& text, bool quote_aware) {
  Reference out;
  std::vector<std::string> pieces;
  if (quote_aware) {
    XmlNodeStore::split_outside_quotes(text, '<', pieces);
  } else {
    size_t start = 0;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', start)) {
      pieces.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    pieces.push_back(text.substr(start));
  }
  // The stack starts with one empty placeholder, so a size of 1 means nothing is open and
  // top-level elements get no parent.
  std::vector<XmlNode> stack(1);
  auto fail = [&] {
    out = Reference();
    out.status = 0;
    return out;
  };
  auto store = [&](XmlNode& node) {
    node.number = static_cast<int>(out.nodes.size()) + 1;
    // An element is stored after all its children, so their parent fields can only be set now,
    // once its number is known.
    for (int child : node.children) out.nodes[child - 1].parent = node.number;
    // The element joins the children of the element still open around it; at top level there is
    // none.
    if (stack.size() > 1) stack.back().children.push_back(node.number);
    out.nodes.push_back(node);
  };
  for (const std::string& piece : pieces) {
    if (strip_blanks(piece).empty() || piece[0] == '?' || piece[0] == '!') continue;
    // What follows the last '>' of a piece is the element's text; with no '>' at all the text
    // fails.
    const size_t gt = piece.rfind('>');
    if (gt == std::string::npos) return fail();
    // A '/' just before that '>' marks a self-closing tag.
    const bool slash = gt > 0 && piece[gt - 1] == '/';
    const int length = static_cast<int>(piece.size());
    if (piece[0] == '/') {
      // An end tag fails when it is also self-closing, when nothing is open, or when its name as
      // end_tag_name reads it differs from the open element's.
      if (slash || stack.size() < 2 || XmlNodeStore::end_tag_name(piece) != stack.back().name) return fail();
      XmlNode node = stack.back();
      stack.pop_back();
      // Text that is only blanks is dropped from the element.
      if (strip_blanks(node.text).empty()) node.text.clear();
      store(node);
    } else {
      XmlNode node;
      // parse_tag reads the name and attributes, and the text after '>' only when the tag is not
      // self-closing; with_cdata is the store holding the extracted sections.
      if (with_cdata.parse_tag(piece, length, static_cast<int>(gt), node, !slash) != 1) return fail();
      if (slash) {
        store(node);
      } else {
        stack.push_back(node);
      }
    }
  }
  // The element stored last is the root, 0 when none was stored; elements still open at the end
  // are never stored.
  out.root = static_cast<int>(out.nodes.size());
  return out;
}

// Generated texts, tidy and broken, loaded against the step-by-step reference.
TEST(XmlLoad, GeneratedTextsMatchStepByStepReference) {
  // Tags mixed with stray quotes, brackets, slashes, equals signs, tabs, CDATA and comment
  // openers, so that random sequences also reach the loader's failure paths.
  const char* tokens[] = {
      "<a>",    "</a>", "<b x=\"1\">", "</b>", "<c/>",    "<c />",    "<d y = \"a b\" z=2/>",
      "t",      " ",    "\n ",         "\"",   ">",       "<",        "/",
      "=",      "\t",   "<![CDATA[",   "]]>",  "<?p?>",   "<!--",     "-->",
      "</ a >", "< >",  "</ >",        "<a",   "k=\"<\"", "<e\tq=1>", "</e\tq=1>"};
  // A fixed seed makes every run generate the same texts.
  std::mt19937 random(20261213);
  int loaded = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    // Each text has from 0 to 23 steps.
    const int count = static_cast<int>(random() % 24);
    // Most rounds nest properly so that deep loads happen; the rest are any token sequence.
    if (round % 2 == 0) {
      std::vector<std::string> open;
      for (int i = 0; i < count; ++i) {
        // Pick 0, or nothing being open, opens an element; 1 closes the innermost; 2 to 5 insert a
        // random token.
        const int pick = static_cast<int>(random() % 6);
        if (pick == 0 || open.empty()) {
          // Now and then a name that the end-tag reading strips (a tab, a ">").
          const char* names[] = {"a", "b", "c", "a", "b", "c", "a", "b", "f\t", "g>"};
          const std::string name = names[random() % std::size(names)];
          text += "<" + name + (random() % 3 == 0 ? " k=\"v w\"" : "") + ">";
          open.push_back(name);
        } else if (pick == 1) {
          text += "</" + open.back() + ">" + (random() % 2 ? "\n  " : "");
          open.pop_back();
        } else {
          text += tokens[random() % std::size(tokens)];
        }
      }
      // Whatever is still open is closed, so the even rounds end balanced apart from the tokens
      // mixed in.
      while (!open.empty()) {
        text += "</" + open.back() + ">";
        open.pop_back();
      }
    } else {
      for (int i = 0; i < count; ++i) text += tokens[random() % std::size(tokens)];
    }
    for (bool quote_aware : {true, false}) {
      XmlDocument doc;
      const int status = doc.load(text, true, quote_aware);
      XmlNodeStore with_cdata;
      std::string extracted = text;
      // The reference runs on the text with its sections replaced by the same marker the load
      // used.
      extract_cdata_with(with_cdata, extracted, status == 1 ? marker_of(store_of(doc)) : "@QZQZQ");
      const Reference want = reference_parse(with_cdata, extracted, quote_aware);
      ASSERT_EQ(status, want.status) << text << " " << quote_aware;
      ASSERT_EQ(store_of(doc).node_slot_count(), static_cast<int>(want.nodes.size())) << text;
      ASSERT_EQ(store_of(doc).root(), want.root) << text;
      loaded += status;
      for (const XmlNode& w : want.nodes) {
        XmlNode got;
        ASSERT_EQ(store_of(doc).get_node(w.number, got), 1);
        ASSERT_EQ(got.name, w.name) << text << " " << w.number;
        ASSERT_EQ(got.text, w.text) << text << " " << w.number;
        ASSERT_EQ(got.children, w.children) << text << " " << w.number;
        ASSERT_EQ(got.parent, w.parent) << text << " " << w.number;
        ASSERT_EQ(got.attributes.size(), w.attributes.size()) << text << " " << w.number;
        for (size_t i = 0; i < w.attributes.size(); ++i) {
          ASSERT_EQ(got.attributes[i].name, w.attributes[i].name) << text;
          ASSERT_EQ(got.attributes[i].value, w.attributes[i].value) << text;
        }
      }
    }
  }
  EXPECT_GT(loaded, 2000);  // the tidy half mostly loads
}

// A declaration decides the reading in either letter case. Without one the second flag decides:
// false reads GBK and true reads UTF-8. A cut UTF-8 sequence becomes '?', a byte-order mark is
// skipped, and reading stops at a NUL.
TEST(XmlLoad, DeclaredEncoding) {
  const std::string gbk_name = utf8_to_gbk("文件");
  // Each of the two characters takes two bytes in GBK.
  ASSERT_EQ(gbk_name.size(), 4u);
  const struct {
    std::string bytes;
    bool convert_any;
    const char* text;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>文件</a>", false, "文件"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>文件</a>", true, "文件"},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><a>" + gbk_name + "</a>", true, "文件"},
      {"<?xml version=\"1.0\" encoding=\"gb2312\"?><a>" + gbk_name + "</a>", false, "文件"},
      {"<a>" + gbk_name + "</a>", false, "文件"},          // no declaration, not converted: GBK
      {"<a>文件</a>", true, "文件"},                       // no declaration, converted: UTF-8
      {"<a>\xE6\x96</a>", true, "?"},                      // cut-off UTF-8 sequence
      {"\xEF\xBB\xBF<a>1</a>", true, "1"},                 // byte-order mark
      {std::string("<a>1</a>\0<b>2</b>", 17), true, "1"},  // text ends at NUL
  };
  for (const auto& c : cases) {
    XmlDocument doc;
    EXPECT_EQ(doc.load(c.bytes, c.convert_any, true), 1) << c.bytes;
    EXPECT_EQ(doc.get_text("a"), c.text) << c.bytes;
  }
  std::string bytes = "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>";
  // As the expectations show, a UTF-8 declaration returns 1. A gb2312 one returns 0 and converts
  // the GBK bytes to UTF-8 in place, keeping the declaration's text.
  EXPECT_EQ(XmlNodeStore::apply_declared_encoding(bytes, false), 1);
  bytes = "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>" + gbk_name + "</a>";
  EXPECT_EQ(XmlNodeStore::apply_declared_encoding(bytes, true), 0);
  EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>文件</a>");
}

// The UTF-8 check the loader relies on (with its fast ASCII and CJK strides) must agree with a
// plain character-by-character walk everywhere.
bool walked_valid(std::string_view s) {
  // utf8_sequence_length gives the length of the sequence starting at i, or 0 if it is invalid;
  // stepping by it is the slow reference.
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8_sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

TEST(XmlLoad, FastUtf8CheckAgreesWithAPlainWalk) {
  std::string s(3, '\0');
  // Every pair of bytes is checked. After a lead byte of 0xC0 or above a third byte follows: every
  // value after a lead of 0xE0 and up, every third value after a smaller lead.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(is_valid_utf8(s), walked_valid(s)) << a << " " << b;
      if (a < 0xC0) continue;
      for (int c = 0; c < 256; c += (a >= 0xE0 ? 1 : 3)) {
        s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        ASSERT_EQ(is_valid_utf8(s), walked_valid(s)) << a << " " << b << " " << c;
        // A fourth byte is tried when the lead starts a three-byte sequence or when both following
        // bytes are continuation bytes. The fourth byte is an ASCII letter, a continuation byte or
        // a lead byte.
        if ((a >= 0xE0 && a < 0xF0) || ((b & 0xC0) == 0x80 && (c & 0xC0) == 0x80)) {
          for (int d : {0x61, 0xBF, 0xE4}) {
            s.push_back(static_cast<char>(d));
            ASSERT_EQ(is_valid_utf8(s), walked_valid(s)) << a << " " << b << " " << c << " " << d;
            s.pop_back();
          }
        }
      }
    }
  }
  // Long mixed texts: ASCII runs of every length around characters, one flaw anywhere.
  const std::string base = "<p>纯棉 T恤</p>\xF0\x9F\x98\x80 ascii ascii ascii ascii 面料";
  // Inserting cut % 19 ASCII letters at each cut point moves the multibyte characters to many
  // offsets within runs of ASCII.
  for (size_t cut = 0; cut <= base.size(); ++cut) {
    const std::string t = base.substr(0, cut) + std::string(cut % 19, 'a') + base.substr(cut);
    EXPECT_EQ(is_valid_utf8(t), walked_valid(t)) << cut;
    std::string flawed = t;
    // 0xFF never occurs in UTF-8, so a text holding it anywhere must be rejected.
    flawed[cut % flawed.size()] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(flawed)) << cut;
  }
}

TEST(XmlSerialize, GbkBytesRoundTrip) {
  XmlDocument doc;
  ASSERT_EQ(doc.create_root("商品"), 1);
  doc.add_child("商品", "title", "纯棉 T恤 & more");
  doc.add_child("商品", "details", "<p>描述</p>");
  doc.add_attribute("商品/title", "lang", "zh");
  // to_bytes writes the declaration and then GBK bytes. Text holding '<' goes out as a CDATA
  // section, while '&' is written as it is.
  const std::string bytes = doc.to_bytes();
  EXPECT_EQ(gbk_to_utf8(bytes), std::string(kDecl) +
                                    "<商品><title lang=\"zh\">纯棉 T恤 & "
                                    "more</title><details><![CDATA[<p>描述</p>]]></details></商品>");
  EXPECT_NE(bytes.find(utf8_to_gbk("纯棉")), std::string::npos);

  XmlDocument again;
  // Loading the bytes back gives the same text, and serialising again gives identical bytes.
  ASSERT_EQ(again.load(bytes), 1);
  EXPECT_EQ(again.get_text("商品/details"), "<p>描述</p>");
  EXPECT_EQ(again.to_bytes(), bytes);

  const test::TempFolder folder("api-save");
  const std::filesystem::path dir = folder.path();
  const std::string file = (dir / "doc.xml").string();
  {
    // The file first holds longer content, so an exact match afterwards shows save replaced it
    // rather than leaving a tail.
    std::ofstream old(file);
    old << "previous content that is longer than nothing at all";
  }
  EXPECT_EQ(doc.save(file), 1);
  {
    std::ifstream in(file, std::ios::binary);  // closed before the folder goes: Windows refuses otherwise
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  }
  // Saving into a folder that does not exist returns 0.
  EXPECT_EQ(doc.save((dir / "missing" / "doc.xml").string()), 0);

  XmlDocument unnamed;
  // A single node with no name serialises to nothing, not even the declaration.
  store_of(unnamed).add_node();
  EXPECT_EQ(unnamed.to_bytes(), "");
}

TEST(XmlLoad, LoaderPieces) {
  std::vector<std::string> pieces;
  // A quoted '<' does not split, and a trailing '<' leaves an empty last piece.
  XmlNodeStore::split_outside_quotes("a<b\"<\"c<", '<', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b\"<\"c", ""}));
  // Splitting replaces the vector's contents, and an empty text gives one empty piece.
  XmlNodeStore::split_outside_quotes("", '<', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{""}));
  // A quote left open keeps the rest of the text in one piece.
  XmlNodeStore::split_outside_quotes("x\"<y", '<', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"x\"<y"}));

  // end_tag_name drops the '/', the '>' and blanks, but characters after '>' are joined onto the
  // name.
  EXPECT_EQ(XmlNodeStore::end_tag_name("/ a\t>\r\n"), "a");
  EXPECT_EQ(XmlNodeStore::end_tag_name("/b>y"), "by");

  XmlNodeStore store;
  XmlNode node;
  const std::string piece = "item k = \"v 1\" j=2>text";
  // gt is the position of the '>' ending the tag; the last argument asks for the text after it.
  const int gt = static_cast<int>(piece.find('>'));
  ASSERT_EQ(store.parse_tag(piece, static_cast<int>(piece.size()), gt, node, true), 1);
  EXPECT_EQ(node.name, "item");
  ASSERT_EQ(node.attributes.size(), 2u);
  EXPECT_EQ(node.attributes[0].value, "v 1");
  EXPECT_EQ(node.attributes[1].value, "2");
  EXPECT_EQ(node.text, "text");
  // With that flag false the node's text stays empty.
  ASSERT_EQ(store.parse_tag(piece, static_cast<int>(piece.size()), gt, node, false), 1);
  EXPECT_EQ(node.text, "");
  // An attribute without '=' makes parse_tag fail.
  EXPECT_EQ(store.parse_tag("a b>", 4, 3, node, true), 0);
}

}  // namespace
}  // namespace kestrova
