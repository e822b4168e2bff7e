/*
 * Runs each composite expander directly on hand-written JSON and compares the parts it returns
 * with literal expectations, so a changed default size, generated name or part order fails here.
 * Most tests go through run(), which picks the expander and keeps its result and diagnostics
 * together in an Outcome. Parts are mostly read by position in the generated and overlay lists, so
 * their order is part of what is checked. Where a test compares whole parts, take_origins() first
 * has to strip the records of where members were written. Refused inputs go through refusal(),
 * which turns the one expected diagnostic into a single string. The last test works on a whole
 * objects array instead, checking how message lists without a name are told apart.
 */
#include "compiler/frontend/composites/composites.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/diagnostics/diagnostics.h"

namespace kav {
namespace {

using nlohmann::json;

// What one expander call produced. An empty result means no expansion, which can come with a
// diagnostic (a refusal) or with none at all, when the expander leaves the object as it is; tests
// tell the two apart by looking at both members. The index is kept so that refusal() can check
// which object the diagnostic points at.
struct Outcome {
  std::optional<CompositeExpansion> result;
  std::vector<Diagnostic> diagnostics;
  std::uint32_t index = 0;  ///< the composite's
};

// Selects the expander in run(). The expanders take different arguments, so a plain table of
// function pointers would not do; a new kind needs a value here and a case in the switch.
enum class Kind { Table, Msgbox, Tabview, Dropdown, Keyboard, MessageList };

// Calls one expander with the arguments it takes. The index is the composite's place in the
// objects array and shows up in generated names and parents. next_index, the place its first
// generated part would get, reaches only the tab view and the message list, and the screen size
// reaches only the message box; for the others these arguments change nothing.
Outcome run(Kind kind, const json& object, std::uint32_t index = 0, std::uint32_t next_index = 10,
        std::int64_t screen_w = 800, std::int64_t screen_h = 480) {
  Outcome out;
  out.index = index;
  // There is no default branch: a kind without a case would leave the result empty and the
  // diagnostics empty, which looks just like an expander that declined the object.
  switch (kind) {
    case Kind::Table: out.result = expand_table(object, index, out.diagnostics); break;
    case Kind::Msgbox: out.result = expand_msgbox(object, index, screen_w, screen_h, out.diagnostics); break;
    case Kind::Tabview: out.result = expand_tabview(object, index, next_index, out.diagnostics); break;
    case Kind::Dropdown: out.result = expand_dropdown(object, index, out.diagnostics); break;
    case Kind::Keyboard: out.result = expand_keyboard(object, index, out.diagnostics); break;
    case Kind::MessageList: out.result = expand_message_list(object, index, next_index, out.diagnostics); break;
  }
  return out;
}

/// Where each part says its members were written, by part (null for a part that says nothing);
/// the parts themselves without those records.
json take_origins(std::vector<json>& parts) {
  // Changes the parts it is given. A test that compares whole parts with JSON literals calls it
  // first, or the "__kav_origin" member would make each part that has one differ. A second call on
  // the same parts would return only nulls.
  json origins = json::array();
  for (json& part : parts) {
    origins.push_back(part.is_object() && part.contains("__kav_origin") ? part["__kav_origin"] : json());
    if (part.is_object()) part.erase("__kav_origin");
  }
  return origins;
}

/// The one diagnostic of a refused expansion, as "CODE message".
std::string refusal(const Outcome& r) {
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros return without a value and so
  // cannot stand in a function that returns a string.
  EXPECT_FALSE(r.result.has_value());
  // With none or several diagnostics the count is returned as text, so the caller's comparison
  // fails with a readable reason and index 0 is not read from an empty vector.
  if (r.diagnostics.size() != 1) return "diagnostics: " + std::to_string(r.diagnostics.size());
  const auto& d = r.diagnostics[0];
  // Placed where its message opens: on the composite's member, or on the composite.
  EXPECT_EQ(d.path, d.message.substr(0, d.message.find(": ")));
  EXPECT_EQ(d.object_index, r.index);
  EXPECT_EQ(d.severity, Severity::Error);
  return d.code + " " + d.message;
}

// Position and size as one array, for short comparisons. A member the part does not have becomes
// null, so a missing "x" does not pass for an "x" of 0.
json geometry(const json& object) {
  return json::array({object.value("x", json()), object.value("y", json()), object.value("w", json()),
                      object.value("h", json())});
}

// ---- Table ----

TEST(TableComposite, ExpandsHeaderRowsAndCells) {
  // The 3 among the columns is not a string and is dropped, which leaves two columns for the
  // weights 1 and 2. Of the 301 pixels the first gets 301 * 1 / 3 = 100 and the last takes the
  // remaining 201. Each label is inset by 12 on both sides: x 12 and width 76, then x 112 and
  // width 177.
  const json table = json::parse(R"({
      "type": "table", "columns": ["Name", 3, "Age"], "rows": [["Ann", ""], ["Bob", "7"]], "w": 301,
      "col_widths": [1, 2], "row_height": 30, "x": 5, "y": 6, "parent_name": "card", "parent": 2,
      "name": "people", "enabled": false
    })");
  Outcome r = run(Kind::Table, table, 4);
  ASSERT_TRUE(r.result.has_value());
  EXPECT_TRUE(r.diagnostics.empty());
  // Each text is said to be written where the table holds it; the header and grid colours too.
  EXPECT_EQ(take_origins(r.result->generated), json::parse(R"([
      {"members":{"bg_color":".header_color"}}, {"members":{"text":".columns[0]"}},
      {"members":{"text":".columns[2]"}}, {"members":{"bg_color":".grid_color"}},
      {"members":{"text":".rows[0][0]"}}, {"members":{"bg_color":".grid_color"}},
      {"members":{"text":".rows[1][0]"}}, {"members":{"text":".rows[1][1]"}}])"));
  // The height is the header plus two rows of 30. Both "parent_name" and "parent" were given; only
  // the name is passed on, and so the replacement has no "parent" here.
  EXPECT_EQ(r.result->replacement,
            json::parse(R"({
                "type": "container", "x": 5, "y": 6, "w": 301, "h": 90, "bg_color": "#16202E", "radius": 8,
                "parent_name": "card", "name": "people"
              })"));
  // Header background, header labels, then for each row a grid line one pixel high followed by its
  // cells. Ann's second cell is an empty string and makes no label, so the first row has one part
  // fewer than the second. The parts name the table by its index, 4, as their parent, and their
  // positions are relative to it.
  const json expected = json::parse(R"([
      {
        "type": "container", "parent": 4, "x": 0, "y": 0, "w": 301, "h": 30, "bg_color": "#243450",
        "radius": 8
      },
      {"type": "label", "parent": 4, "x": 12, "y": 0, "w": 76, "h": 30, "text": "Name", "fg_color": "#D0D8F0"},
      {
        "type": "label", "parent": 4, "x": 112, "y": 0, "w": 177, "h": 30, "text": "Age",
        "fg_color": "#D0D8F0"
      },
      {"type": "container", "parent": 4, "x": 0, "y": 30, "w": 301, "h": 1, "bg_color": "#30405C"},
      {"type": "label", "parent": 4, "x": 12, "y": 30, "w": 76, "h": 30, "text": "Ann", "fg_color": "#D0D8F0"},
      {"type": "container", "parent": 4, "x": 0, "y": 60, "w": 301, "h": 1, "bg_color": "#30405C"},
      {"type": "label", "parent": 4, "x": 12, "y": 60, "w": 76, "h": 30, "text": "Bob", "fg_color": "#D0D8F0"},
      {"type": "label", "parent": 4, "x": 112, "y": 60, "w": 177, "h": 30, "text": "7", "fg_color": "#D0D8F0"}
    ])");
  EXPECT_EQ(json(r.result->generated), expected);
  EXPECT_TRUE(r.result->overlay.empty());
}

