// Path resolution, editing, removal and reuse of node numbers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "api/xml_document.h"
#include "api/xml_loader_helpers.h"
#include "api/xml_node_store.h"
#include "api/xml_store_access.h"

namespace kestrova {
namespace {

using Strings = std::vector<std::string>;

// Loads text into a fresh document. A load result other than 1 is reported with the text, but the
// document is still returned so the remaining checks run.
XmlDocument loaded(std::string_view text) {
  XmlDocument doc;
  EXPECT_EQ(doc.load(text), 1) << text;
  return doc;
}

// A store edit on the element a path selects; 0 when the path matches nothing.
int set_node(XmlDocument& doc, std::string_view path, const XmlNodeEdit& edit) {
  XmlNodeStore& store = store_of(doc);
  const int n = store.find_number(path);
  // find_number gives -1 when nothing matches, and the table below shows that real numbers start
  // at 1, so n < 1 turns a miss into 0 without touching the store.
  return n < 1 ? 0 : store.set_node(n, edit);
}

// The return of get_child_names is ignored, so a path that matches nothing yields whatever the
// call leaves in the vector, which starts empty.
Strings child_names(const XmlDocument& doc, std::string_view path) {
  Strings names;
  doc.get_child_names(path, names);
  return names;
}

// a=1 c=2 c=3 b=4 a=5 (unnamed)=6 r=7
constexpr std::string_view kTree = "<r><a>1</a><b><c>2</c><c>3</c></b><a>4</a>< >e</ ></r>";

TEST(XmlPaths, ResolveTable) {
  const XmlDocument doc = loaded(kTree);
  // Path grammar as the cases fix it. The first segment must equal the root name exactly ('R' and
  // 'a' miss) or be '@1'. '@k' picks the k-th child, counting from 1. '@#n' jumps straight to node
  // number n whatever came before it, so 'r/a/@#2' gives 2, a child of b. '@#0' means the root,
  // and leading zeros, signs or missing digits fail. For 'r/@4' the children of r are a=1, b=4,
  // a=5 and the unnamed element 6, so the fourth is 6.
  const struct {
    const char* path;
    int number;  // -1: no match
  } cases[] = {
      {"r", 7},     {"r/a", 1},      {"r/b/c", 2},   {"r/b/@2", 3}, {"r/@3", 5},    {"@1", 7},
      {"@1/a", 1},  {"@2/a", -1},    {"@/a", -1},    {"@x", -1},    {"a", -1},      {"R", -1},
      {"", -1},     {"r/@0", -1},    {"r/@4", 6},    {"r/@9", -1},  {"r/@", -1},    {"r/@x", -1},
      {"@#3", 3},   {"r/b/@#5", 5},  {"@#0", 7},     {"@#0/a", 1},  {"r/a/@#2", 2}, {"@#x", -1},
      {"@#99", -1}, {"@#00", -1},    {"@#-1", -1},   {"@#", -1},    {"r/", 6},      {"r/b/c/", -1},
      {"r//", -1},  {"r/b/c/d", -1}, {"r/a/@1", -1},
  };
  // A trailing '/' is an empty last segment and selects the child with an empty name, so 'r/'
  // finds 6 while 'r/b/c/' and 'r//' find nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(store_of(doc).find_number(c.path), c.number) << c.path;
    int count = 99;
    // get_child_count reports 1 only for a match, and on a miss it also overwrites the preset 99
    // with 0.
    EXPECT_EQ(doc.get_child_count(c.path, count), c.number > 0 ? 1 : 0) << c.path;
    if (c.number < 0) {
      EXPECT_EQ(count, 0);
    }
  }
  EXPECT_EQ(doc.get_text("r/b/@2"), "3");
  EXPECT_EQ(doc.get_text("r/"), "e");
  EXPECT_EQ(doc.get_text("a"), "");  // a deeper "a" does not count as the first segment
  // r has four direct children (a, b, a and the unnamed element); the c elements under b are not
  // counted.
  EXPECT_EQ(doc.child_count("r"), 4);
}

TEST(XmlPaths, MsgOfAnyRoot) {
  const XmlDocument doc = loaded("<error_response><code>1</code><msg>bad key</msg></error_response>");
  // '@1' stands for the root whatever its name, so the same path reads msg from any response. '@2'
  // has no root to select, and a missing msg reads as empty.
  EXPECT_EQ(doc.get_text("@1/msg"), "bad key");
  EXPECT_EQ(doc.get_text("@2/msg"), "");
  EXPECT_EQ(loaded("<rsp><Responses/></rsp>").get_text("@1/msg"), "");
}

TEST(XmlPaths, RemovedFirstOfNameLetsTheNextOneIn) {
  XmlDocument doc =
      loaded("<rsp><priceRanges><range>1</range><range>10</range><price>2</price></priceRanges></rsp>");
  EXPECT_EQ(doc.get_text("rsp/priceRanges/range"), "1");
  EXPECT_EQ(doc.remove_node("rsp/priceRanges/range"), 1);
  // With the first range gone, the first match by name is the former second range.
  EXPECT_EQ(doc.get_text("rsp/priceRanges/range"), "10");
  EXPECT_EQ(doc.child_count("rsp/priceRanges"), 2);
  EXPECT_EQ(doc.remove_node("rsp/priceRanges/nothing"), 0);

  // The root is never removed, yet the call reports the match.
  const std::string before = doc.to_bytes();
  EXPECT_EQ(doc.remove_node("rsp"), 1);
  EXPECT_EQ(doc.remove_node("@1"), 1);
  EXPECT_EQ(doc.to_bytes(), before);
}

TEST(XmlPaths, RemovalFreesSubtreeAndAddsReuseInOrder) {
  // p=1 q=2 x=3 y=4 rsp=5
  XmlDocument doc = loaded("<rsp><x k=\"v\"><p>1</p><q>2</q></x><y/></rsp>");
  XmlNodeStore& store = store_of(doc);
  ASSERT_EQ(doc.remove_node("rsp/x"), 1);
  // The removed node's number comes first, then its descendants p and q; the attribute on x takes
  // no number.
  EXPECT_EQ(free_list_of(store), (std::vector<int>{3, 1, 2}));
  // -1 marks a freed slot, and the slot count stays at 5 because freed slots are kept for reuse.
  EXPECT_EQ(store.node_state(3), -1);
  EXPECT_EQ(store.node_slot_count(), 5);
  EXPECT_EQ(doc.get_text("@#1"), "");  // a removed number no longer resolves
  // A freed number is refused with -1 instead of being removed twice.
  EXPECT_EQ(store.remove_node(1), -1);

  // New children take free numbers in free-list order 3, 1, 2, and only once the list is empty
  // does the store grow a sixth slot.
  const std::vector<int> expected_numbers = {3, 1, 2, 6};
  for (size_t i = 0; i < expected_numbers.size(); ++i) {
    const std::string name = "n" + std::to_string(i);
    ASSERT_EQ(doc.add_child("rsp", name, "t"), 1);
    EXPECT_EQ(store.find_number("rsp/" + name), expected_numbers[i]) << name;
  }
  XmlNode node;
  ASSERT_EQ(store.get_node(3, node), 1);  // reused record was emptied first
  EXPECT_EQ(node.name, "n0");
  EXPECT_TRUE(node.attributes.empty());
  EXPECT_TRUE(node.children.empty());
  // 5 is rsp, so the reused record is tied to its new parent.
  EXPECT_EQ(node.parent, 5);
  // New children are appended after the surviving y, in the order added, whatever numbers they
  // reused.
  EXPECT_EQ(child_names(doc, "rsp"), (Strings{"y", "n0", "n1", "n2", "n3"}));
  EXPECT_EQ(store.node_slot_count(), 6);
  EXPECT_TRUE(free_list_of(store).empty());
}

TEST(XmlPaths, SetNodeMoveIsAnExchange) {
  // move_by swaps the node with the sibling that many positions away. When that position lies
  // outside the list nothing moves, yet set_node still reports 1. s1 by 2 swaps with s3. s2 by -2
  // would reach position 0 and s1 by 5 position 6, so both stay put, and the root has no siblings
  // and stays too.
  const struct {
    const char* path;
    int move_by;
    Strings order;
  } cases[] = {
      {"r/s1", 2, {"s3", "s2", "s1", "s4"}},  {"r/s1", 5, {"s1", "s2", "s3", "s4"}},
      {"r/s4", -3, {"s4", "s2", "s3", "s1"}}, {"r/s2", -2, {"s1", "s2", "s3", "s4"}},
      {"r/s3", 1, {"s1", "s2", "s4", "s3"}},  {"r", 1, {"s1", "s2", "s3", "s4"}},
  };
  for (const auto& c : cases) {
    XmlDocument doc = loaded("<r><s1/><s2/><s3/><s4/></r>");
    XmlNodeEdit edit;
    edit.move_by = c.move_by;
    EXPECT_EQ(set_node(doc, c.path, edit), 1);
    EXPECT_EQ(child_names(doc, "r"), c.order) << c.path << " " << c.move_by;
  }
  // Name, text and attributes are replaced only when given; invalid numbers are refused.
  XmlDocument doc = loaded("<r><a x=\"1\">t</a></r>");
  XmlNodeEdit edit;
  edit.name = "b";
  // Number 1 is a, which closed before r. Only the name is set, so the text and the attribute
  // survive the rename.
  ASSERT_EQ(store_of(doc).set_node(1, edit), 1);
  XmlNode node;
  ASSERT_EQ(store_of(doc).find_node("r/b", node), 1);
  EXPECT_EQ(node.text, "t");
  EXPECT_EQ(node.attributes.size(), 1u);
  // 9 is past the store's two slots, so the edit is refused with 0.
  EXPECT_EQ(store_of(doc).set_node(9, edit), 0);
}

TEST(XmlPaths, CreateRootAndEmptyDocument) {
  XmlDocument doc;
  std::string name = "x";
  // With nothing loaded, get_root_name returns 0 and clears the output. Even '@#0', the root by
  // number, resolves to -1 because there is no root.
  EXPECT_EQ(doc.get_root_name(name), 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(store_of(doc).node_slot_count(), 0);
  EXPECT_EQ(doc.get_text("@1"), "");
  EXPECT_EQ(store_of(doc).find_number("@#0"), -1);
  EXPECT_EQ(doc.add_child("@1", "a", ""), 0);
  EXPECT_EQ(doc.to_bytes(), "");

  doc = loaded("<keep/>");
  int status = 0;
  // Each refused name leaves the loaded root in place: an empty name, or a leading '@', blank or
  // '<'.
  for (const char* bad : {"", "@a", " a", "<a", "\ta", "\ra", "\na"}) {
    EXPECT_EQ(doc.create_root(bad), 0) << bad;
    EXPECT_EQ(doc.root_name(status), "keep");
  }
  // A non-ASCII name is accepted. Afterwards the store holds one slot, the new root, and status
  // reports success.
  EXPECT_EQ(doc.create_root("新根"), 1);
  EXPECT_EQ(doc.root_name(status), "新根");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(store_of(doc).node_slot_count(), 1);
  EXPECT_EQ(doc.add_child("新根", "a", "1"), 1);
  // '@1' reaches the new root by position just as its name does.
  EXPECT_EQ(doc.get_text("@1/a"), "1");
}

TEST(XmlPaths, AttributeOperations) {
  XmlDocument doc = loaded("<r><a k=\"1\" k=\"2\" m=\"3\"/></r>");
  std::string value = "unset";
  // With k given twice, get_attribute reads the first one.
  EXPECT_EQ(doc.get_attribute("r/a", "k", value), 1);
  EXPECT_EQ(value, "1");
  value = "unset";
  EXPECT_EQ(doc.get_attribute("r/a", "none", value), 0);
  EXPECT_EQ(doc.get_attribute("r/zz", "k", value), 0);
  // Neither a missing attribute nor a missing element touches the output.
  EXPECT_EQ(value, "unset");

  EXPECT_EQ(doc.set_attribute("r/a", "none", "x"), 0);  // never adds
  EXPECT_EQ(doc.set_attribute("r/a", "k", "9"), 1);
  // set_attribute changed the first k to 9, and rename_attribute renames that first k. The second
  // k keeps its name, as the name list and j's value show.
  EXPECT_EQ(doc.rename_attribute("r/a", "k", "j"), 1);
  // add_attribute appends even though m already exists, and remove_attribute then drops one m,
  // leaving one.
  EXPECT_EQ(doc.add_attribute("r/a", "m", "4"), 1);
  EXPECT_EQ(doc.remove_attribute("r/a", "m"), 1);
  EXPECT_EQ(doc.remove_attribute("r/a", "nope"), 0);
  Strings names;
  EXPECT_EQ(doc.get_attribute_names("r/a", names), 1);
  EXPECT_EQ(names, (Strings{"j", "k", "m"}));
  doc.get_attribute("r/a", "j", value);
  EXPECT_EQ(value, "9");
  int status = 0;
  EXPECT_EQ(doc.attribute_count("r/a", status), 3);
  EXPECT_EQ(status, 1);
  // A missing element sets both the count and the status to 0.
  EXPECT_EQ(doc.attribute_count("r/q", status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(doc.rename_node("r/a", "b"), 1);
  EXPECT_EQ(doc.set_text("r/b", "t"), 1);
  EXPECT_EQ(doc.get_text("r/b"), "t");
  // After the rename the old path selects nothing.
  EXPECT_EQ(doc.set_text("r/a", "t"), 0);
}

TEST(XmlPaths, EditAttributesCommands) {
  const std::vector<XmlAttribute> start = {{"a", "1"}, {"b", "2"}, {"a", "3"}};
  // Commands as the cases fix them. '+' parses text and appends, keeping quotes in values and
  // allowing blanks around '='. '-' removes every attribute with a listed name, ignoring values
  // and unknown names. '%' sets the value of every attribute of that name. '>' leaves the list and
  // writes it into text as ' name="value"' pairs. '<' replaces the list with the parsed text, and
  // any other command changes nothing. Every command but '>' leaves text empty.
  const struct {
    const char* command;
    const char* text;
    std::vector<XmlAttribute> list;
    const char* text_after;
  } cases[] = {
      {"+", "c=\"4\" d = 5", {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "\"4\""}, {"d", "5"}}, ""},
      {"-", "a=x nothing", {{"b", "2"}}, ""},
      {"%", "a=9", {{"a", "9"}, {"b", "2"}, {"a", "9"}}, ""},
      {">", "ignored=1", start, " a=\"1\" b=\"2\" a=\"3\""},
      {"<", "z=1 y=\"two words\" ", {{"z", "1"}, {"y", "\"two words\""}}, ""},
      {"?", "z=1", start, ""},
  };
  for (const auto& c : cases) {
    std::vector<XmlAttribute> list = start;
    std::string text = c.text;
    XmlNodeStore::edit_attributes(list, c.command, text);
    ASSERT_EQ(list.size(), c.list.size()) << c.command;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].name, c.list[i].name) << c.command;
      EXPECT_EQ(list[i].value, c.list[i].value) << c.command;
    }
    EXPECT_EQ(text, c.text_after) << c.command;
  }
  XmlDocument doc = loaded("<r x=\"1\"/>");
  std::string text = "y=2";
  // mutable_attributes_of points into the store, so the '+' below changes the document's own root.
  // y=2 is stored without quotes, and '>' quotes every value when writing.
  std::vector<XmlAttribute>* attributes = store_of(doc).mutable_attributes_of(store_of(doc).find_number("r"));
  ASSERT_NE(attributes, nullptr);
  XmlNodeStore::edit_attributes(*attributes, "+", text);
  text.clear();
  XmlNodeStore::edit_attributes(*attributes, ">", text);
  EXPECT_EQ(text, " x=\"1\" y=\"2\"");
}

