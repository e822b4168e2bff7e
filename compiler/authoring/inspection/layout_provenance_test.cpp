/*
 * Checks the origins and geometry reported for each object after expansion and layout. Scenes go
 * through the front end with a listening record, and the tests read the record's document
 * directly, before any content id is added. They cover values written on the object, taken from
 * styles, themes or bounded defaults, and computed by a layout, as well as the shortened view of
 * long values. The last case places a foreign object in front of the scene's own to check the
 * offset.
 */
#include "compiler/authoring/inspection/inspection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::compact_json;

using kav::testing::json_of;

// Reads `inspection` without consuming the record, so the document has no content id. EXPECT is
// used because a gtest ASSERT needs a function returning void; the first finding becomes the
// failure message.
nlohmann::json inspected(std::string_view text) {
  InspectionRecord record(FileReads(), text, std::nullopt, 0);
  const std::vector<Diagnostic> diagnostics = kav::testing::expand_with_record(text, record);
  EXPECT_TRUE(record.inspection.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].message);
  return record.inspection.value_or(nlohmann::json::object());
}

// Returns a reference into `document`, so the document has to be kept in a variable by the caller.
const nlohmann::json& property(const nlohmann::json& document, std::size_t id, const char* key) {
  return document["nodes"][id]["properties"][key];
}

// Three rects in front put the label at index 3, so a pointer that always said object 0 would be
// noticed.
TEST(ValueOrigin, AuthoredMembersPointIntoTheSceneFile) {
  const nlohmann::json document = inspected(R"({"w":100,"h":100,"objects":[
    {"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1},
    {"type":"label","x":4,"y":0,"w":40,"h":10,"text":"Hi"}]})");
  EXPECT_EQ(compact_json(property(document, 3, "text")),
            R"({"origin":"authored","source":{"file":0,"pointer":"/objects/3/text"},"value":"Hi","value_complete":true})");
  // "name", "type", "parent" and bookkeeping members are no properties.
  EXPECT_FALSE(document["nodes"][3]["properties"].contains("type"));
}

// The object has a radius of its own, so the style's 4 is passed over and its origin stays
// "authored"; only the missing colour comes from the style. The slash in the style name appears as
// "~1" in the pointer.
TEST(ValueOrigin, AStyleOnlyFillsWhatTheObjectLacked) {
  const nlohmann::json document = inspected(R"({"w":100,"h":100,
    "styles":{"card/x":{"bg_color":"#112233","radius":4}},
    "objects":[{"type":"rect","style":"card/x","w":10,"h":10,"radius":2}]})");
  EXPECT_EQ(compact_json(property(document, 0, "bg_color")["source"]), R"({"file":0,"pointer":"/styles/card~1x/bg_color"})");
  EXPECT_EQ(property(document, 0, "bg_color")["origin"], "style");
  EXPECT_EQ(property(document, 0, "radius")["origin"], "authored");
}

// One theme is a bare value, the other an object with a default. The source of the first is the
// theme entry itself, that of the second its "default" member.
TEST(ValueOrigin, ThemeReferencesNameTheThemeAndKeepTheirDeclaration) {
  const nlohmann::json document = inspected(R"({"w":100,"h":100,
    "themes":{"accent":"#ff8800","live":{"type":"color","default":"#112233","dynamic":true}},
    "objects":[{"type":"rect","w":10,"h":10,"bg_color":{"theme":"accent"},"border_color":{"theme":"live"}}]})");
  const nlohmann::json& bg = property(document, 0, "bg_color");
  EXPECT_EQ(bg["origin"], "theme");
  EXPECT_EQ(compact_json(bg["source"]), R"({"file":0,"pointer":"/themes/accent"})");
  // The source says where the colour comes from, and declared_at where the object asked for it.
  // Someone editing needs both places.
  EXPECT_EQ(compact_json(bg["declared_at"]), R"({"file":0,"pointer":"/objects/0/bg_color"})");
  // The declared value is the reference object {"theme":"accent"}, shown in summary: its kind, its
  // single key and its length.
  EXPECT_EQ(compact_json(bg["declared_value"]), R"({"keys":["theme"],"kind":"object","length":1})");
  EXPECT_EQ(compact_json(property(document, 0, "border_color")["source"]), R"({"file":0,"pointer":"/themes/live/default"})");
}