// The font a table writes for itself is the font of its text: every cell label takes it, the
// containers do not (they draw no text).
TEST(TableComposite, CellLabelsTakeTheTablesFont) {
  const json table = json::parse(R"({
      "type": "table", "columns": ["Name", "Age"], "rows": [["Ann", "7"]], "w": 200,
      "font": "fonts/Inter.ttf", "font_size": 18
    })");
  const Outcome r = run(Kind::Table, table, 0);
  ASSERT_TRUE(r.result.has_value());
  // Counted so that the loop cannot pass by meeting no labels: two column titles and two cells
  // make the 4 expected below.
  std::size_t labels = 0;
  for (const json& widget : r.result->generated) {
    SCOPED_TRACE(widget.dump());
    const bool label = widget["type"] == "label";
    labels += label ? 1 : 0;
    EXPECT_EQ(widget.contains("font"), label);
    EXPECT_EQ(widget.contains("font_size"), label);
    if (label) {
      EXPECT_EQ(widget["font"], "fonts/Inter.ttf");
      EXPECT_EQ(widget["font_size"], 18);
    }
  }
  EXPECT_EQ(labels, 4u);
  EXPECT_FALSE(r.result->replacement.contains("font"));
  // Only what the table writes is passed on.
  const Outcome sized = run(Kind::Table, {{"columns", {"a"}}, {"rows", json::array()}, {"w", 50}, {"font_size", 12}});
  // With no rows the generated parts are the header background at 0 and the only column title at
  // 1, which is why the font is read from position 1.
  ASSERT_TRUE(sized.result.has_value());
  EXPECT_EQ(sized.result->generated[1]["font_size"], 12);
  EXPECT_FALSE(sized.result->generated[1].contains("font"));
}

TEST(TableComposite, EqualColumnsAndLastColumnRemainder) {
  struct Case {
    std::int64_t w;
    std::vector<std::int64_t> label_x;
    std::vector<std::int64_t> label_w;
  };
  // Without weights the columns are equal, rounded down, and the last takes what is left. A width
  // of 10 splits into 3, 3 and 4; less the inset of 24 the labels are -21, -21 and -20 wide. The
  // expander does not clamp such widths or refuse them.
  const Case cases[] = {{300, {12, 112, 212}, {76, 76, 76}}, {10, {12, 15, 18}, {-21, -21, -20}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    const Outcome r = run(Kind::Table, {{"columns", {"a", "b", "c"}}, {"rows", json::array()}, {"w", c.w}});
    ASSERT_TRUE(r.result.has_value());
    ASSERT_EQ(r.result->generated.size(), 4u);
    // There are no rows, so the height is that of the header alone, at the default row height of
    // 44.
    EXPECT_EQ(r.result->replacement["h"], 44);
    EXPECT_EQ(r.result->replacement["parent"], -1);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.result->generated[k + 1]["x"], c.label_x[k]);
      EXPECT_EQ(r.result->generated[k + 1]["w"], c.label_w[k]);
    }
  }
}

TEST(TableComposite, Refusals) {
  struct Case {
    json table;
    std::string expected;
  };
  const json rows = json::array();
  // The cases also pin the order of the checks: the table with a short second row has a width of 0
  // as well, yet it is the row that is reported. A row that is no array and a row with the wrong
  // number of strings get different messages. A width of 12.5 is refused like one of 0. The last
  // case overflows because a header and one row need twice INT64_MAX.
  const Case cases[] = {
      {{{"rows", rows}, {"w", 10}}, "KAVC-RS-TABLE $.objects[3].columns: expected a string array"},
      {{{"columns", json::array()}, {"rows", rows}, {"w", 10}}, "KAVC-RS-TABLE $.objects[3].columns: expected a string array"},
      {{{"columns", {"a"}}, {"w", 10}}, "KAVC-RS-TABLE-ROWS $.objects[3].rows: expected an array"},
      {{{"columns", {"a"}}, {"rows", {"x"}}, {"w", 10}}, "KAVC-RS-TABLE-ROWS $.objects[3].rows[0]: expected a string row"},
      {{{"columns", {"a", "b", "c"}}, {"rows", {{"a", "b", "c"}, {"a", "b"}}}, {"w", 0}},
       "KAVC-RS-TABLE-ROWS $.objects[3].rows[1]: expected len(columns) strings"},
      {{{"columns", {"a"}}, {"rows", {{1}}}, {"w", 10}}, "KAVC-RS-TABLE-ROWS $.objects[3].rows[0]: expected len(columns) strings"},
      {{{"columns", {"a"}}, {"rows", rows}, {"w", 0}}, "KAVC-RS-TABLE $.objects[3]: table requires w > 0"},
      {{{"columns", {"a"}}, {"rows", rows}, {"w", -5}}, "KAVC-RS-TABLE $.objects[3]: table requires w > 0"},
      {{{"columns", {"a"}}, {"rows", rows}, {"w", 12.5}}, "KAVC-RS-TABLE $.objects[3]: table requires w > 0"},
      {{{"columns", {"a", "b"}}, {"rows", rows}, {"w", 9}, {"col_widths", {1, 0}}},
       "KAVC-RS-TABLE-COL-WIDTHS $.objects[3].col_widths[1]: must be positive"},
      {{{"columns", {"a", "b"}}, {"rows", rows}, {"w", 9}, {"col_widths", {1, "2"}}},
       "KAVC-RS-TABLE-COL-WIDTHS $.objects[3].col_widths[1]: expected a number"},
      {{{"columns", {"a", "b"}}, {"rows", rows}, {"w", 9}, {"col_widths", {1}}},
       "KAVC-RS-TABLE-COL-WIDTHS $.objects[3].col_widths: one positive weight per column"},
      {{{"columns", {"a"}}, {"rows", {{"x"}}}, {"w", 9}, {"row_height", INT64_MAX}},
       "KAVC-RS-TABLE $.objects[3]: expanded geometry does not fit a signed 64-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table.dump());
    EXPECT_EQ(refusal(run(Kind::Table, c.table, 3)), c.expected);
  }
}

TEST(TableComposite, NoStringColumnsAndIgnoredWeights) {
  // Two numbers as columns leave no columns, and an empty row then has exactly the zero strings it
  // needs. The table still expands, and the number given as "col_widths" brings no refusal, unlike
  // an array of the wrong length.
  const Outcome r = run(Kind::Table, {{"columns", {1, 2}}, {"rows", {json::array()}}, {"w", 50}, {"col_widths", 3}});
  ASSERT_TRUE(r.result.has_value());
  ASSERT_EQ(r.result->generated.size(), 2u);  // header background and one grid line
  EXPECT_EQ(r.result->generated[1]["h"], 1);
}

// ---- Message box ----

TEST(MsgboxComposite, DefaultsOnAnEightHundredByFourEightyScreen) {
  // The 3 is no caption and makes no button. The box's own x of 40 is not used either: the panel
  // is centred on the screen, at (800 - 480) / 2 = 160 and (480 - 260) / 2 = 110.
  Outcome r = run(Kind::Msgbox, {{"type", "msgbox"}, {"buttons", {3, "OK"}}, {"x", 40}}, 4);
  ASSERT_TRUE(r.result.has_value());
  // What stays at the box's place in the array is an empty container without size, so the indexes
  // of the other objects hold. The visible parts are all in the overlay list, which the caller
  // appends after everything else.
  EXPECT_EQ(r.result->replacement, json::parse(R"({
      "type": "container", "x": 0, "y": 0, "w": 0, "h": 0, "__kav_placeholder": true, "parent": -1
    })"));
  EXPECT_TRUE(r.result->generated.empty());
  // The names come from the index: "__mb4" for the backdrop, and the panel puts "__" before and
  // "_panel" after that. A click on the backdrop shows the box that is already showing, so it
  // changes nothing and the box stays open. The button starts 24 in from the side, is 480 - 48 =
  // 432 wide, and ends 20 above the panel's bottom edge: 184 + 56 = 240.
  const json expected = json::parse(R"([
      {
        "type": "container", "x": 0, "y": 0, "w": 800, "h": 480, "bg_color": "#000000", "opacity": 150,
        "hidden": true, "name": "__mb4", "parent": -1,
        "events": [{"event": "click", "action": "show", "target_name": "__mb4"}]
      },
      {
        "type": "container", "parent_name": "__mb4", "name": "____mb4_panel", "x": 160, "y": 110, "w": 480,
        "h": 260, "bg_color": "#243048", "radius": 14
      },
      {
        "type": "button", "parent_name": "____mb4_panel", "x": 24, "y": 184, "w": 432, "h": 56, "text": "OK",
        "fg_color": "#FFFFFF", "bg_color": "#3A4A70", "radius": 10,
        "events": [{"event": "click", "action": "hide", "target_name": "__mb4"}],
        "__kav_msgbox_width": {"w": 480, "h": 260, "beside_text": 154, "screen_w": 800, "screen_h": 480,
            "groups": [{"part": "button", "count": 1, "beside": 48, "texts": [{"text": "OK", "h": 56, "align": "center"}]}]}
      }
    ])");
  // The caption is said to be written where the box holds it.
  EXPECT_EQ(take_origins(r.result->overlay), json::parse(R"([null, null, {"members":{"text":".buttons[1]"}}])"));
  // Compared only now that take_origins has removed the origin records; the literal does not list
  // them.
  EXPECT_EQ(json(r.result->overlay), expected);
}