TEST(XmlPaths, PositionalPathsRoundTrip) {
  XmlDocument doc = loaded(kTree);
  XmlNodeStore& store = store_of(doc);
  // 0 is taken as the root, like '@#0', and the root's path is '@1'.
  EXPECT_EQ(store.positional_path(0), "@1");
  EXPECT_EQ(store.positional_path(7), "@1");
  // 3 is the second c under b, and b is r's second child.
  EXPECT_EQ(store.positional_path(3), "@1/@2/@2");
  // 8 is past the seven slots, so it has no path.
  EXPECT_EQ(store.positional_path(8), "");
  EXPECT_EQ(store.positional_path(store.find_number("r/a")), "@1/@1");
  doc.remove_node("r/a");  // positions shift, numbers stay
  // With a gone, b becomes r's first child while c keeps number 3, and the freed 1 has no path.
  EXPECT_EQ(store.positional_path(3), "@1/@1/@2");
  EXPECT_EQ(store.positional_path(1), "");
  // Each surviving number maps to a path that resolves back to the same number.
  for (int n = 2; n <= 7; ++n) EXPECT_EQ(store.find_number(store.positional_path(n)), n) << n;

  // A second top-level element is reached by number only.
  XmlDocument two = loaded("<a/><b><c/></b>");
  // Both top-level elements get numbers (a=1, c=2, b=3), and root() is b here. a lies outside the
  // root's subtree, so it has no positional path, yet it can still be found and removed by number.
  EXPECT_EQ(store_of(two).root(), 3);
  EXPECT_EQ(two.get_text("@#1"), "");
  EXPECT_EQ(store_of(two).find_number("@#1"), 1);
  EXPECT_EQ(store_of(two).positional_path(1), "");
  EXPECT_EQ(two.remove_node("@#1"), 1);
  EXPECT_EQ(free_list_of(store_of(two)), (std::vector<int>{1}));
  EXPECT_EQ(child_names(two, "b"), (Strings{"c"}));
}

