/*
 * Checks how scene source becomes inspection nodes: where each object came from, which component
 * defined it and which files are listed. Most cases run a small scene through the front end with a
 * record listening, then consume the record and compare parts of the document as compact JSON. Two
 * go lower, calling the source lookup on hand-written objects and the layout recording on a bare
 * record. A record serves one document only, since taking the document moves the record away.
 */
#include "compiler/authoring/inspection/inspection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/authoring/inspection/inspection_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/project/scene_load.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"
#include "compiler/support/text.h"

namespace kav {
namespace {

using kav::testing::compact_json;

using kav::testing::json_of;

// The scene expanded by the real front end with a record, which is then consumed.
std::optional<nlohmann::json> inspect_text(std::string_view text, InspectionRecord& record) {
  (void)kav::testing::expand_with_record(text, record);
  // The findings are dropped, as a failed expansion already shows in the empty result. The content
  // id is a small number so that the zero padding of its text can be seen.
  return inspection_set_compiled_content_id(std::move(record), 0xAB);
}

std::optional<nlohmann::json> inspect_text(std::string_view text) {
  // No path stands for text held only in memory, and offset 0 makes ids equal to object positions.
  InspectionRecord record(FileReads(), text, std::nullopt, 0);
  return inspect_text(text, record);
}

// The reference points into `document`, which has to outlive it. The const operator[] of nlohmann
// needs the key to exist, so tests assert that there is a document first.
const nlohmann::json& node(const nlohmann::json& document, std::size_t id) { return document["nodes"][id]; }

TEST(InspectionRecord, ADocumentNamesItsFilesNotesAndContentId) {
  const std::string text = R"({"screen":"main","w":100,"h":50,"objects":[{"type":"rect","x":1,"y":2,"w":3,"h":4}]})";
  const std::optional<nlohmann::json> document = inspect_text(text);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ((*document)["compiled_content_id"], "0x000000ab");
  // Size and checksum are computed from the same text instead of being written out, so the scene
  // can be edited without touching this line. Keys come in alphabetical order because nlohmann
  // keeps objects sorted.
  EXPECT_EQ(compact_json((*document)["files"]), R"([{"bytes":)" + std::to_string(text.size()) + R"(,"crc32":")" +
                                               hex32_text(crc32(text)) + R"(","disk_state":"buffer","path":null}])");
  EXPECT_EQ((*document)["node_count"], 1);
  EXPECT_EQ((*document)["schema_version"], 1);
  EXPECT_EQ((*document)["scope"], "preprocessed_scene");
  EXPECT_EQ((*document)["screen"], "main");
  EXPECT_EQ((*document)["notes"].size(), 3u);
  EXPECT_EQ((*document)["notes"][0],
            "Geometry precedes runtime transforms, clipping, visibility and optimization; it is not a live hit test.");
  EXPECT_EQ(compact_json(node(*document, 0)["source"]), R"({"file":0,"object_index":0,"pointer":"/objects/0"})");
  EXPECT_EQ(node(*document, 0)["generated"], false);
  // Without a parent nothing is added to the position, so local and scene geometry agree.
  EXPECT_EQ(compact_json(node(*document, 0)["geometry"]),
            R"({"local":{"h":4,"w":3,"x":1,"y":2},"runtime_position_verified":false,)"
            R"("scene":{"h":4,"w":3,"x":1,"y":2},"scope":"initial_unclipped"})");
}

TEST(InspectionRecord, AnExpansionWithAnErrorGivesNoDocument) {
  // Only object 0 exists, so parent 7 leads nowhere. The expansion reports it, the document is not
  // built and the result is empty.
  EXPECT_FALSE(inspect_text(R"({"objects":[{"type":"rect","parent":7}]})").has_value());
}