TEST(MsgboxComposite, TitleTextCallbackAndButtons) {
  const json box = json::parse(R"({
      "buttons": ["Yes", "No", "Maybe"], "title": "Sure?", "text": "Really", "name": "ask",
      "callback": "on_ask", "dismissable": true, "hidden": false, "parent_name": "root",
      "disabled_opacity": 40, "w": 400, "h": 200
    })");
  Outcome r = run(Kind::Msgbox, box, 1, 10, 320, 240);
  ASSERT_TRUE(r.result.has_value());
  auto& overlay = r.result->overlay;
  // Backdrop, panel, title, text and three buttons, in that order. The positions used below depend
  // on it.
  ASSERT_EQ(overlay.size(), 7u);
  // The title's text was written as the box's title; the text's as its own text.
  EXPECT_EQ(take_origins(overlay)[2], json::parse(R"({"members":{"text":".title"}})"));
  // Every part whose text the box must hold says what shares its width and its height.
  const json width_room = json::parse(R"({"w": 400, "h": 200, "beside_text": 154, "screen_w": 320, "screen_h": 240,
      "groups": [
      {"part": "title and text", "count": 1, "beside": 48,
       "texts": [{"text": "Sure?", "h": 40, "align": "center"}, {"text": "Really"}]},
      {"part": "buttons", "count": 3, "beside": 80,
       "texts": [{"text": "Yes", "h": 56, "align": "center"}, {"text": "No", "h": 56, "align": "center"},
                 {"text": "Maybe", "h": 56, "align": "center"}]}]})");
  // Parts 2 to 6 are the ones with text. The record is checked once for all of them and then
  // erased, so that the whole-part comparisons further down need not repeat it. In it, the 48 kept
  // beside the title and text is the two side insets of 24; the 80 beside the buttons adds two
  // gaps of 16.
  for (const std::size_t part : {2, 3, 4, 5, 6}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(overlay[part]["__kav_msgbox_width"], width_room);
    overlay[part].erase("__kav_msgbox_width");
  }
  // "dismissable" turns the backdrop's click action from "show" into "hide", so a click beside the
  // panel closes the box.
  EXPECT_EQ(overlay[0]["events"][0]["action"], "hide");
  EXPECT_EQ(overlay[0]["hidden"], false);
  // The box keeps its place in "root"; the modal backdrop hangs from the screen.
  EXPECT_FALSE(overlay[0].contains("parent_name"));
  EXPECT_EQ(overlay[0]["parent"], -1);
  EXPECT_EQ(overlay[0]["disabled_opacity"], 40);
  EXPECT_EQ(r.result->replacement["parent_name"], "root");
  // A panel wider than the screen is still centred and not clamped: (320 - 400) / 2 = -40.
  EXPECT_EQ(geometry(overlay[1]), json({-40, 20, 400, 200}));
  EXPECT_EQ(overlay[2], json::parse(R"({
      "type": "label", "parent_name": "__ask_panel", "x": 24, "y": 18, "w": 352, "h": 40, "text": "Sure?",
      "fg_color": "#FFFFFF", "text_align": "center"
    })"));
  // The text part says how tall the box is and what the panel keeps beside the text: the
  // text's lowering measures whether it fits.
  EXPECT_EQ(overlay[3], json::parse(R"({
      "type": "label", "parent_name": "__ask_panel", "x": 24, "y": 66, "w": 352, "h": 46, "text": "Really",
      "fg_color": "#FFFFFF", "__kav_msgbox_text": {"h": 200, "beside_text": 154}
    })"));
  // BW = (400 - 48 - 32) / 3 = 106
  EXPECT_EQ(geometry(overlay[5]), json({146, 124, 106, 56}));
  // The callback comes before the hide, and its argument is the button's number counted from 0.
  EXPECT_EQ(overlay[5]["events"],
            json::parse(R"([
                {"event": "click", "action": "call", "target_name": "on_ask", "arg": 1},
                {"event": "click", "action": "hide", "target_name": "ask"}
              ])"));
}

// The title, the text and every button caption take the box's own font; the backdrop and
// the panel draw no text.
TEST(MsgboxComposite, EveryTextTakesTheBoxsFont) {
  const json box = json::parse(R"({
      "buttons": ["Yes", "No"], "title": "Sure?", "text": "Really", "font": "fonts/Inter.ttf", "font_size": 20
    })");
  const Outcome r = run(Kind::Msgbox, box, 1, 10, 800, 480);
  ASSERT_TRUE(r.result.has_value());
  const auto& overlay = r.result->overlay;
  ASSERT_EQ(overlay.size(), 6u);
  for (std::size_t i = 0; i < overlay.size(); ++i) {
    SCOPED_TRACE(overlay[i].dump());
    // Parts 0 and 1 are the backdrop and the panel; from 2 on each part shows text.
    const bool text = i >= 2;
    EXPECT_EQ(overlay[i].contains("font"), text);
    if (text) {
      EXPECT_EQ(overlay[i]["font"], "fonts/Inter.ttf");
      EXPECT_EQ(overlay[i]["font_size"], 20);
    }
  }
  EXPECT_FALSE(r.result->replacement.contains("font"));
}

TEST(MsgboxComposite, TwoButtonsAndRefusals) {
  const Outcome two = run(Kind::Msgbox, {{"buttons", {"A", "B"}}, {"callback", ""}});
  ASSERT_TRUE(two.result.has_value());
  // Without a title or a text the buttons follow the panel directly, at positions 2 and 3. Each is
  // (480 - 48 - 16) / 2 = 208 wide, so the second starts at 24 + 208 + 16 = 248.
  EXPECT_EQ(two.result->overlay[2]["x"], 24);
  EXPECT_EQ(two.result->overlay[3]["x"], 248);
  EXPECT_EQ(two.result->overlay[3]["w"], 208);
  // An empty callback counts as none: the only event left is the one that hides the box.
  EXPECT_EQ(two.result->overlay[3]["events"].size(), 1u);
  // An empty array, a value that is no array, no member at all (the null) and an array without a
  // single string are all refused with the same message.
  for (const json& buttons : {json::array(), json("OK"), json(), json({1, 2})}) {
    json box = {{"type", "msgbox"}};
    if (!buttons.is_null()) box["buttons"] = buttons;
    SCOPED_TRACE(box.dump());
    EXPECT_EQ(refusal(run(Kind::Msgbox, box, 2)),
              "KAVC-RS-MSGBOX $.objects[2].buttons: expected a non-empty string array");
  }
  // Only geometry that leaves the signed 64-bit range is refused; small or odd sizes pass on.
  EXPECT_EQ(refusal(run(Kind::Msgbox, {{"buttons", {"A"}}, {"w", INT64_MIN}}, 2)),
            "KAVC-RS-MSGBOX $.objects[2]: expanded geometry does not fit a signed 64-bit integer");
  const Outcome narrow = run(Kind::Msgbox, {{"buttons", {"A"}}, {"w", 10}, {"h", 10}}, 2, 10, 100000, 100000);
  ASSERT_TRUE(narrow.result.has_value());
  // The panel 10 wide is centred on the given screen of 100000: (100000 - 10) / 2.
  EXPECT_EQ(narrow.result->overlay[1]["x"], 49995);
}