// The width in use is the 10 inside the bounds object, so the source goes one level deeper than
// the declaration: "/w/default" against "/w".
TEST(ValueOrigin, BoundedDefaultsPointAtTheirDefault) {
  const nlohmann::json document = inspected(R"({"w":100,"h":100,
    "objects":[{"type":"rect","name":"bar","w":{"default":10,"min":1,"max":50},"h":10}]})");
  const nlohmann::json& w = property(document, 0, "w");
  EXPECT_EQ(w["origin"], "bounded_default");
  EXPECT_EQ(compact_json(w["source"]), R"({"file":0,"pointer":"/objects/0/w/default"})");
  EXPECT_EQ(compact_json(w["declared_at"]), R"({"file":0,"pointer":"/objects/0/w"})");
}

TEST(ValueView, SummarisesContainersAndCutsLongTexts) {
  const std::string long_text(161, 'a');
  const std::string exact(160, 'b');
  nlohmann::json many = nlohmann::json::object();
  // Starting at 100 gives all keys three digits, so alphabetical and numeric order agree. The 32
  // keys shown are k100 to k131, while the length still reports all 40.
  for (int i = 0; i < 40; ++i) many["k" + std::to_string(100 + i)] = i;
  EXPECT_EQ(compact_json(inspection_value_view(json_of("[1,2,3]"))), R"({"kind":"array","length":3})");
  const nlohmann::json view = inspection_value_view(many);
  EXPECT_EQ(view["keys"].size(), 32u);
  EXPECT_EQ(view["keys"][31], "k131");
  EXPECT_EQ(view["length"], 40);
  EXPECT_EQ(compact_json(inspection_value_view(long_text)),
            R"({"bytes":161,"preview":")" + std::string(160, 'a') + R"(","truncated":true})");
  // Exactly 160 characters is still within the limit and comes back as the plain text; 161 is the
  // first length that is cut.
  EXPECT_EQ(inspection_value_view(exact), exact);
  // Characters, not bytes: 161 two-byte letters are cut after 160 of them.
  std::string wide;
  // Each letter takes two bytes in UTF-8, so 161 letters make 322 bytes and a preview of 160
  // letters makes 320. A cut counted in bytes would give a preview of 160 bytes.
  for (int i = 0; i < 161; ++i) wide += "\xC3\xA9";
  const nlohmann::json cut = inspection_value_view(wide);
  EXPECT_EQ(cut["bytes"], 322);
  EXPECT_EQ(cut["preview"].get<std::string>().size(), 320u);
  EXPECT_EQ(inspection_value_view(nlohmann::json(2.5)), nlohmann::json(2.5));
}

// Object 0 is the grid and object 2 its second child. The child was written with a size but no
// position, so both kinds of field are covered.
TEST(LayoutProvenance, ChildrenOfAGridAreControlledByTheirOwner) {
  const nlohmann::json document = inspected(R"({"w":200,"h":200,"objects":[
    {"type":"container","name":"box","w":100,"h":100,"layout":"grid","grid_columns":2,"gap":4},
    {"type":"rect","parent":0,"w":10,"h":10},
    {"type":"rect","parent":0,"w":10,"h":10}]})");
  const nlohmann::json& child = document["nodes"][2];
  // The names are sorted because the record keeps them in a set, whatever order the layout
  // reported them in.
  EXPECT_EQ(compact_json(child["layout"]["controlled_fields"]), R"(["h","w","x","y"])");
  EXPECT_EQ(child["parent"], 0);
  const nlohmann::json& owner = child["layout"]["owner"];
  EXPECT_EQ(owner["id"], 0);
  EXPECT_EQ(compact_json(owner["source"]), R"({"file":0,"object_index":0,"pointer":"/objects/0"})");
  EXPECT_EQ(compact_json(owner["inputs"]["gap"]["source"]), R"({"file":0,"pointer":"/objects/0/gap"})");
  EXPECT_TRUE(owner["inputs"].contains("layout"));
  // The author never wrote x: there is no value before the layout and no place in the file, only
  // the controller that computed it.
  const nlohmann::json& x = child["properties"]["x"];
  EXPECT_EQ(x["origin"], "layout");
  EXPECT_EQ(x["source"], nullptr);
  EXPECT_EQ(x["controller"], 0);
  EXPECT_EQ(x["before_layout"], nullptr);
  const nlohmann::json& w = child["properties"]["w"];
  // The width was written as 10 and then taken over by the grid, so its place in the file moves to
  // declared_at and the written value to before_layout.
  EXPECT_EQ(compact_json(w["declared_at"]), R"({"file":0,"pointer":"/objects/2/w"})");
  EXPECT_EQ(w["before_layout"], 10);
  // The owner itself is placed by no one.
  EXPECT_EQ(document["nodes"][0]["layout"]["controlled_fields"], nullptr);
  EXPECT_EQ(document["nodes"][0]["layout"]["owner"], nullptr);
}