TEST(XmlPaths, CopiesAreDeep) {
  XmlDocument doc = loaded("<r><a>1</a><d><![CDATA[<p/>]]></d></r>");
  // Copy construction duplicates the store, so edits to the copy leave the original's text and its
  // CDATA element intact. CDATA content reads back as plain text.
  XmlDocument copy = doc;
  copy.set_text("r/a", "changed");
  copy.remove_node("r/d");
  EXPECT_EQ(doc.get_text("r/a"), "1");
  EXPECT_EQ(doc.get_text("r/d"), "<p/>");

  // The snapshot outlives clear, and set_store brings back the tree together with its one CDATA
  // record.
  XmlNodeStore snapshot = doc.get_store();
  doc.clear();
  EXPECT_EQ(store_of(doc).node_slot_count(), 0);
  doc.set_store(snapshot);
  EXPECT_EQ(doc.get_text("r/d"), "<p/>");
  EXPECT_EQ(cdata_of(store_of(doc)).size(), 1u);
  // Copy assignment onto a document that already exists replaces its edited contents.
  copy = doc;
  EXPECT_EQ(copy.get_text("r/a"), "1");
}

// A long child list under random edits against a plain vector model: the name index, the holes
// and their squeezing must never change what a path selects.
TEST(XmlPaths, LongChildListMatchesModel) {
  XmlDocument doc;
  ASSERT_EQ(doc.create_root("r"), 1);
  std::vector<std::pair<int, std::string>> model;  // number, name
  // A fixed seed makes any failure replay the same steps.
  std::mt19937 random(12345);
  auto name_for = [&](int k) { return "n" + std::to_string(k % 7); };
  for (int i = 0; i < 300; ++i) {
    doc.add_child("r", name_for(i), std::to_string(i));
    // add_child appends, so the new child sits at position i + 1 and its number is read through
    // that path.
    model.emplace_back(store_of(doc).find_number("r/@" + std::to_string(i + 1)), name_for(i));
  }
  for (int step = 0; step < 4000; ++step) {
    const int op = static_cast<int>(random() % 6);
    const std::string name = name_for(static_cast<int>(random() % 8));  // n7 never exists
    auto first = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.second == name; });
    const int expect_first = first == model.end() ? -1 : first->first;
    // Before every operation, the first child of a name must be the model's first entry with that
    // name, or -1 for a name that has none.
    ASSERT_EQ(store_of(doc).find_number("r/" + name), expect_first) << step;
    if (op == 0 && first != model.end()) {
      doc.remove_node("r/" + name);
      model.erase(first);
    } else if (op == 1 && !model.empty()) {
      const size_t pos = random() % model.size();
      ASSERT_EQ(doc.remove_node("r/@" + std::to_string(pos + 1)), 1);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
    } else if (op == 2 || model.size() < 20) {
      doc.add_child("r", name, "");
      model.emplace_back(store_of(doc).find_number("r/@" + std::to_string(model.size() + 1)), name);
    } else if (op == 3) {
      const size_t pos = random() % model.size();
      const int move_by = static_cast<int>(random() % 21) - 10;
      XmlNodeEdit edit;
      edit.move_by = move_by;
      set_node(doc, "r/@" + std::to_string(pos + 1), edit);
      // This follows the same exchange rule as SetNodeMoveIsAnExchange: the model swaps only when
      // the target position is inside the list.
      const long long target = static_cast<long long>(pos) + move_by;
      if (target >= 0 && target < static_cast<long long>(model.size())) std::swap(model[pos], model[target]);
    } else if (op == 4) {
      const size_t pos = random() % model.size();
      doc.rename_node("r/@" + std::to_string(pos + 1), name);
      model[pos].second = name;
    } else {
      const size_t pos = random() % model.size();
      ASSERT_EQ(store_of(doc).find_number("r/@" + std::to_string(pos + 1)), model[pos].first);
      // Position and number must map to each other in both directions.
      ASSERT_EQ(store_of(doc).positional_path(model[pos].first), "@1/@" + std::to_string(pos + 1));
    }
    ASSERT_EQ(doc.child_count("r"), static_cast<int>(model.size()));
  }
  Strings expected;
  for (const auto& e : model) expected.push_back(e.second);
  EXPECT_EQ(child_names(doc, "r"), expected);
}