TEST(InspectionRecord, SourceThatIsNoJsonLeavesNodesUntraced) {
  // The record's own parse fails; the front end still expands the document it was given.
  const std::string written = R"({"objects":[{"type":"rect","w":2,"h":2}]} trailing)";
  // The trailing word makes the record's parse fail, which leaves it with no source objects.
  // Object 0 is then outside the source range, although the front end expands the same scene
  // without the trailing text.
  InspectionRecord record(FileReads(), written, std::nullopt, 0);
  EXPECT_TRUE(record.document.is_null());
  const std::optional<nlohmann::json> document = inspect_text(R"({"objects":[{"type":"rect","w":2,"h":2}]})", record);
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(node(*document, 0)["source"], nullptr);
  EXPECT_EQ(node(*document, 0)["generated"], true);
}

// The four plain rects take ids 0 to 3 and the use expands to three objects at 4, 5 and 6, which
// makes 7 nodes. The component name contains both characters a JSON Pointer has to escape.
TEST(InspectionRecord, ComponentObjectsPointAtTheUseAndTheDefinition) {
  const std::optional<nlohmann::json> document = inspect_text(R"({"w":200,"h":100,
    "components":{"a/b~c":{"params":["tone"],"objects":[
      {"type":"container","w":40,"h":40},
      {"type":"rect","parent":0,"w":5,"h":5,"bg_color":"$tone"},
      {"type":"rect","parent":0,"w":6,"h":6,"bg_color":"#00ff00"}]}},
    "objects":[{"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1},{"type":"rect","w":1,"h":1},
               {"type":"rect","w":1,"h":1},{"use":"a/b~c","x":3,"tone":"#ff0000"}]})");
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ((*document)["node_count"], 7);
  // Node 6 is member 2 of the component. Its source is the use, object 4, while its definition and
  // its written colour lead into the component.
  const nlohmann::json& member = node(*document, 6);
  EXPECT_EQ(compact_json(member["source"]), R"({"file":0,"object_index":4,"pointer":"/objects/4"})");
  EXPECT_EQ(member["generated"], false);
  EXPECT_EQ(compact_json(member["definition"]),
            R"({"member":2,"name":"a/b~c","source":{"file":0,"pointer":"/components/a~1b~0c/objects/2"}})");
  EXPECT_EQ(compact_json(member["properties"]["bg_color"]["source"]),
            R"({"file":0,"pointer":"/components/a~1b~0c/objects/2/bg_color"})");
  EXPECT_EQ(member["properties"]["bg_color"]["origin"], "component_definition");

  // Node 5 is member 1, whose colour is the parameter "$tone". The value was given at the use, so
  // the pointer leads to the argument there and not to the placeholder.
  const nlohmann::json& argument = node(*document, 5)["properties"]["bg_color"];
  EXPECT_EQ(argument["origin"], "component_argument");
  EXPECT_EQ(compact_json(argument["source"]), R"({"file":0,"pointer":"/objects/4/tone"})");
  EXPECT_EQ(argument["value"], "#ff0000");

  // The use's own position stands for the component's root object.
  const nlohmann::json& root_x = node(*document, 4)["properties"]["x"];
  EXPECT_EQ(root_x["origin"], "authored");
  EXPECT_EQ(compact_json(root_x["source"]), R"({"file":0,"pointer":"/objects/4/x"})");
}

// The use passes no tone, so the colour comes from the default. Its pointer names the parameter's
// declaration, entry 0 of "params", and not the member that mentions "$tone".
TEST(InspectionRecord, AParameterDefaultIsTheDefinitionsDeclaration) {
  const std::optional<nlohmann::json> document = inspect_text(R"({"w":200,"h":100,
    "components":{"card":{"params":[{"name":"tone","default":"#0000ff"}],"objects":[
      {"type":"rect","w":5,"h":5,"bg_color":"$tone"}]}},
    "objects":[{"use":"card"}]})");
  ASSERT_TRUE(document.has_value());
  const nlohmann::json& origin = node(*document, 0)["properties"]["bg_color"];
  EXPECT_EQ(origin["origin"], "component_definition");
  EXPECT_EQ(compact_json(origin["source"]), R"({"file":0,"pointer":"/components/card/params/0/default"})");
}