// Object 0 is the template, 1 its child and 2 its grandchild, which has to be found through two
// parents. Object 3 has no parent and keeps its scene geometry.
TEST(LayoutProvenance, TemplateDefinitionsHaveNoSceneGeometry) {
  const nlohmann::json document = inspected(R"({"w":200,"h":200,"objects":[
    {"type":"container","x":5,"y":6,"w":100,"h":30,"template":"row"},
    {"type":"label","parent":0,"x":1,"y":2,"w":20,"h":10,"text":"a"},
    {"type":"rect","parent":1,"x":1,"y":1,"w":2,"h":2},
    {"type":"rect","x":1,"y":1,"w":2,"h":2}]})");
  for (std::size_t id : {0u, 1u, 2u}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(document["nodes"][id]["geometry"]["scope"], "template_definition");
    EXPECT_EQ(document["nodes"][id]["geometry"]["scene"], nullptr);
  }
  EXPECT_EQ(document["nodes"][3]["geometry"]["scope"], "initial_unclipped");
}

// The child sits at 1,2 in a container at 5,6, which gives 6,8 in the scene, while the local
// values stay as written. With no layout involved, nothing is listed as changed.
TEST(LayoutProvenance, AbsolutePositionsAddUpTheParents) {
  const nlohmann::json document = inspected(R"({"w":200,"h":200,"objects":[
    {"type":"container","x":5,"y":6,"w":100,"h":30},
    {"type":"rect","parent":0,"x":1,"y":2,"w":20,"h":10}]})");
  EXPECT_EQ(compact_json(document["nodes"][1]["geometry"]["scene"]), R"({"h":10,"w":20,"x":6,"y":8})");
  EXPECT_EQ(compact_json(document["nodes"][1]["geometry"]["local"]), R"({"h":10,"w":20,"x":1,"y":2})");
  EXPECT_EQ(compact_json(document["nodes"][1]["layout"]["changed_fields"]), "[]");
}

// The record is told of one object with one placed in front, while the expansion sees two.
// Expanded index 1 minus offset 1 is source object 0, so it gets id 0, and the container in front
// gets no node.
TEST(LayoutProvenance, AnOffsetHidesTheObjectsPlacedInFront) {
  const std::string own = R"({"w":100,"h":100,"objects":[{"type":"rect","w":3,"h":3,"parent":null}]})";
  InspectionRecord record(FileReads(), own, std::nullopt, 1);
  (void)kav::testing::expand_with_record(R"({"w":100,"h":100,"objects":[
    {"type":"container","w":50,"h":50},{"type":"rect","w":3,"h":3,"parent":0}]})",
                                         record);
  ASSERT_TRUE(record.inspection.has_value());
  const nlohmann::json& nodes = (*record.inspection)["nodes"];
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0]["id"], 0);
  EXPECT_EQ(nodes[0]["parent"], nullptr);  // the parent lies before the offset
  EXPECT_EQ(compact_json(nodes[0]["source"]), R"({"file":0,"object_index":0,"pointer":"/objects/0"})");
}

}  // namespace
}  // namespace kav