// Whether a box holds its text is known only with the text's font: the text part is made at
// the height the panel leaves (none below the title's and buttons' bands) and measured when
// it is lowered, so the expansion itself says nothing of it.
TEST(MsgboxComposite, ATextPartIsMadeAtTheHeightThePanelLeavesAndMeasuredLater) {
  // The panel keeps 154 for itself: 66 above the text, a gap of 12, the buttons' 56 and the 20
  // below them. Heights of 100 and 154 therefore leave the text 0, 155 leaves it 1 and 260 leaves
  // it 106.
  for (const std::int64_t h : {100, 154, 155, 260}) {
    SCOPED_TRACE(h);
    const Outcome r = run(Kind::Msgbox, {{"buttons", {"OK"}}, {"text", "Saved"}, {"w", 300}, {"h", h}}, 3);
    ASSERT_TRUE(r.result.has_value());
    EXPECT_TRUE(r.diagnostics.empty());
    const json& text = r.result->overlay.at(2);
    EXPECT_EQ(text["text"], "Saved");
    EXPECT_EQ(text["h"], std::max<std::int64_t>(h - 154, 0));
    EXPECT_EQ(text["__kav_msgbox_text"], json({{"h", h}, {"beside_text", 154}}));
  }
}

// ---- Tab view ----

TEST(TabviewComposite, ThreeTabsOfThreeHundred) {
  const Outcome r = run(Kind::Tabview, {{"tabs", {"A", 7, "B", "C"}}, {"w", 300}, {"h", 200}, {"font", "title"}}, 4, 12);
  ASSERT_TRUE(r.result.has_value());
  const auto& g = r.result->generated;
  // One page flow, three buttons, three indicators and three pages, which gives the offsets 1, 4
  // and 7 used in the loop. The 7 among the tabs is not a string and makes none of these.
  ASSERT_EQ(g.size(), 10u);
  EXPECT_EQ(r.result->replacement, json::parse(R"({
      "type": "container", "x": 0, "y": 0, "w": 300, "h": 200, "bg_color": "#1A2434", "radius": 0,
      "hidden": false, "parent": -1
    })"));
  // The flow is the first generated part, so once appended it sits at next_index, here 12. The
  // buttons name that number as their parent, which is why the expander has to be told where its
  // parts will land.
  EXPECT_EQ(g[0], json::parse(R"({
      "type": "page_flow", "x": 0, "y": 0, "w": 300, "h": 200, "bg_color": "#00000000", "radius": 0,
      "name": "__tv4", "__kav_tabview": true, "page_count": 3, "selected": 0, "bar_height": 56,
      "axis": "horizontal", "cyclic": true, "stop_anywhere": false, "page_extent": 0, "hidden": false,
      "parent": -1
    })"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Three buttons share the width of 300 evenly and fill the bar, 56 high.
    EXPECT_EQ(geometry(g[1 + i]), json({100 * i, 0, 100, 56}));
    EXPECT_EQ(g[1 + i]["parent"], 12);
    EXPECT_EQ(g[1 + i]["font"], "title");
    EXPECT_EQ(g[1 + i]["name"], "____tv4_btn" + std::to_string(i));
    // Its title where "tabs" holds it, past the entry that is none.
    EXPECT_EQ(g[1 + i]["__kav_origin"], json({{"members", {{"text", ".tabs[" + std::to_string(i == 0 ? 0 : i + 1) + "]"}}}}));
    // The page number counts only the tabs that are strings, so it agrees with "page_count" and
    // not with the position in "tabs": "B" is page 1 though it is written at 2.
    EXPECT_EQ(g[1 + i]["events"],
              json({{{"event", "click"}, {"action", "set_page"}, {"target_name", "__tv4"}, {"arg", i}}}));
    // The indicator is half as wide as its button, centred under the caption, and ends one pixel
    // above the bottom of the bar: 51 + 4 = 55.
    EXPECT_EQ(geometry(g[4 + i]), json({100 * i + 25, 51, 50, 4}));
    EXPECT_EQ(g[4 + i]["__kav_tabview_indicator"], i);
    EXPECT_FALSE(g[4 + i].contains("font"));
    // Pages lie side by side, one view width apart, below the bar; they get the 200 - 56 = 144
    // that the bar leaves.
    EXPECT_EQ(geometry(g[7 + i]), json({300 * i, 56, 300, 144}));
    EXPECT_EQ(g[7 + i]["name"], "__tv4_tab" + std::to_string(i));
  }
}

TEST(TabviewComposite, VerticalPagesExtentAndParents) {
  const Outcome vertical = run(Kind::Tabview, {{"tabs", {"a", "b", "c"}}, {"w", 100}, {"h", 200}, {"axis", "vertical"},
                                            {"parent_name", "side"}, {"parent", 3}});
  ASSERT_TRUE(vertical.result.has_value());
  const auto& g = vertical.result->generated;
  // Three buttons in a width of 100 are 33 wide, rounded down, so the third starts at 66.
  EXPECT_EQ(geometry(g[1]), json({0, 0, 33, 56}));
  EXPECT_EQ(g[3]["x"], 66);
  // Vertical pages are stacked by the height left under the bar, 144: page 0 starts at 56, page 1
  // at 200 and page 2 at 344.
  EXPECT_EQ(geometry(g[8]), json({0, 200, 100, 144}));
  EXPECT_EQ(g[9]["y"], 344);
  EXPECT_EQ(g[0]["parent_name"], "side");
  EXPECT_FALSE(g[0].contains("parent"));

  const Outcome extent = run(Kind::Tabview, {{"tabs", {"a", "b", "c"}}, {"w", 320}, {"h", 100}, {"page_extent", 200}});
  ASSERT_TRUE(extent.result.has_value());
  // A given "page_extent" replaces the view's width as the distance between pages, so page 2
  // starts at 2 * 200 = 400 and not at 640.
  EXPECT_EQ(extent.result->generated[9]["x"], 400);
  EXPECT_EQ(extent.result->generated[0]["page_extent"], 200);
}

