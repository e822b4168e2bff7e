/*
 * Checks the inspect parameter from its JSON form to the finished page. One table test feeds JSON
 * texts to the parser and flattens each outcome, whether nothing, a selector or a message, into
 * one string to compare. The selection tests build a selector directly and apply it to small
 * inspections, covering paging, exact targets, summaries and inspections that have no nodes. Much
 * of the comparison is on compact JSON text, so key order and number form count as well as values.
 */
#include "compiler/authoring/inspection/inspection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::compact_json;

using kav::testing::json_of;

TEST(InspectSelector, ParsesTheParameterOrSaysWhatIsWrong) {
  struct Case {
    const char* inspect;  // nullptr: the member is absent
    const char* want;     // "none", a selector as name/objectIndex/nodeId/offset/limit, or the message
  };
  // Rows with two mistakes pin the order of the checks: a blank name is reported before the second
  // target is noticed, and two targets are reported before the limit of 0. The large nodeId is the
  // highest 64-bit unsigned value and has to survive without rounding.
  const Case cases[] = {
      {nullptr, "none"},
      {"false", "none"},
      {"true", "-/-/-/0/32"},
      {"{}", "-/-/-/0/32"},
      {R"({"name":" card ","limit":1})", "\" card \"/-/-/0/1"},
      {R"({"objectIndex":4,"offset":32,"limit":100})", "-/4/-/32/100"},
      {R"({"nodeId":18446744073709551615})", "-/-/18446744073709551615/0/32"},
      {"null", "inspect must be true, false or a selector object"},
      {"3", "inspect must be true, false or a selector object"},
      {R"("x")", "inspect must be true, false or a selector object"},
      {"[]", "inspect must be true, false or a selector object"},
      {R"({"name":"a","depth":1})", "inspect accepts name, objectIndex, nodeId, offset and limit only"},
      {R"({"name":" ","nodeId":1})", "inspect.name must be a nonempty string"},
      {R"({"name":5})", "inspect.name must be a nonempty string"},
      {R"({"name":"a","nodeId":1,"limit":0})", "inspect.name, objectIndex and nodeId are mutually exclusive"},
      {R"({"objectIndex":2.0})", "inspect.objectIndex must be a nonnegative integer"},
      {R"({"objectIndex":-1})", "inspect.objectIndex must be a nonnegative integer"},
      {R"({"nodeId":"3"})", "inspect.nodeId must be a nonnegative integer"},
      {R"({"offset":-2})", "inspect.offset must be a nonnegative integer"},
      {R"({"limit":1.5})", "inspect.limit must be a nonnegative integer"},
      {R"({"limit":0})", "inspect.limit must be in 1..100"},
      {R"({"limit":101})", "inspect.limit must be in 1..100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inspect ? c.inspect : "(absent)");
    // The value has to outlive the call because the parser takes a pointer. For the absent row it
    // is a mere placeholder and nullptr is passed; the row "null" passes a real JSON null and
    // expects an error.
    const nlohmann::json value = c.inspect ? json_of(c.inspect) : nlohmann::json();
    auto parsed = parse_inspect_selector(c.inspect ? &value : nullptr);
    std::string got;
    if (!parsed) {
      got = parsed.error();
    } else if (!*parsed) {
      got = "none";
    } else {
      // The first dereference opens the expected and the second the optional, both checked by the
      // branches above.
      const InspectSelector& s = **parsed;
      const auto part = [](const auto& v) { return v ? std::to_string(*v) : std::string("-"); };
      // The quotes keep the spaces of " card " visible and set a name apart from the bare dash of
      // an unset target.
      got = (s.name ? "\"" + *s.name + "\"" : "-") + "/" + part(s.object_index) + "/" + part(s.node_id) + "/" +
            std::to_string(s.offset) + "/" + std::to_string(s.limit);
    }
    EXPECT_EQ(got, c.want);
  }
}

// The id, the number in the name and the object index are all the same i, so a node can be found
// by any of them.
nlohmann::json inspection_with_nodes(std::size_t count) {
  nlohmann::json nodes = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i)
    nodes.push_back({{"id", i}, {"name", "n" + std::to_string(i)}, {"source", {{"object_index", i}}}});
  return nlohmann::json{{"nodes", nodes}, {"screen", "main"}, {"schema_version", 1}};
}

std::string selection_of(const InspectSelector& selector, const nlohmann::json& inspection) {
  return compact_json(inspection_select_nodes(selector, inspection)["selection"]);
}

