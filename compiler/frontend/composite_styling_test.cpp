// Composites through the whole front end: the style and theme colours a composite names reach
// every part it makes, a dynamic theme's name with them, and every part follows the box that
// layout gives the composite.

#include "compiler/frontend/frontend.h"

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_test_support.h"

namespace kav::composite_styling_test {
namespace {

using frontend_test::json_of;
using frontend_test::messages;
using nlohmann::json;

// What one run leaves behind: the object array after expansion, in which a parent is an index into
// that same array, and the diagnostics in the order they were reported.
struct PassRun {
  json objects;
  std::vector<Diagnostic> diagnostics;
};

// Parses the document, lets expand_plain rewrite it in place and returns a copy of its "objects"
// array, so the result outlives the local document. Diagnostics are returned rather than checked,
// because some tests expect an empty list and others compare exact messages.
PassRun run(std::string_view text) {
  json document = json_of(text);
  std::vector<Diagnostic> diagnostics;
  frontend_test::expand_plain(document, diagnostics);
  return {document["objects"], std::move(diagnostics)};
}

/// The index of the object named `name`.
std::size_t named(const json& objects, std::string_view name) {
  // The first match wins when a name occurs twice. Reading the name with a default keeps an object
  // without one from throwing.
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i].value("name", "") == name) return i;
  // A fatal gtest assertion needs a function returning void, so a missing name is recorded as a
  // non-fatal failure and index 0 is returned. The caller carries on with the first object, and
  // its later expectations may then fail as a consequence of this one.
  ADD_FAILURE() << "no object named " << name;
  return 0;
}

/// The objects of `type` whose parent is `parent`, in array order.
std::vector<json> children_of(const json& objects, std::size_t parent, std::string_view type) {
  // The default parent of -1 can't equal an index, so a root object is never taken for a child.
  // Only direct children are returned, as copies that stay valid apart from the array.
  std::vector<json> out;
  for (const json& object : objects)
    if (object.value("type", "") == type && object.value("parent", -1) == static_cast<std::int64_t>(parent))
      out.push_back(object);
  return out;
}

// Gives x, y, w and h in that order. A missing member reads as 0, so a box with a 0 in it doesn't
// tell whether the member was written or left out.
std::vector<std::int64_t> box(const json& object) {
  return {object.value("x", 0), object.value("y", 0), object.value("w", 0), object.value("h", 0)};
}

using Box = std::vector<std::int64_t>;