TEST(XmlHelpers, TightenStripAndAttributeText) {
  const struct {
    const char* in;
    const char* out;
  } tighten[] = {
      {"a = b", "a=b"},     {"a  =\t\tb", "a=b"}, {"a \t= b", "a =b"},
      {"x=\r\n y", "x= y"}, {"= = x", "==x"},     {"no equals  ", "no equals  "},
  };
  // The exact outputs are pinned, including 'a \t= b' keeping one blank before '=' and 'x=\r\n y'
  // keeping the space after the line break. Text without '=' is left unchanged.
  for (const auto& c : tighten) EXPECT_EQ(tighten_equals(c.in), c.out) << c.in;
  // Spaces, tabs, CR and LF are removed everywhere, not only at the ends.
  EXPECT_EQ(strip_blanks(" a\tb\r\nc "), "abc");

  // A word without '=' is skipped, blanks around '=' are allowed, quotes stay in the value and a
  // trailing CRLF is ignored.
  const std::vector<XmlAttribute> parsed = parse_attribute_text("a=\"1 2\" b = 3  junk c=4\r\n");
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0].value, "\"1 2\"");
  EXPECT_EQ(parsed[1].name, "b");
  EXPECT_EQ(parsed[1].value, "3");
  EXPECT_EQ(parsed[2].value, "4");
}

}  // namespace
}  // namespace kestrova