TEST(TabviewComposite, Refusals) {
  struct Case {
    json view;
    std::string expected;
  };
  // Two numbers as tabs pass as an array but leave no tabs, so it is the default selection of 0
  // that is refused. "stop_anywhere" clashes with a "cyclic" nobody wrote, because that is on by
  // default. Vertically the page extent is held against the height below the bar: 150 exceeds 200
  // - 56 = 144, and with a height of 20 the bar leaves less than nothing, so even the default
  // extent of 0 is too much.
  const Case cases[] = {
      {{{"tabs", json::array()}, {"w", 1}, {"h", 1}}, "KAVC-RS-TABVIEW $.objects[6].tabs: expected a non-empty string array"},
      {{{"tabs", {1, 2}}, {"w", 10}, {"h", 10}},
       "KAVC-RS-TABVIEW-SELECTED $.objects[6].selected: selected is out of range: there are no tabs, got 0"},
      {{{"tabs", {"a"}}, {"w", 12.5}, {"h", 10}}, "KAVC-RS-TABVIEW $.objects[6]: tabview requires w and h > 0"},
      {{{"tabs", {"a"}}, {"w", 10}}, "KAVC-RS-TABVIEW $.objects[6]: tabview requires w and h > 0"},
      {{{"tabs", {"a", "b", "c"}}, {"w", 10}, {"h", 10}, {"selected", 3}},
       "KAVC-RS-TABVIEW-SELECTED $.objects[6].selected: selected is out of range: the 3 tabs are numbered 0 to 2, "
       "got 3"},
      {{{"tabs", {"a"}}, {"w", 10}, {"h", 10}, {"selected", -1}},
       "KAVC-RS-TABVIEW-SELECTED $.objects[6].selected: selected is out of range: the one tab is numbered 0, got -1"},
      {{{"tabs", {"a"}}, {"w", 10}, {"h", 10}, {"stop_anywhere", true}},
       "KAVC-RS-TABVIEW-MOTION $.objects[6].stop_anywhere: cannot be combined with cyclic"},
      {{{"tabs", {"a"}}, {"w", 10}, {"h", 200}, {"axis", "vertical"}, {"page_extent", 150}},
       "KAVC-RS-TABVIEW-PAGE-EXTENT $.objects[6].page_extent: must not exceed the TabView viewport extent"},
      {{{"tabs", {"a"}}, {"w", 10}, {"h", 20}, {"axis", "vertical"}},
       "KAVC-RS-TABVIEW-PAGE-EXTENT $.objects[6].page_extent: must not exceed the TabView viewport extent"},
      {{{"tabs", {"a"}}, {"w", 10}, {"h", 10}, {"bar_height", INT64_MIN}},
       "KAVC-RS-TABVIEW $.objects[6]: expanded geometry does not fit a signed 64-bit integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.view.dump());
    EXPECT_EQ(refusal(run(Kind::Tabview, c.view, 6)), c.expected);
  }
  // Geometry beyond the runtime's 16-bit fields is passed on for lowering to judge.
  const Outcome many = run(Kind::Tabview, {{"tabs", json(std::vector<std::string>(300, "t"))}, {"w", 600}, {"h", 100}});
  ASSERT_TRUE(many.result.has_value()) << ::testing::PrintToString(many.diagnostics.size());
  EXPECT_TRUE(many.diagnostics.empty());
  // Where "tabs" is missing or is no array, the expander declines without a word, while an empty
  // array is refused with a diagnostic.
  for (const json& view : {json::object(), json({{"tabs", "A"}, {"w", 10}}), json({{"w", 10}})}) {
    const Outcome r = run(Kind::Tabview, view);
    EXPECT_FALSE(r.result.has_value());
    EXPECT_TRUE(r.diagnostics.empty());
  }
  // The same view as in the refused case, but with "cyclic" switched off, which makes
  // "stop_anywhere" acceptable.
  const Outcome slow = run(Kind::Tabview, {{"tabs", {"a"}}, {"w", 10}, {"h", 10}, {"stop_anywhere", true}, {"cyclic", false}});
  EXPECT_TRUE(slow.result.has_value());
}

// ---- Dropdown ----

TEST(DropdownComposite, OpensDownAndUp) {
  // The opening direction changes only where the panel sits; every other expectation in the loop
  // holds for both runs.
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up);
    json dropdown = json::parse(R"({
        "options": ["a", 1, "b", "c"], "w": 200, "h": 40, "x": 3, "hidden": true, "selected": 1,
        "callback": "picked", "grow": 2
      })");
    if (up) dropdown["open_direction"] = "up";
    Outcome r = run(Kind::Dropdown, dropdown, 2);
    ASSERT_TRUE(r.result.has_value());
    // Every text the parts show, and the characters the label keeps, were written in "options".
    std::vector<json> replacement{r.result->replacement};
    // take_origins works on a vector, so the replacement was copied into one of length 1. The
    // stripped copy is what the whole comparison below uses.
    EXPECT_EQ(take_origins(replacement), json::parse(R"([{"members":{"items":".options"}}])"));
    EXPECT_EQ(take_origins(r.result->generated),
              json::parse(R"([{"members":{"font_charset":".options","text":".options"}}, null, null])"));
    const json row = json::parse(R"({"members":{"text":".options"}})");
    EXPECT_EQ(take_origins(r.result->overlay), json({nullptr, nullptr, row, row, row}));
    // The replacement keeps the type "dropdown" but holds its texts as "items", without the
    // number. "selected" counts among those strings, so 1 is "b". A click on it toggles the panel
    // by name.
    EXPECT_EQ(replacement[0],
              json::parse(R"({
                  "type": "dropdown", "x": 3, "y": 0, "w": 200, "h": 40, "bg_color": "#2A3550", "radius": 8,
                  "name": "__dd2", "items": ["a", "b", "c"], "selected": 1, "parent": -1, "grow": 2,
                  "events": [{"event": "click", "action": "toggle", "target_name": "____dd2_panel"}]
                })"));
    const auto& g = r.result->generated;
    ASSERT_EQ(g.size(), 3u);
    // The label starts with "b", but picking a row sets another text on it. Its "font_charset"
    // therefore lists the characters of all the options, or a glyph needed later might not be
    // there.
    EXPECT_EQ(g[0], json::parse(R"({
        "type": "label", "parent_name": "__dd2", "x": 0, "y": 0, "w": 160, "h": 40, "text": "b",
        "fg_color": "#FFFFFF", "text_align": "center", "bind": "____dd2_label", "name": "____dd2_label",
        "font_charset": "abc"
      })"));
    // The arrow is two strokes of 6 by 6 that meet at x 180, half the dropdown's height in from
    // its right edge, and are centred vertically: (40 - 6) / 2 = 17.
    EXPECT_EQ(g[1], json::parse(R"({
        "type": "shape", "shape": "line", "parent_name": "__dd2", "x": 174, "y": 17, "w": 6, "h": 6,
        "border_color": "#FFFFFF", "border_width": 3, "line_direction": "tl_br"
      })"));
    EXPECT_EQ(g[2]["x"], 180);
    EXPECT_EQ(g[2]["line_direction"], "bl_tr");
    const auto& o = r.result->overlay;
    ASSERT_EQ(o.size(), 5u);
    // The panel is three rows of 40, since a row is as high as the dropdown unless told otherwise.
    // A gap of 4 separates the two: downwards it starts at 40 + 4 = 44, upwards at -(120 + 4) =
    // -124.
    EXPECT_EQ(o[0], json({{"type", "container"}, {"parent_name", "__dd2"}, {"x", 0}, {"y", up ? -124 : 44}, {"w", 200},
                          {"h", 120}, {"bg_color", "#2A3550"}, {"radius", 8}, {"hidden", true},
                          {"name", "____dd2_panel"}}));
    EXPECT_EQ(o[1]["events"], json({{{"event", "click"}, {"action", "hide"}, {"target_name", "____dd2_panel"}}}));
    // This part reaches far past the panel on all sides, from -4096 to 8192, so that a click
    // outside the rows still lands on something and closes the panel. It comes before the rows in
    // the list.
    EXPECT_EQ(geometry(o[1]), json({-4096, -4096, 12288, 12288}));
    // A row stores the value, calls the callback, changes the shown text and then closes the
    // panel. The argument is the row's number among the string options, the same count that
    // "selected" uses.
    EXPECT_EQ(o[3], json::parse(R"({
        "type": "label", "parent_name": "____dd2_panel", "x": 0, "y": 40, "w": 200, "h": 40, "text": "b",
        "fg_color": "#FFFFFF", "text_align": "center",
        "events": [
          {"event": "click", "action": "set_value", "target_name": "__dd2", "arg": 1},
          {"event": "click", "action": "call", "target_name": "picked", "arg": 1},
          {"event": "click", "action": "set_text", "target_name": "____dd2_label", "param": "b"},
          {"event": "click", "action": "hide", "target_name": "____dd2_panel"}
        ]
      })"));
  }
}

TEST(DropdownComposite, SmallHeightsAndItemHeight) {
  const Outcome twelve = run(Kind::Dropdown, {{"options", {"a"}}, {"w", 50}, {"h", 12}});
  ASSERT_TRUE(twelve.result.has_value());
  // The arrow shrinks with the height: strokes of 2 for a height of 12, again meeting half the
  // height in from the right edge, at 50 - 6 = 44.
  EXPECT_EQ(geometry(twelve.result->generated[1]), json({42, 5, 2, 2}));
  EXPECT_EQ(twelve.result->generated[1]["border_width"], 1);
  const Outcome three = run(Kind::Dropdown, {{"options", {"a"}}, {"w", 50}, {"h", 3}});
  ASSERT_TRUE(three.result.has_value());
  // At a height of 3 no pixel is left for the arrow, so the label is the only generated part.
  EXPECT_EQ(three.result->generated.size(), 1u);
  const Outcome items = run(Kind::Dropdown, {{"options", {"a", "b", "c", "d"}}, {"w", 50}, {"h", 20}, {"item_height", 30},
                                          {"callback", ""}});
  ASSERT_TRUE(items.result.has_value());
  // Four rows of the given 30, not of the dropdown's 20; the last one starts at 90. The empty
  // callback drops its event, which leaves three on each row.
  EXPECT_EQ(items.result->overlay[0]["h"], 120);
  EXPECT_EQ(items.result->overlay[5]["y"], 90);
  EXPECT_EQ(items.result->overlay[5]["events"].size(), 3u);
}