// The dropdown is authored 80 wide, and the column stretches it to 220 - 2 * 16 = 188 while its
// height of 30 stays. Each part must be computed from 188; one still placed for the authored 80
// fails its exact box below.
TEST(CompositeLayout, EveryPartOfADropdownFollowsTheBoxOfAStretchingColumn) {
  const PassRun r = run(R"({"w":220,"h":200,"objects":[
      {"type":"container","name":"col","w":220,"h":200,"layout":"column","padding":16,"align_cross":"stretch"},
      {"type":"dropdown","name":"pick","parent_name":"col","w":80,"h":30,"options":["a","b"]}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  const json& objects = r.objects;
  const std::size_t dropdown = named(objects, "pick");
  EXPECT_EQ(box(objects[dropdown]), (Box{16, 16, 188, 30}));
  // The text box leaves the arrow its square at the right end, as at the authored width.
  EXPECT_EQ(box(objects[named(objects, "__pick_label")]), (Box{0, 0, 158, 30}));
  const std::vector<json> strokes = children_of(objects, dropdown, "shape");
  ASSERT_EQ(strokes.size(), 2u);
  // The arrow's square is as wide as the dropdown is high, so it covers x 158 to 188. The two
  // 5-wide strokes fill 168 to 178, which leaves 10 on either side.
  EXPECT_EQ(box(strokes[0]), (Box{168, 12, 5, 5}));
  EXPECT_EQ(box(strokes[1]), (Box{173, 12, 5, 5}));
  const std::size_t panel = named(objects, "__pick_panel");
  // The panel opens 4 below the 30-high dropdown, at y 34, and is 2 rows * 30 = 60 high. Its
  // coordinates are relative to the dropdown, so the column's padding of 16 doesn't show in them.
  EXPECT_EQ(box(objects[panel]), (Box{0, 34, 188, 60}));
  const std::vector<json> rows = children_of(objects, panel, "label");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(box(rows[0]), (Box{0, 0, 188, 30}));
  EXPECT_EQ(box(rows[1]), (Box{0, 30, 188, 30}));
}

TEST(CompositeLayout, EveryCompositeFollowsRowsColumnsAndGrids) {
  // The container and composite are JSON fragments, joined into a document by the loop below. Each
  // composite is named "tabs", whatever its type, because the loop recognises a tab view's pages
  // by the prefix "tabs_tab".
  struct Case {
    const char* name;
    const char* container;
    const char* composite;
    Box replacement;  ///< the composite's own box after layout
  };
  // The container is 300 x 200. With padding 10 a stretching row gives a height of 200 - 20 = 180,
  // a stretching column a width of 300 - 20 = 280, and a grid of two columns cells of 280 / 2 =
  // 140. The table's height of 88 comes from its header and one row, so it is the same in the
  // column and in the grid.
  const Case cases[] = {
      {"a tab view in a stretching row", R"("layout":"row","padding":10,"align_cross":"stretch")",
       R"({"type":"tabview","name":"tabs","parent_name":"box","w":100,"h":80,"tabs":["A","B"]})",
       Box{10, 10, 100, 180}},
      {"a table in a stretching column", R"("layout":"column","padding":10,"align_cross":"stretch")",
       R"({"type":"table","name":"tabs","parent_name":"box","w":100,"columns":["A","B"],"rows":[["1","2"]]})",
       Box{10, 10, 280, 88}},
      {"a table in a grid cell", R"("layout":"grid","grid_columns":2,"padding":10)",
       R"({"type":"table","name":"tabs","parent_name":"box","w":100,"columns":["A","B"],"rows":[["1","2"]]})",
       Box{10, 10, 140, 88}},
      {"a keyboard in a stretching column", R"("layout":"column","align_cross":"stretch")",
       R"({"type":"keyboard","name":"tabs","parent_name":"box","w":200,"h":150})", Box{0, 0, 300, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassRun r = run(std::string(R"({"w":320,"h":240,"objects":[{"type":"container","name":"box","w":300,"h":200,)") +
                          c.container + "}," + c.composite + "]}");
    // A failed ASSERT leaves the whole test, not just this round of the loop, so the cases after
    // it don't run. The scoped trace names the case that stopped it.
    ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
    // The composite keeps its slot, 1.
    EXPECT_EQ(box(r.objects[1]), c.replacement);
    // Every part stays inside the composite's box: parts placed inside it by index or by
    // name, and parts placed beside it (a tab view's page flow) at its position.
    const std::int64_t w = c.replacement[2];
    // Slot 0 is the container and slot 1 the composite, so whatever the expansion generated starts
    // at 2.
    for (std::size_t i = 2; i < r.objects.size(); ++i) {
      const json& part = r.objects[i];
      if (!part.contains("x")) continue;
      SCOPED_TRACE(part.dump());
      if (part.value("type", "") == "page_flow") {
        EXPECT_EQ(box(part), c.replacement);
        continue;
      }
      // Pages of a tab view lie side by side along its flow.
      if (part.value("name", "").starts_with("tabs_tab")) {
        // The second page starts one full width to the right, so the bounds check below would
        // reject it. Only its width is compared.
        EXPECT_EQ(part.value("w", 0), w);
        continue;
      }
      EXPECT_GE(part.value("x", 0), 0);
      EXPECT_LE(part.value("x", 0) + part.value("w", 0), w);
    }
  }
}

// The list is authored 150 wide and stretched to 320 - 2 * 10 = 300. Limits derived from the
// width, including those the bubble may reach at run time, have to be worked out from 300; from
// 150 the bubble's maximum would be 114 instead of 228.
TEST(CompositeLayout, AMessageListsTemplateAndBoundsFollowItsWidth) {
  const PassRun r = run(R"({"w":320,"h":240,"objects":[
      {"type":"container","name":"col","w":320,"h":240,"layout":"column","padding":10,"align_cross":"stretch"},
      {"type":"message_list","name":"chat","parent_name":"col","w":150,"h":200}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  const json& list = r.objects[1];
  EXPECT_EQ(box(list), (Box{10, 10, 300, 200}));
  EXPECT_EQ(list["max_bubble_width"], 228);  // 76 % of the laid-out width
  const json& bubble = r.objects[named(r.objects, "bubble")];
  // The bubble's runtime bounds are the laid-out width's: x up to 300 - 12 - 29, w up to 228.
  EXPECT_EQ(bubble["__kav_dynamic"]["x"]["max"], 259);
  EXPECT_EQ(bubble["__kav_dynamic"]["w"]["max"], 228);
  // 26 is taken off each side of the 300, which leaves the text 248 wide.
  EXPECT_EQ(r.objects[named(r.objects, "message_text")]["w"], 300 - 2 * (12 + 14));
}

// The authored 200 x 200 keyboard is large enough, but the 30-high row stretches it down to 200 x
// 30. The size rule must therefore judge the box after layout, and its message quotes that box
// because the author never wrote it. The diagnostic still points at the composite's slot and at
// the dimension that is too small.
TEST(CompositeLayout, ABoxTheCompositeCannotBeDrawnAtIsToldByItsOwnRuleAtTheComposite) {
  const PassRun r = run(R"({"w":320,"h":240,"objects":[
      {"type":"container","name":"box","w":300,"h":30,"layout":"row","align_cross":"stretch"},
      {"type":"keyboard","parent_name":"box","w":200,"h":200}]})");
  EXPECT_EQ(messages(r.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-KEYBOARD $.objects[1]: keyboard too small for 4 key rows; layout gives it a 200x30 box"}));
  ASSERT_EQ(r.diagnostics.size(), 1u);
  EXPECT_EQ(r.diagnostics[0].object_index, 1u);
  EXPECT_EQ(r.diagnostics[0].property, "h");

  // A dropdown stretched taller than it is wide would leave its text no room.
  const PassRun tall = run(R"({"w":320,"h":240,"objects":[
      {"type":"container","name":"box","w":300,"h":200,"layout":"row","align_cross":"stretch"},
      {"type":"dropdown","parent_name":"box","w":80,"h":30,"options":["a"]}]})");
  // Stretching makes this dropdown 80 wide and 200 high, so a 200-wide arrow square doesn't fit
  // into its width. The rule names w, although h is the member that layout changed.
  EXPECT_EQ(messages(tall.diagnostics),
            (std::vector<std::string>{"KAVC-RS-DROPDOWN-SIZE $.objects[1].w: dropdown w must be greater than its h: "
                                      "its arrow takes an h-wide square, leaving its text no room"}));
}

// ---- A composite that leaves its size to the layout it is placed in ----------------------

/// A 300 x 200 container "box" with `container` members and padding 10, holding `composite`.
PassRun run_in_box(const std::string& root, const std::string& container, const std::string& composite) {
  // The pieces are joined as plain text, so their commas matter: `root` must end with one, while
  // `container` must begin with one because it follows the padding directly. `composite` may hold
  // several objects separated by commas. The box takes slot 0 and the first composite slot 1,
  // which the tests rely on when they index objects or expect "$.objects[1]".
  return run(R"({"w":320,"h":240,)" + root + R"("objects":[{"type":"container","name":"box","w":300,"h":200,"padding":10)" +
             container + "}," + composite + "]}");
}

// These fragments start with a comma because run_in_box appends them right after the padding
// member.
const std::string kStretchingColumn = R"(,"layout":"column","align_cross":"stretch")";
const std::string kStretchingRow = R"(,"layout":"row","align_cross":"stretch")";
const std::string kRow = R"(,"layout":"row")";
const std::string kGrid = R"(,"layout":"grid","grid_columns":2)";

// Here the composite leaves out a dimension, or writes it as 0, and layout or a style supplies it.
// Expansion must wait for that size instead of refusing the composite as written.
TEST(CompositeLayout, ACompositeWithoutASizeTakesTheSizeItsLayoutGives) {
  struct Case {
    const char* name;
    std::string root;  ///< root members, each followed by a comma
    std::string container;
    std::string composite;  ///< named "c"
    Box replacement;        ///< the composite's own box after layout
  };
  // The fragments for tabs, table and options carry no comma of their own, so each composite
  // string ends in one before them. `big` is a root member and ends with its comma.
  const std::string tabs = R"("tabs":["A","B"])";
  const std::string table = R"("columns":["A","B"],"rows":[["1","2"]])";
  const std::string options = R"("options":["a","b"])";
  const std::string big = R"("styles":{"big":{"w":250,"h":150}},)";
  // The box offers 280 x 180 inside its padding, and a grid cell is 280 / 2 = 140 wide. Without a
  // layout the padding has no effect, so composites sized by a style stay at 0, 0. A table takes
  // only the width from that style: its height remains 88, not 150. The growing dropdown keeps y 0
  // because its row sets no cross alignment and so moves it only along x.
  const Case cases[] = {
      {"a tab view a column stretches", "", kStretchingColumn,
       R"({"type":"tabview","name":"c","parent_name":"box","h":100,)" + tabs + "}", Box{10, 10, 280, 100}},
      {"a tab view a row stretches", "", kStretchingRow,
       R"({"type":"tabview","name":"c","parent_name":"box","w":120,)" + tabs + "}", Box{10, 10, 120, 180}},
      {"a tab view in a grid cell", "", kGrid,
       R"({"type":"tabview","name":"c","parent_name":"box","h":100,)" + tabs + "}", Box{10, 10, 140, 100}},
      {"a tab view written with w 0, a column stretches", "", kStretchingColumn,
       R"({"type":"tabview","name":"c","parent_name":"box","w":0,"h":100,)" + tabs + "}", Box{10, 10, 280, 100}},
      {"a tab view its style sizes", big, "",
       R"({"type":"tabview","name":"c","parent_name":"box","style":"big",)" + tabs + "}", Box{0, 0, 250, 150}},
      {"a tab view a styled column stretches", R"("styles":{"stack":{"layout":"column","align_cross":"stretch"}},)",
       R"(,"style":"stack")", R"({"type":"tabview","name":"c","parent":0,"h":100,)" + tabs + "}",
       Box{10, 10, 280, 100}},
      {"a table a column stretches", "", kStretchingColumn,
       R"({"type":"table","name":"c","parent_name":"box",)" + table + "}", Box{10, 10, 280, 88}},
      {"a table in a grid cell", "", kGrid, R"({"type":"table","name":"c","parent_name":"box",)" + table + "}",
       Box{10, 10, 140, 88}},
      {"a table its style sizes", big, "", R"({"type":"table","name":"c","parent_name":"box","style":"big",)" + table + "}",
       Box{0, 0, 250, 88}},
      {"a keyboard a column stretches", "", kStretchingColumn,
       R"({"type":"keyboard","name":"c","parent_name":"box","h":150})", Box{10, 10, 280, 150}},
      {"a keyboard a row stretches", "", kStretchingRow, R"({"type":"keyboard","name":"c","parent_name":"box","w":250})",
       Box{10, 10, 250, 180}},
      {"a keyboard its style sizes", big, "", R"({"type":"keyboard","name":"c","parent_name":"box","style":"big"})",
       Box{0, 0, 250, 150}},
      {"a dropdown a row grows", "", kRow,
       R"({"type":"dropdown","name":"c","parent_name":"box","h":30,"grow":1,)" + options + "}", Box{10, 0, 280, 30}},
      {"a dropdown a column stretches", "", kStretchingColumn,
       R"({"type":"dropdown","name":"c","parent_name":"box","h":30,)" + options + "}", Box{10, 10, 280, 30}},
      {"a dropdown in a grid cell", "", kGrid, R"({"type":"dropdown","name":"c","parent":0,"h":30,)" + options + "}",
       Box{10, 10, 140, 30}},
      {"a message list a column stretches", "", kStretchingColumn,
       R"({"type":"message_list","name":"c","parent_name":"box","h":150})", Box{10, 10, 280, 150}},
      {"a message list a row stretches", "", kStretchingRow,
       R"({"type":"message_list","name":"c","parent_name":"box","w":200})", Box{10, 10, 200, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassRun r = run_in_box(c.root, c.container, c.composite);
    // Diagnostics must be empty before the boxes are worth comparing: a complaint about the size
    // the author left out would mean that the composite was judged before layout.
    ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
    // The composite keeps its slot, 1.
    EXPECT_EQ(box(r.objects[1]), c.replacement);
    // Every part lies inside the composite's box, in its coordinates or, beside it, in its
    // parent's; a tab view's page flow is its box, and its pages are as wide, side by side.
    const std::int64_t w = c.replacement[2];
    const std::int64_t h = c.replacement[3];
    // A message list's row template is as wide as the list, and as high as a message.
    std::set<std::int64_t> templates;
    std::size_t parts = 0;
    for (std::size_t i = 2; i < r.objects.size(); ++i) {
      const json& part = r.objects[i];
      // A part belongs to a row template if it carries "template" itself or if its parent is
      // already in the set. One forward pass finds whole subtrees only because a parent stands
      // before its children in the array. The default of -1 never matches, since the set holds
      // indexes from 2 up.
      const bool in_template = part.contains("template") || templates.contains(part.value("parent", -1));
      if (in_template) templates.insert(static_cast<std::int64_t>(i));
      // Overlays are left out because they need not stay inside the box. A part at y 34 with
      // height 60, like the panel of a 30-high dropdown, could not meet the height bound below.
      if (!part.contains("x") || part.value("__kav_overlay", false)) continue;
      SCOPED_TRACE(part.dump());
      ++parts;
      if (part.value("type", "") == "page_flow") {
        EXPECT_EQ(box(part), c.replacement);
        continue;
      }
      if (part.value("name", "").starts_with("c_tab")) {
        EXPECT_EQ(part.value("w", 0), w);
        continue;
      }
      // A part whose parent is slot 0 is a sibling of the composite and uses the container's
      // coordinates, so its limits shift by the composite's own position. In a grid cell at x 10
      // with width 140 such a part must lie between 10 and 150, while a part inside the composite
      // must lie between 0 and 140.
      const bool beside = part.value("parent", -1) == 0;
      const std::int64_t left = beside ? c.replacement[0] : 0;
      EXPECT_GE(part.value("x", 0), left);
      EXPECT_LE(part.value("x", 0) + part.value("w", 0), left + w);
      if (part.contains("h") && !in_template) EXPECT_LE(part.value("y", 0) + part.value("h", 0), (beside ? c.replacement[1] : 0) + h);
    }
    // Without this count a composite that generated no positioned part would pass, because the
    // loop would have compared nothing.
    EXPECT_GT(parts, 0u);
  }
}

TEST(CompositeLayout, ATabViewAColumnStretchesLaysItsBarAndPagesOutAtTheStretchedWidth) {
  // The rect names as its parent a page that exists only once the tab view has been expanded.
  // Parent names must therefore be resolved after the generated pages have theirs.
  const PassRun r = run_in_box("", kStretchingColumn, R"({"type":"tabview","name":"tv","parent_name":"box","h":100,
      "tabs":["A","B"]},{"type":"rect","name":"mark","parent_name":"tv_tab1","x":5,"y":5,"w":10,"h":10})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  const json& objects = r.objects;
  EXPECT_EQ(box(objects[1]), (Box{10, 10, 280, 100}));
  const std::size_t flow = named(objects, "tv");
  EXPECT_EQ(box(objects[flow]), (Box{10, 10, 280, 100}));
  // Each tab's button takes half the stretched bar, its indicator the middle half of that.
  EXPECT_EQ(box(objects[named(objects, "__tv_btn0")]), (Box{0, 0, 140, 56}));
  EXPECT_EQ(box(objects[named(objects, "__tv_btn1")]), (Box{140, 0, 140, 56}));
  // A quarter of the 140-wide button is 35 and half of it is 70. The second indicator adds one
  // button width, 140 + 35 = 175. With y 51 and height 4 both end at 55, one short of the bar's
  // lower edge at 56.
  EXPECT_EQ(box(objects[named(objects, "__tv_ind0")]), (Box{35, 51, 70, 4}));
  EXPECT_EQ(box(objects[named(objects, "__tv_ind1")]), (Box{175, 51, 70, 4}));
  // The pages below the bar, one stretched width apart; what the author put on a page stays on it.
  EXPECT_EQ(box(objects[named(objects, "tv_tab0")]), (Box{0, 56, 280, 44}));
  // Pages start below the 56-high bar and get the remaining 100 - 56 = 44. The second page's x is
  // the stretched width of 280.
  const std::size_t second = named(objects, "tv_tab1");
  EXPECT_EQ(box(objects[second]), (Box{280, 56, 280, 44}));
  // The name has become the page's index in the final array. The rect keeps its authored box,
  // since its coordinates count from the page and not from the container.
  EXPECT_EQ(objects[named(objects, "mark")]["parent"], second);
  EXPECT_EQ(box(objects[named(objects, "mark")]), (Box{5, 5, 10, 10}));
  EXPECT_EQ(objects[flow]["page_count"], 2);
}

// The component is used twice, and "parent":0 inside it means the card's own container, not slot 0
// of the document. Each copy must find the container of its own use and take its width, 150 - 2 *
// 5 = 140.
TEST(CompositeLayout, ACompositeAComponentPlacesInItsStretchingColumnTakesEachUsesWidth) {
  const PassRun r = run(R"({"w":320,"h":240,
      "components":{"card":{"objects":[
        {"type":"container","w":150,"h":200,"layout":"column","padding":5,"align_cross":"stretch"},
        {"type":"tabview","parent":0,"h":100,"tabs":["A","B"]},
        {"type":"dropdown","parent":0,"h":30,"options":["a","b"]}]}},
      "objects":[{"use":"card","x":0,"y":0},{"use":"card","x":160,"y":0}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  std::vector<Box> flows;
  std::vector<Box> dropdowns;
  // The composites have no names in the component, so the parts are collected by type: a tab view
  // is recognised by its page flow, while a dropdown keeps its own type.
  for (const json& object : r.objects) {
    if (object.value("type", "") == "page_flow") flows.push_back(box(object));
    if (object.value("type", "") == "dropdown") dropdowns.push_back(box(object));
  }
  // Both uses give equal boxes because the coordinates count from each card's container; the
  // second card's x of 160 doesn't enter them. The dropdown follows the 100-high tab view
  // directly, 5 + 100 = 105.
  EXPECT_EQ(flows, (std::vector<Box>{{5, 5, 140, 100}, {5, 5, 140, 100}}));
  EXPECT_EQ(dropdowns, (std::vector<Box>{{5, 105, 140, 30}, {5, 105, 140, 30}}));
}

// The counterpart of the cases above: no layout supplies the missing dimension, so the composite
// is refused. The message adds which layout left the dimension open and what would fill it, if
// anything would.
TEST(CompositeLayout, ASizeNoLayoutGivesIsRefusedSayingWhatTheLayoutLeaves) {
  struct Case {
    const char* name;
    std::string container;
    std::string composite;
    std::string message;
    std::string property;
  };
  const std::string tabs = R"("tabs":["A","B"])";
  // A plain container has no layout to explain, so those messages end after the size rule. The
  // hint depends on the axis and the type: across the layout it suggests align_cross, along it
  // grow, unless the type does not grow. When both dimensions are missing, w is reported first; it
  // is h only where the column or the grid already gives the width.
  const Case cases[] = {
      {"a tab view in a plain container", "", R"({"type":"tabview","parent_name":"box","h":100,)" + tabs + "}",
       "KAVC-RS-TABVIEW $.objects[1]: tabview requires w and h > 0", "w"},
      {"a tab view with no size at all in a plain container", "", R"({"type":"tabview","parent_name":"box",)" + tabs + "}",
       "KAVC-RS-TABVIEW $.objects[1]: tabview requires w and h > 0", "w"},
      {"a table in a plain container", "", R"({"type":"table","parent_name":"box","columns":["A"],"rows":[["1"]]})",
       "KAVC-RS-TABLE $.objects[1]: table requires w > 0", "w"},
      {"a tab view a column does not stretch", R"(,"layout":"column")",
       R"({"type":"tabview","parent_name":"box","h":100,)" + tabs + "}",
       "KAVC-RS-TABVIEW $.objects[1]: tabview requires w and h > 0; the column layout of \"box\" does not size its w "
       "(align_cross \"stretch\" would)",
       "w"},
      {"a keyboard a stretching column gives no height", kStretchingColumn,
       R"({"type":"keyboard","parent_name":"box"})",
       "KAVC-RS-KEYBOARD $.objects[1]: keyboard requires w and h > 0; the column layout of \"box\" does not size its h "
       "(a keyboard does not grow)",
       "h"},
      {"a dropdown that does not grow in a row", kRow, R"({"type":"dropdown","parent_name":"box","h":30,"options":["a"]})",
       "KAVC-RS-DROPDOWN $.objects[1]: dropdown requires w and h > 0; the row layout of \"box\" does not size its w "
       "(grow would)",
       "w"},
      {"a tab view in a row", kRow, R"({"type":"tabview","parent_name":"box","h":100,)" + tabs + "}",
       "KAVC-RS-TABVIEW $.objects[1]: tabview requires w and h > 0; the row layout of \"box\" does not size its w "
       "(a tabview does not grow)",
       "w"},
      {"a message list in a grid that does not stretch", kGrid, R"({"type":"message_list","parent_name":"box"})",
       "KAVC-RS-MESSAGE-LIST $.objects[1]: message_list requires w and h > 0; the grid layout of \"box\" does not size "
       "its h (align_cross \"stretch\" would)",
       "h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PassRun r = run_in_box("", c.container, c.composite);
    // The whole list is compared, so a refused composite must yield exactly one message, with no
    // second one for parts it never got.
    EXPECT_EQ(messages(r.diagnostics), (std::vector<std::string>{c.message}));
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].property, c.property);
  }
}

// Unlike the cases above, the layout does set the size here, but to one the composite can't use.
// The message therefore quotes the resulting box instead of suggesting a layout member.
TEST(CompositeLayout, ASizeTheLayoutGivesTheCompositeCannotBeDrawnAtIsToldByItsOwnRule) {
  // A lone child of a stretching grid line takes the height of the line's tallest child: none.
  const PassRun lone = run_in_box("", R"(,"layout":"grid","grid_columns":2,"align_cross":"stretch")",
                                  R"({"type":"tabview","parent_name":"box","tabs":["A","B"]})");
  EXPECT_EQ(messages(lone.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-TABVIEW $.objects[1]: tabview requires w and h > 0; layout gives it a 140x0 box"}));
  ASSERT_EQ(lone.diagnostics.size(), 1u);
  EXPECT_EQ(lone.diagnostics[0].property, "h");
  // A keyboard a narrow column stretches has no room for its keys.
  const PassRun narrow = run(R"({"w":320,"h":240,"objects":[
      {"type":"container","name":"box","w":20,"h":200,"layout":"column","align_cross":"stretch"},
      {"type":"keyboard","parent_name":"box","h":150}]})");
  // The column has no padding, so the keyboard gets the full 20 of width and keeps its authored
  // height of 150. The width alone makes it too small.
  EXPECT_EQ(messages(narrow.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-KEYBOARD $.objects[1]: keyboard too small for 4 key rows; layout gives it a 20x150 box"}));
}

// A fragment of root members without a comma at the end, so the tests add one before "objects".
// "panel" is a fixed colour, whereas "live" is dynamic: its default colour can be replaced at run
// time, so parts that use it must remember its name as well.
const char* const kThemesAndStyles = R"("themes":{"panel":"#204060","live":{"type":"color","default":"#102030","dynamic":true}},
    "styles":{"tiny":{"font_size":9,"fg_color":"#FFFF00"}})";

// Two composites share one style and one theme. The style's text members must arrive at each
// generated label, and its text colour also at the strokes of the dropdown's arrow, where it is a
// border colour.
TEST(CompositeStyling, AStyleAndAThemeReachEveryPartTheyName) {
  const PassRun r = run(std::string(R"({"w":320,"h":240,)") + kThemesAndStyles + R"(,"objects":[
      {"type":"table","name":"t","w":200,"columns":["A","B"],"rows":[["1","2"]],"style":"tiny",
       "bg_color":{"theme":"panel"},"header_color":{"theme":"live"}},
      {"type":"dropdown","name":"d","y":100,"w":100,"h":30,"options":["a","b"],"style":"tiny",
       "bg_color":{"theme":"panel"}}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  // Counting the labels keeps the loop from passing without having checked one. The table adds 2
  // columns * (header + 1 row) = 4.
  std::size_t labels = 0;
  for (const json& part : r.objects) {
    SCOPED_TRACE(part.dump());
    if (part.value("type", "") == "label") {
      ++labels;
      EXPECT_EQ(part["fg_color"], "#FFFF00");
      EXPECT_EQ(part["font_size"], 9);
    }
    if (part.value("type", "") == "shape") {
      EXPECT_EQ(part["border_color"], "#FFFF00");
    }
  }
  EXPECT_EQ(labels, 4u + 1u + 2u);  // table cells, the dropdown's text, its rows
  EXPECT_EQ(r.objects[named(r.objects, "t")]["bg_color"], "#204060");
  EXPECT_EQ(r.objects[named(r.objects, "d")]["bg_color"], "#204060");
  EXPECT_EQ(r.objects[named(r.objects, "__d_panel")]["bg_color"], "#204060");
  // The header follows the dynamic theme at run time.
  const std::vector<json> header = children_of(r.objects, named(r.objects, "t"), "container");
  // The header is the table's first container child. The check must be fatal, because header[0] on
  // an empty vector is undefined behaviour.
  ASSERT_FALSE(header.empty());
  // A dynamic theme leaves two members behind: the default colour to draw with at first, and the
  // theme's name in "__kav_theme_bg_color" so that the part can follow a later change.
  EXPECT_EQ(header[0]["bg_color"], "#102030");
  EXPECT_EQ(header[0]["__kav_theme_bg_color"], "live");
}

TEST(CompositeStyling, AMessageBoxKeepsItsDynamicThemeOnEveryPart) {
  const PassRun r = run(std::string(R"({"w":320,"h":240,)") + kThemesAndStyles + R"(,"objects":[
      {"type":"msgbox","name":"box","w":300,"h":220,"title":"T","text":"Hello","buttons":["OK"],
       "bg_color":{"theme":"live"},"fg_color":{"theme":"live"},"button_color":{"theme":"panel"}}]})");
  ASSERT_TRUE(r.diagnostics.empty()) << ::testing::PrintToString(messages(r.diagnostics));
  const json& panel = r.objects[named(r.objects, "__box_panel")];
  EXPECT_EQ(panel["bg_color"], "#102030");
  EXPECT_EQ(panel["__kav_theme_bg_color"], "live");
  std::size_t texts = 0;
  for (const json& part : r.objects) {
    if (!part.contains("text")) continue;
    ++texts;
    SCOPED_TRACE(part.dump());
    EXPECT_EQ(part["__kav_theme_fg_color"], "live");
    // The button mixes both kinds of theme: its text follows "live", but its background comes from
    // the fixed "panel" and so must not carry a theme name. A name there would tie the button to a
    // theme that never changes.
    if (part.value("type", "") == "button") {
      EXPECT_EQ(part["bg_color"], "#204060");
      EXPECT_FALSE(part.contains("__kav_theme_bg_color"));
    }
  }
  // The title, the message text and the one button.
  EXPECT_EQ(texts, 3u);
}

// A style or theme reaches several generated parts, so checking it part by part would repeat each
// problem. The table has four cells, yet its unsupported text_align appears once. The path leads
// to the style, where the member is written, and the message names the composite that uses it.
TEST(CompositeStyling, WhatCannotReachAPartIsReportedOnceAtTheComposite) {
  const PassRun r = run(R"({"w":320,"h":240,"themes":{"panel":"#204060"},
      "styles":{"wide":{"text_align":"left","fg_color":"#FFFFFF"}},"objects":[
      {"type":"table","w":200,"columns":["A","B"],"rows":[["1","2"]],"style":"wide",
       "header_color":{"theme":"nope"}},
      {"type":"dropdown","w":100,"h":30,"options":["a"],"style":"gone"}]})");
  EXPECT_EQ(messages(r.diagnostics),
            (std::vector<std::string>{
                "KAVC-RS-UNSUPPORTED-FIELD $.styles.wide.text_align: field is not supported by table (style of $.objects[0])",
                R"(KAVC-RS-THEMES $.objects[0].header_color.theme: unknown theme "nope" (defined: ["panel"]))",
                R"(KAVC-RS-STYLES $.objects[1].style: unknown style "gone" (defined: ["wide"]))"}));
  EXPECT_EQ(r.diagnostics[0].path, "$.styles.wide.text_align");
  EXPECT_EQ(r.diagnostics[1].path, "$.objects[0].header_color.theme");
}

// Expansion must pass a value of the wrong type through unchanged, 255 as a number and true as a
// boolean. If it read colours as strings with a default, the mistake would vanish before the
// colour check could see it.
TEST(CompositeStyling, AColourThatIsNoStringStillReachesItsPart) {
  // The part's colour check then reports it like any other widget's, never a silent default.
  const PassRun r = run(R"({"w":320,"h":240,"objects":[
      {"type":"table","name":"t","w":200,"columns":["A"],"rows":[],"bg_color":255,"fg_color":true}]})");
  EXPECT_EQ(r.objects[named(r.objects, "t")]["bg_color"], 255);
  // The table has no rows, so the label found here is the header's cell. at(0) throws if there is
  // none, where [0] would be undefined.
  EXPECT_EQ(children_of(r.objects, named(r.objects, "t"), "label").at(0)["fg_color"], true);
}

// Both broken themes are used twice, by rects and a table, yet each is reported once, at its
// definition, and its users add no errors of their own. "#FF00" has the wrong length, while
// "#12345G" has the right one but ends in a character that is no hex digit.
TEST(ExpandThemes, AThemeValueThatIsNoColourIsReportedWhereItIsDefined) {
  const PassRun r = run(R"({"w":320,"h":240,
      "themes":{"panel":"#12345G","live":{"type":"color","default":"#FF00","dynamic":true}},"objects":[
      {"type":"rect","w":20,"h":20,"bg_color":{"theme":"panel"}},
      {"type":"rect","w":20,"h":20,"bg_color":{"theme":"live"},"border_color":{"theme":"live"}},
      {"type":"table","w":200,"columns":["A"],"rows":[],"bg_color":{"theme":"panel"}}]})");
  // "live" comes before "panel" although it is written second, because nlohmann::json keeps the
  // members of an object sorted by key.
  EXPECT_EQ(messages(r.diagnostics),
            (std::vector<std::string>{
                R"(KAVC-RS-THEMES $.themes.live.default: invalid color "#FF00"; expected #RRGGBB or #RRGGBBAA)",
                "KAVC-RS-THEMES $.themes.panel: color contains a non-hexadecimal channel"}));
  EXPECT_EQ(r.diagnostics[0].path, "$.themes.live.default");
  EXPECT_EQ(r.diagnostics[1].path, "$.themes.panel");
}

}  // namespace
}  // namespace kav::composite_styling_test