// The scene text has no "components" of its own, so the definition can only be traced through the
// file recorded while merging.
TEST(InspectionRecord, ComponentsFromADirectoryAddTheirFile) {
  kav::testing::TempDir dir;
  dir.write("components/card.json", R"({"objects":[{"type":"rect","w":5,"h":5,"bg_color":"#00ff00"}]})");
  const std::string text = R"({"w":100,"h":100,"objects":[{"use":"card"}]})";
  InspectionRecord record(FileReads(), text, std::nullopt, 0);
  // The merge gets the record as its listener and has to run before the expansion, which looks the
  // recorded file up by name.
  auto merged =
      merge_scene_components(text, std::nullopt, load_component_folder(FileReads(), dir / "components"), &record);
  ASSERT_TRUE(merged.has_value());
  ASSERT_EQ(record.component_sources.size(), 1u);
  // Expands the merged scene with the same record, which still holds the unmerged text as file 0.
  // The component file therefore becomes file 1.
  const std::optional<nlohmann::json> document =
      inspect_text(write_json(merged->document, JsonStyle::Compact), record);
  ASSERT_TRUE(document.has_value());
  ASSERT_EQ((*document)["files"].size(), 2u);
  EXPECT_EQ((*document)["files"][1]["disk_state"], "matches");
  EXPECT_EQ(compact_json(node(*document, 0)["definition"]["source"]), R"({"file":1,"pointer":"/objects/0"})");
}

// The objects are written by hand to reach marks and owner chains that would be awkward to produce
// by expansion, such as a cycle or a mark that is too short.
TEST(InspectionRecord, ComponentSourcesFollowUsesAndOwners) {
  const nlohmann::json objects = json_of(R"([
    {"type":"rect"},
    {"type":"rect","__kav_component_source":[0,"card",2]},
    {"type":"rect","__kav_component_source":[9,"card",1]},
    {"type":"rect","__kav_composite_owner":1},
    {"type":"rect","__kav_composite_owner":5},
    {"type":"rect","__kav_composite_owner":4},
    {"type":"rect","__kav_component_source":[0,"card"]}])");
  struct Case {
    std::uint64_t index;
    const char* want;  // object index / component / generated
  };
  const Case cases[] = {
      {0, "0/-/0"},        {1, "0/card:2/0"}, {2, "-/card:1/0"},  // use index outside the source objects
      {3, "0/card:2/1"},  // a composite part carries its owner's source, generated
      {4, "-/-/1"},       // owners in a cycle end untraced
      {6, "-/-/1"},       // a mark of two elements is no mark; index 6 is past the source objects
      {7, "-/-/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // A new set for each case, because indices left from an earlier case would end the lookup as
    // if they were a cycle.
    std::set<std::uint64_t> visited;
    // Offset 0 with three source objects: indices 0 to 2 can be the author's own, 3 to 6 were
    // added, and 7 lies past the array.
    const NodeSource s = inspection_component_source_of(c.index, objects, 0, 3, visited);
    const std::string got = (s.object_index ? std::to_string(*s.object_index) : "-") + "/" +
                            (s.component ? s.component->name + ":" + std::to_string(s.component->member) : "-") + "/" +
                            (s.generated ? "1" : "0");
    EXPECT_EQ(got, c.want);
  }
}

TEST(InspectionRecord, LayoutPathsWithNoNamesStillMarkTheObject) {
  InspectionRecord record(FileReads(), "{}", std::nullopt, 0);
  record.record_layout_paths(2, {});
  // Checked with contains() first, since the operator[] on the next line would create the entry
  // itself.
  ASSERT_TRUE(record.controlled_fields.contains(2));
  EXPECT_TRUE(record.controlled_fields[2].empty());
  // The record has never been through an expansion, so there is no document to take.
  EXPECT_FALSE(inspection_set_compiled_content_id(std::move(record), 1).has_value());
}

}  // namespace
}  // namespace kav