TEST(InspectSelection, PagesThroughEveryNode) {
  // Forty nodes exceed the default limit of 32, so the first page is full and the second holds the
  // remaining 8.
  const nlohmann::json inspection = inspection_with_nodes(40);
  InspectSelector all;
  nlohmann::json page = inspection_select_nodes(all, inspection);
  EXPECT_EQ(page["nodes"].size(), 32u);
  EXPECT_EQ(compact_json(page["selection"]),
            R"({"detail":false,"has_more":true,"matched":40,"offset":0,"returned":32,"status":"matched"})");
  EXPECT_EQ(page["screen"], "main");

  all.offset = 32;
  EXPECT_EQ(selection_of(all, inspection),
            R"({"detail":false,"has_more":false,"matched":40,"offset":32,"returned":8,"status":"matched"})");
  // An offset past the end gives an empty page but keeps the status "matched", since 40 nodes
  // still fit the selector.
  all.offset = 50;
  EXPECT_EQ(selection_of(all, inspection),
            R"({"detail":false,"has_more":false,"matched":40,"offset":50,"returned":0,"status":"matched"})");
  // The sum saturates instead of wrapping back below the match count.
  all.offset = 18446744073709551615u;
  EXPECT_EQ(selection_of(all, inspection),
            R"({"detail":false,"has_more":false,"matched":40,"offset":18446744073709551615,"returned":0,"status":"matched"})");
}

TEST(InspectSelection, TargetsMatchOnlyExactValuesAndReturnWholeNodes) {
  // The nodes are near misses of one another: ids 3, 3.0, -3 and "3", names with and without
  // spaces, and object indexes 7 and -7. Each target below must pick the first node alone.
  const nlohmann::json inspection = json_of(R"({"nodes":[
      {"id":3,"name":" a ","source":{"object_index":7},"extra":1},
      {"id":3.0,"name":"a","source":{"object_index":-7}},
      {"id":-3,"name":"b","source":null},
      {"id":"3","name":"c"}]})");
  InspectSelector by_id;
  by_id.node_id = 3;
  nlohmann::json page = inspection_select_nodes(by_id, inspection);
  // The member "extra" is in no summary, so its presence shows that the whole node came back.
  EXPECT_EQ(compact_json(page["nodes"]), R"([{"extra":1,"id":3,"name":" a ","source":{"object_index":7}}])");
  EXPECT_EQ(page["selection"]["detail"], true);

  InspectSelector by_name;
  by_name.name = " a ";
  EXPECT_EQ(inspection_select_nodes(by_name, inspection)["selection"]["matched"], 1);
  InspectSelector by_index;
  by_index.object_index = 7;
  EXPECT_EQ(inspection_select_nodes(by_index, inspection)["selection"]["matched"], 1);

  // detail stays true with no match, because it describes the selector and not the result.
  InspectSelector nothing;
  nothing.name = "zzz";
  EXPECT_EQ(selection_of(nothing, inspection),
            R"({"detail":true,"has_more":false,"matched":0,"offset":0,"returned":0,"status":"not_found"})");
}

TEST(InspectSelection, SummariesCarryFixedMembersAndTheText) {
  // The four elements are a full text object, a text that is a bare string, properties without a
  // text, and an element that is not an object.
  const nlohmann::json inspection = json_of(R"({"nodes":[
      {"id":0,"name":"t","properties":{"text":{"origin":"authored","value":"Hi","value_complete":true}},"layout":{}},
      {"id":1,"properties":{"text":"plain"}},
      {"id":2,"properties":{"w":{}}},
      5]})");
  const nlohmann::json nodes = inspection_select_nodes(InspectSelector{}, inspection)["nodes"];
  ASSERT_EQ(nodes.size(), 4u);
  // Missing members appear as null, while "layout" and the text's "origin" are left out.
  EXPECT_EQ(compact_json(nodes[0]),
            R"({"definition":null,"generated":null,"geometry":null,"id":0,"name":"t","parent":null,"source":null,)"
            R"("text":{"value":"Hi","value_complete":true},"type":null})");
  EXPECT_EQ(compact_json(nodes[1]["text"]), R"({"value":null,"value_complete":null})");
  EXPECT_FALSE(nodes[2].contains("text"));
  // Elements of any kind are listed when no target is set.
  EXPECT_EQ(nodes[3]["id"], nullptr);
}

TEST(InspectSelection, AnInspectionWithoutNodesKeepsItsOtherMembers) {
  // The inspection brings its own "selection" of 9, which the computed one must replace, while
  // "files" is carried over.
  const nlohmann::json got = inspection_select_nodes(InspectSelector{}, json_of(R"({"files":[1],"selection":9})"));
  EXPECT_EQ(compact_json(got),
            R"({"files":[1],"nodes":[],"selection":{"detail":false,"has_more":false,"matched":0,"offset":0,)"
            R"("returned":0,"status":"not_found"}})");
  // A top-level array has no members at all, and the result still has an empty node list.
  EXPECT_EQ(compact_json(inspection_select_nodes(InspectSelector{}, json_of("[1]"))["nodes"]), "[]");
}

}  // namespace
}  // namespace kav