TEST(DropdownComposite, DynamicOptions) {
  const Outcome r = run(Kind::Dropdown, {{"options", {"ab", "cd"}}, {"w", 50}, {"h", 20}, {"dynamic_options", true},
                                      {"name", "dd"}, {"option_text_max_bytes", 8}});
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.result->replacement.value("dynamic_options", json()), true);
  EXPECT_EQ(r.result->replacement.value("option_text_max_bytes", json()), 8);
  const auto& o = r.result->overlay;
  // A dynamic option takes two parts where a fixed one takes one: an invisible hit area that holds
  // the events and a label whose text can be bound by name. With the panel and the part that
  // closes it, two options make 6.
  ASSERT_EQ(o.size(), 6u) << json(o).dump();
  EXPECT_EQ(o[2]["name"], "__dd_option_hit_0");
  EXPECT_EQ(o[2]["opacity"], 0);
  EXPECT_EQ(o[3]["name"], "__dd_option_0");
  EXPECT_EQ(o[3]["bind"], "__dd_option_0");
  EXPECT_FALSE(o[3].contains("events"));
  // Without a callback the text change is the second event. It carries the option's number next to
  // the initial text "cd".
  EXPECT_EQ(o[4]["events"][1]["__kav_dropdown_option"], 1);
  EXPECT_EQ(o[4]["events"][1]["param"], "cd");
}

TEST(DropdownComposite, TheLabelDeclaresTheCharactersOfFixedOptionsOnly) {
  // Each character once, in code point order, so "@ascii" is not read as the reserved word.
  const Outcome fixed = run(Kind::Dropdown, {{"options", {"@ascii", "Zo\u00e9", "ab"}}, {"w", 50}, {"h", 20}});
  ASSERT_TRUE(fixed.result.has_value());
  // The three options share some letters; "a" and "i" appear more than once but are listed once.
  // By code point "@" comes first, then the capital, then the small letters, with the accented one
  // last.
  EXPECT_EQ(fixed.result->generated[0]["font_charset"], "@Zabcios\u00e9");
  const Outcome dynamic = run(Kind::Dropdown, {{"options", {"ab"}}, {"w", 50}, {"h", 20}, {"dynamic_options", true}});
  ASSERT_TRUE(dynamic.result.has_value());
  EXPECT_FALSE(dynamic.result->generated[0].contains("font_charset"));
}

TEST(DropdownComposite, Refusals) {
  const std::string capacity =
      "KAVC-RS-DROPDOWN-TEXT-CAPACITY $.objects[5]: option_text_max_bytes requires dynamic_options and must cover "
      "every initial UTF-8 label (1..65535 bytes)";
  struct Case {
    json dropdown;
    std::string expected;
  };
  // One option over the limit and exactly at it. The larger list is refused for its count; the one
  // at the limit expands when the options are fixed, as checked at the end of this test.
  const json many = json(std::vector<std::string>(65536, "x"));
  const json limit = json(std::vector<std::string>(65535, "x"));
  // A number among fixed options is skipped, but among dynamic ones it is refused. Text capacity
  // is counted in UTF-8 bytes, not characters: four accented letters take 8, so a limit of 7 is
  // refused here and 8 is accepted below. Without a given limit, a label of 129 bytes is already
  // too long. Giving a limit without dynamic options is refused too.
  const Case cases[] = {
      {{{"w", 10}, {"h", 10}}, "KAVC-RS-DROPDOWN $.objects[5].options: expected a non-empty string array"},
      {{{"options", "a"}, {"w", 10}, {"h", 10}}, "KAVC-RS-DROPDOWN $.objects[5].options: expected a non-empty string array"},
      {{{"options", json::array()}}, "KAVC-RS-DROPDOWN $.objects[5].options: expected a non-empty string array"},
      {{{"options", {"a", 1}}, {"dynamic_options", true}, {"w", 10}, {"h", 10}},
       "KAVC-RS-DROPDOWN-TEXT $.objects[5].options: dynamic options require strings without embedded NUL bytes"},
      {{{"options", {std::string("a\0b", 3)}}, {"dynamic_options", true}, {"w", 10}, {"h", 10}},
       "KAVC-RS-DROPDOWN-TEXT $.objects[5].options: dynamic options require strings without embedded NUL bytes"},
      {{{"options", {1, 2}}, {"w", 10}, {"h", 10}},
       "KAVC-RS-DROPDOWN-SELECTED $.objects[5].selected: selected is out of range: there are no options, got 0"},
      {{{"options", many}, {"w", 10}, {"h", 10}}, "KAVC-RS-DROPDOWN-OPTIONS $.objects[5].options: exceeds the 65535-option runtime limit"},
      {{{"options", limit}, {"w", 10}, {"h", 10}, {"dynamic_options", true}}, capacity},
      {{{"options", {std::string(129, 'x')}}, {"w", 10}, {"h", 10}, {"dynamic_options", true}}, capacity},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"dynamic_options", true}, {"option_text_max_bytes", 0}}, capacity},
      {{{"options", {"\u00e9\u00e9\u00e9\u00e9"}}, {"w", 10}, {"h", 10}, {"dynamic_options", true}, {"option_text_max_bytes", 7}}, capacity},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"option_text_max_bytes", 64}}, capacity},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"dynamic_options", false}, {"option_text_max_bytes", 64}}, capacity},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"dynamic_options", "yes"}}, capacity},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"dynamic_options", true}, {"option_text_max_bytes", 1.5}}, capacity},
      {{{"options", {"a"}}, {"w", 0}, {"h", 10}}, "KAVC-RS-DROPDOWN $.objects[5]: dropdown requires w and h > 0"},
      {{{"options", {"a"}}, {"w", 10}, {"h", 10}, {"open_direction", "Up"}},
       "KAVC-RS-DROPDOWN-DIRECTION $.objects[5].open_direction: expected 'down' or 'up'"},
      {{{"options", {"a", "b"}}, {"w", 10}, {"h", 10}, {"item_height", INT64_MAX}},
       "KAVC-RS-DROPDOWN $.objects[5]: expanded geometry does not fit a signed 64-bit integer"},
  };
  for (const auto& c : cases) {
    // Shortened because one of the cases holds 65536 options and would flood the trace.
    SCOPED_TRACE(c.dropdown.dump().substr(0, 200));
    EXPECT_EQ(refusal(run(Kind::Dropdown, c.dropdown, 5)), c.expected);
  }
  // An object with "items" already has the form the expander itself writes, so it is left alone
  // without a diagnostic, even though its "options" are not an array.
  const Outcome items = run(Kind::Dropdown, {{"items", {"a"}}, {"options", 3}});
  EXPECT_FALSE(items.result.has_value());
  EXPECT_TRUE(items.diagnostics.empty());
  // Exactly 65535 options are accepted; their rows reach far past the 16-bit range, which is
  // for lowering to judge, not the expander.
  const Outcome full = run(Kind::Dropdown, {{"options", limit}, {"w", 10}, {"h", 10}}, 5);
  ASSERT_TRUE(full.result.has_value());
  EXPECT_TRUE(full.diagnostics.empty());
  // The panel and the part that closes it come first, then one row per option. The last row is
  // therefore at position 1 + 65535, and its y is 65534 * 10 = 655340.
  ASSERT_EQ(full.result->overlay.size(), 2u + 65535u);
  EXPECT_EQ(full.result->overlay[1 + 65535]["y"], 655340);
  EXPECT_EQ(full.result->overlay[0]["h"], 655350);  // the panel
  const Outcome tall = run(Kind::Dropdown, {{"options", {"a", "b"}}, {"w", 10}, {"h", 10}, {"item_height", 40000}});
  ASSERT_TRUE(tall.result.has_value());
  EXPECT_EQ(tall.result->overlay[3]["y"], 40000);
  // Only a string is checked as a direction: the number 1 is accepted, while "Up" with a capital
  // is refused above.
  EXPECT_TRUE(run(Kind::Dropdown, {{"options", {"a"}}, {"w", 10}, {"h", 10}, {"open_direction", 1}}).result.has_value());
  EXPECT_TRUE(run(Kind::Dropdown, {{"options", {"\u00e9\u00e9\u00e9\u00e9"}}, {"w", 10}, {"h", 10},
                                    {"dynamic_options", true}, {"option_text_max_bytes", 8}})
                  .result.has_value());
}

// ---- Keyboard ----

TEST(KeyboardComposite, ThreeHundredTwentyByTwoHundred) {
  Outcome r = run(Kind::Keyboard, {{"w", 320}, {"h", 200}, {"x", 7}}, 3);
  ASSERT_TRUE(r.result.has_value());
  EXPECT_EQ(r.result->replacement,
            json::parse(R"({
                "type": "container", "x": 7, "y": 0, "w": 320, "h": 200, "name": "kb3", "parent": -1
              })"));
  auto& g = r.result->generated;
  // Three pages, each a container followed by its keys: 1 + 31 for the lower page, the same for
  // the upper one, and 1 + 34 for the symbols. They start at 0, 32 and 64.
  ASSERT_EQ(g.size(), 99u);
  // No caption here was written by the author: each is the keyboard's own, in its font.
  const json origins = take_origins(g);
  const json own = json::parse(R"({"members":{"text":".font"}})");
  for (std::size_t k = 0; k < g.size(); ++k)
    EXPECT_EQ(origins[k], g[k]["type"] == "button" ? own : json()) << k;
  EXPECT_EQ(g[0], json::parse(R"({
      "type": "container", "parent": 3, "x": 0, "y": 0, "w": 320, "h": 200, "bg_color": "#141a26",
      "name": "kb3_lower"
    })"));
  EXPECT_EQ(g[32]["name"], "kb3_upper");
  // The pages lie on top of each other, so only the lower one may start out visible.
  EXPECT_EQ(g[32]["hidden"], true);
  EXPECT_EQ(g[64]["name"], "kb3_sym");
  // Lower page rows.
  EXPECT_EQ(g[1], json::parse(R"({
      "type": "button", "parent_name": "kb3_lower", "x": 11, "y": 0, "w": 28, "h": 48, "bg_color": "#2A3550",
      "radius": 10, "text": "q", "fg_color": "#FFFFFF", "name": "kb3_lower_key_0_0",
      "events": [{"event": "click", "action": "call", "target_name": "kb3_key", "arg": 113}]
    })"));
  // Ten keys of 28 with gaps of 2 take 298 of the 320 pixels, and the row is centred with 11 on
  // the left. Each next key is 30 further on.
  EXPECT_EQ(g[2]["x"], 41);
  EXPECT_EQ(g[3]["x"], 71);
  // Each row is centred by itself. Nine keys of 31 with eight gaps of 2 take 295, which puts this
  // row at 12. The row height is (200 - 3 * 2) / 4 = 48, so the rows are 50 apart.
  EXPECT_EQ(geometry(g[11]), json({12, 50, 31, 48}));
  EXPECT_EQ(geometry(g[20]), json({12, 100, 42, 48}));  // shift
  EXPECT_EQ(g[20]["text"], "ABC");
  // A key that changes pages sends nothing to the callback: it hides its own page and shows the
  // other, so one page stays visible.
  EXPECT_EQ(g[20]["events"], json::parse(R"([
      {"event": "click", "action": "hide", "target_name": "kb3_lower"},
      {"event": "click", "action": "show", "target_name": "kb3_upper"}
    ])"));
  EXPECT_EQ(geometry(g[21]), json({56, 100, 28, 48}));
  EXPECT_EQ(g[28]["w"], 42);  // delete
  // Keys without a printable character send control codes through the same callback as the
  // letters: 8 for delete here and 13 for ok below.
  EXPECT_EQ(g[28]["events"][0]["arg"], 8);
  EXPECT_EQ(g[28]["bg_color"], "#503038");
  EXPECT_EQ(geometry(g[29]), json({11, 150, 59, 48}));  // symbols
  EXPECT_EQ(g[29]["font_size"], 16);
  // The space key takes what its neighbours leave: 59 + 176 + 59 and two gaps of 2 make 298,
  // centred at 11.
  EXPECT_EQ(geometry(g[30]), json({72, 150, 176, 48}));  // space
  EXPECT_EQ(g[30]["events"][0]["arg"], 32);
  EXPECT_EQ(geometry(g[31]), json({250, 150, 59, 48}));  // ok
  EXPECT_EQ(g[31]["events"][0]["arg"], 13);
  EXPECT_FALSE(g[31].contains("font_size"));
  // Upper page.
  EXPECT_EQ(g[33]["text"], "Q");
  EXPECT_EQ(g[33]["events"][0]["arg"], 81);
  EXPECT_EQ(g[52]["text"], "abc");
  // Symbol page: the double quote sends 34, the bottom row is letters, space, delete, ok.
  EXPECT_EQ(g[64 + 1 + 20 + 6]["text"], "\"");
  EXPECT_EQ(g[64 + 1 + 20 + 6]["events"][0]["arg"], 34);
  EXPECT_EQ(g[95]["name"], "kb3_sym_key_3_0");
  EXPECT_EQ(g[95]["events"], json::parse(R"([
      {"event": "click", "action": "hide", "target_name": "kb3_sym"},
      {"event": "click", "action": "show", "target_name": "kb3_lower"}
    ])"));
  EXPECT_EQ(g[98]["name"], "kb3_sym_key_3_3");
}

TEST(KeyboardComposite, IconsFontsLabelsAndParents) {
  const json keyboard = json::parse(R"({
      "w": 320, "h": 200, "delete_icon": "del.png", "font_size": 14, "shift_label": "^",
      "parent_name": "panel", "parent": 1, "hidden": true, "enabled": false, "name": "k"
    })");
  Outcome r = run(Kind::Keyboard, keyboard);
  ASSERT_TRUE(r.result.has_value());
  auto& g = r.result->generated;
  // Three more parts than without an icon: each page has a delete key, and each of these gets an
  // image.
  ASSERT_EQ(g.size(), 102u);
  const json origins = take_origins(g);
  EXPECT_EQ(origins[20], json::parse(R"({"members":{"text":".shift_label"}})"));  // the caption given
  EXPECT_EQ(origins[27], json::parse(R"({"members":{"text":".font"}})"));  // a letter
  EXPECT_EQ(origins[28], json::parse(R"({"members":{"text":".font"}})"));  // delete, its icon for a caption
  EXPECT_EQ(origins[29], json());  // the icon
  EXPECT_EQ(r.result->replacement["parent_name"], "panel");
  // As with the other composites, a given "parent_name" leaves out the numeric parent.
  EXPECT_FALSE(r.result->replacement.contains("parent"));
  EXPECT_EQ(r.result->replacement["hidden"], true);
  EXPECT_EQ(r.result->replacement["enabled"], false);
  EXPECT_EQ(g[20]["text"], "^");
  EXPECT_EQ(g[28]["text"], "");
  // The image follows its key in the list and shifts the later positions by one. It is centred on
  // the 42 by 48 key, at (42 - 30) / 2 = 6 and (48 - 26) / 2 = 11. It repeats the key's events, so
  // that a tap on the picture does the same as a tap beside it.
  EXPECT_EQ(g[29], json({{"type", "image"}, {"parent_name", "k_lower_key_2_8"}, {"x", 6}, {"y", 11}, {"w", 30},
                         {"h", 26}, {"image", "del.png"}, {"events", g[28]["events"]}}));
  EXPECT_EQ(g[1]["font_size"], 14);
  EXPECT_EQ(g[30]["font_size"], 14);  // symbols key without function_font_size
}

TEST(KeyboardComposite, SizesAndRefusals) {
  const Outcome small = run(Kind::Keyboard, {{"w", 100}, {"h", 100}});
  ASSERT_TRUE(small.result.has_value());
  // Three gaps of 2 leave 94 for four rows, which gives 23 after rounding down.
  EXPECT_EQ(small.result->generated[1]["h"], 23);
  // The smallest height that passes: (38 - 6) / 4 = 8 for a key. At 37, refused below, the keys
  // would be 7 high.
  EXPECT_TRUE(run(Kind::Keyboard, {{"w", 300}, {"h", 38}}).result.has_value());
  const Outcome wide = run(Kind::Keyboard, {{"w", 384}, {"h", 200}});
  ASSERT_TRUE(wide.result.has_value());
  // At this width the gap is 3 and no longer 2, so the second row starts at 3 + 47 = 50.
  EXPECT_EQ(wide.result->generated[11]["y"], 3 + (200 - 9) / 4);  // gap 3
  EXPECT_EQ(refusal(run(Kind::Keyboard, {{"h", 100}}, 9)), "KAVC-RS-KEYBOARD $.objects[9]: keyboard requires w and h > 0");
  EXPECT_EQ(refusal(run(Kind::Keyboard, {{"w", 300}, {"h", 37}}, 9)),
            "KAVC-RS-KEYBOARD $.objects[9]: keyboard too small for 4 key rows");
  EXPECT_EQ(refusal(run(Kind::Keyboard, {{"w", 22}, {"h", 100}}, 9)),
            "KAVC-RS-KEYBOARD $.objects[9]: keyboard too small for 4 key rows");
  // Each size refusal names the side to change.
  for (const auto& [size, side] : std::vector<std::pair<json, std::string>>{
           {{{"h", 100}}, "w"}, {{{"w", 100}, {"h", 0}}, "h"}, {{{"w", 300}, {"h", 37}}, "h"}, {{{"w", 22}, {"h", 100}}, "w"}}) {
    SCOPED_TRACE(size.dump());
    const Outcome refused = run(Kind::Keyboard, size, 9);
    ASSERT_EQ(refused.diagnostics.size(), 1u);
    // The message speaks of both sides or of none, so only this member tells which one is at
    // fault. The expansion step compares it with the sides left to a layout when it adds why the
    // layout gives no size; without it that reason would be missing.
    EXPECT_EQ(refused.diagnostics[0].property, side);
  }
  // The expander sets no upper bound: a keyboard this large expands without a diagnostic.
  const Outcome huge = run(Kind::Keyboard, {{"w", 2000000}, {"h", 100000}}, 9);
  ASSERT_TRUE(huge.result.has_value());
  EXPECT_TRUE(huge.diagnostics.empty());
  EXPECT_EQ(huge.result->replacement["w"], 2000000);
}

// ---- Message list ----

TEST(MessageListComposite, ThreeHundredByFourHundred) {
  Outcome r = run(Kind::MessageList, {{"type", "message_list"}, {"w", 300}, {"h", 400}, {"x", 10.5},
                                    {"callback", "on_row"}, {"font", "body"}},
                    2, 20);
  ASSERT_TRUE(r.result.has_value());
  // Unlike most composites the list keeps its own type; it gains a template name and its settings
  // written out. The fractional x is passed on as given, not rounded.
  EXPECT_EQ(r.result->replacement,
            json::parse(R"({
                "type": "message_list", "parent": -1, "name": "message_list", "x": 10.5, "y": 0, "w": 300,
                "h": 400, "row_template": "__message_list_message_row", "item_height": 29, "item_count": 0,
                "scroll_snapshot": true, "font": "body", "bubble_radius": 14, "bubble_padding_x": 14,
                "bubble_padding_y": 10, "message_gap": 8, "side_margin": 12, "max_bubble_width": 228,
                "max_message_height": 320, "callback": "on_row"
              })"));
  // One row template and its two members, which name it by next_index, 20. With the gap of 8, a
  // row of 29 holds a bubble of at least 21 and a row of 320 one of at most 312. The narrowest
  // bubble, 29 wide, may move right until 12 remain at the edge: 300 - 12 - 29 = 259. The text
  // sits inside the bubble's padding, at 12 + 14 = 26 and 10.
  const json expected = json::parse(R"([
      {
        "type": "container", "parent": -1, "x": 0, "y": 0, "w": 300, "h": 320,
        "template": "__message_list_message_row", "max_instances": 17, "item_height": 29, "item_count": 0,
        "callback": "on_row"
      },
      {
        "type": "container", "parent": 20, "name": "bubble", "x": {"default": 12, "min": 12, "max": 259},
        "y": 0, "w": {"default": 29, "min": 29, "max": 228}, "h": {"default": 21, "min": 21, "max": 312},
        "radius": 14, "bg_color": "#E9EDF3", "dynamic_color": true
      },
      {
        "type": "label", "parent": 20, "name": "message_text", "x": 26, "y": 10, "w": 248, "h": 292,
        "text": " ", "fg_color": "#111827", "dynamic_color": true, "font": "body"
      }
    ])");
  // The label's first text is the list's own, in the list's font.
  EXPECT_EQ(take_origins(r.result->generated), json::parse(R"([null, null, {"members":{"text":".font"}}])"));
  EXPECT_EQ(json(r.result->generated), expected);
}

TEST(MessageListComposite, SettingsAndRefusals) {
  const std::string area = "KAVC-RS-MESSAGE-LIST $.objects[1]: message_list geometry leaves no valid bubble area";
  struct Case {
    json list;
    std::string expected;  // empty: expands
  };
  // Pairs close to a limit show where it lies: a width of 99 expands and 90 does not; a message
  // height of 29 equals the default row height and is refused, while 30 passes. Negative values
  // are not all treated alike: a "max_bubble_width" or "bubble_padding_x" below zero still
  // expands, but a negative "item_height" is refused.
  const Case cases[] = {
      {{{"w", 99}, {"h", 10}}, ""},
      {{{"w", 90}, {"h", 10}}, area},
      {{{"w", 300}, {"h", 10}, {"max_bubble_width", 300}}, area},
      {{{"w", 300}, {"h", 10}, {"max_bubble_width", -3}}, ""},
      {{{"w", 300}, {"h", 10}, {"bubble_padding_x", -5}}, ""},
      {{{"w", 300}, {"h", 10}, {"item_height", -4}}, area},
      {{{"w", 300}, {"h", 10}, {"max_message_height", 29}}, area},
      {{{"w", 300}, {"h", 10}, {"max_message_height", 30}}, ""},
      {{{"h", 10}}, "KAVC-RS-MESSAGE-LIST $.objects[1]: message_list requires w and h > 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list.dump());
    const Outcome r = run(Kind::MessageList, c.list, 1);
    if (c.expected.empty())
      EXPECT_TRUE(r.result.has_value());
    else
      EXPECT_EQ(refusal(r), c.expected);
  }
  struct Instances {
    std::int64_t h;
    std::int64_t expected;
  };
  // The number of instances is the rows needed to fill the height, rounded up, plus 3: 10 / 29
  // gives 1 + 3 = 4, and 580 / 29 gives exactly 20 + 3 = 23. An "item_height" of 0 thus counts as
  // the default 29. The result is capped at 65535, which the largest height reaches.
  for (const auto& c : {Instances{10, 4}, Instances{580, 23}, Instances{INT64_MAX, 65535}}) {
    const Outcome r = run(Kind::MessageList, {{"w", 300}, {"h", c.h}, {"item_height", 0}});
    ASSERT_TRUE(r.result.has_value());
    EXPECT_EQ(r.result->generated[0]["max_instances"], c.expected);
  }
  const Outcome own = run(Kind::MessageList, {{"w", 300}, {"h", 10}, {"row_template", "chat_row"},
                                            {"scroll_snapshot", "no"}, {"bubble_padding_x", -5}});
  ASSERT_TRUE(own.result.has_value());
  // With a "row_template" of its own the list uses that name, and no template parts are generated.
  EXPECT_TRUE(own.result->generated.empty());
  EXPECT_EQ(own.result->replacement["row_template"], "chat_row");
  // A value of the wrong type does not switch the snapshot off: "no" is not a boolean, so the
  // default of true stays.
  EXPECT_EQ(own.result->replacement["scroll_snapshot"], true);
  // A colour the list does not write is not filled in with a default.
  EXPECT_FALSE(own.result->replacement.contains("bg_color"));
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(MessageListComposite, SecondNamelessListIsRenamed) {
  json objects = json::parse(R"([
      {"type": "message_list"},
      {"type": "label"},
      {"type": "message_list", "name": ""},
      {"type": "message_list", "name": "chat"},
      {"type": "message_list"}
    ])");
  std::vector<Diagnostic> diagnostics;
  // Works on the array in place. Names generated for a list's parts derive from its own name, so
  // two lists under the default name would produce the same ones; that is why expansion calls this
  // before the first pass.
  name_unnamed_message_lists(objects, diagnostics);
  // The first nameless list is left as it is and keeps the default name to itself; only later ones
  // have to give way.
  EXPECT_FALSE(objects[0].contains("name"));
  // An empty name counts as no name. The number added is the object's index in the array and not a
  // running count, so the last list becomes "message_list_4" although it is the third without a
  // name.
  EXPECT_EQ(objects[2]["name"], "message_list_2");
  EXPECT_EQ(objects[3]["name"], "chat");
  EXPECT_EQ(objects[4]["name"], "message_list_4");
  // One warning for each list renamed, at 2 and 4. The first nameless list and the one called
  // "chat" bring none.
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-MESSAGE-LIST");
  EXPECT_EQ(diagnostics[0].message,
            "$.objects[2]: another message_list already uses the name message_list; this one is named message_list_2");
}

}  // namespace
}  // namespace kav
