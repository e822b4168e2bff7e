/*
 * Checks the scene analysis and the widget reference output against small inputs and the live
 * registry. The analysis tests parse literal JSON, run the analysis and compare its compact text,
 * so key order and list order count as well as values. The inventory tests hold no fixed widget
 * list: they recount the registry and look for the same figures in the generated JSON and
 * Markdown, so adding a widget needs no edit here.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/scene_headers.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/widget/widget.h"

namespace kav {
namespace {

using kav::testing::compact_json;

using kav::testing::json_of;

TEST(AuthoringAnalysis, RecordsFollowTheObjectsAsWritten) {
  // The input mixes good and wrong types: the leading 7 shifts every object index by one, "x" is
  // used twice, and "components" is an array, so it yields no names.
  const nlohmann::json analysis = analyze_authoring_constructs(json_of(R"({
    "components":["not","an","object"],"styles":{"b":{},"a":{}},
    "objects":[7,
      {"name":"x","use":"card","style":"s","template":"row"},
      {"name":"y","template":"t2","max_instances":"many","bg_color":"#fff","fg_color":{"theme":"accent"},
       "knob_color":{"theme":5},"events":[{"action":"goto"},{"target_name":"x"}]},
      {"name":"x"}],
    "actions":[{"src_name":"y","target_name":4},{"target_name":"z"}]})"));
  EXPECT_EQ(compact_json(analysis),
            R"({"action_references":[{"action":null,"event":1,"object":2,"target_name":"x"},)"
            R"({"action":null,"src_name":"y","target_name":4,"top_level_action":0}],)"
            R"("component_instances":[{"component":"card","object":1}],)"
            R"("definitions":{"components":[],"styles":["a","b"],"themes":[]},"names":{"x":3,"y":2},)"
            R"("schema_version":1,"style_uses":[{"object":1,"style":"s"}],)"
            R"("template_roots":[{"max_instances":8,"object":1,"template":"row"},)"
            R"({"max_instances":"many","object":2,"template":"t2"}],)"
            R"("theme_uses":[{"field":"fg_color","object":2,"theme":"accent"}]})");
}

TEST(AuthoringAnalysis, AnythingElseGivesEmptyLists) {
  // Two documents that are not objects at all, and one whose members have the wrong type, must
  // give the same result as an empty scene.
  for (const char* text : {"{}", "[]", "5", R"({"objects":{},"actions":"x"})"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(compact_json(analyze_authoring_constructs(json_of(text))),
              R"({"action_references":[],"component_instances":[],)"
              R"("definitions":{"components":[],"styles":[],"themes":[]},"names":{},"schema_version":1,)"
              R"("style_uses":[],"template_roots":[],"theme_uses":[]})");
  }
}

TEST(ComponentInventory, JsonCountsAndRecordsFollowTheRegistry) {
  const nlohmann::json inventory = *parse_json(component_inventory_json());
  const auto& widgets = widget_registry().widgets;
  EXPECT_EQ(inventory["widget_count"], widgets.size());
  std::uint64_t composites = 0;
  for (const WidgetSpec& spec : widgets) composites += spec.composite ? 1 : 0;
  EXPECT_EQ(inventory["composite_count"], composites);
  // Records are paired with widgets by index, so the inventory must keep registry order.
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const nlohmann::json& record = inventory["widgets"][i];
    SCOPED_TRACE(record["name"].get<std::string>());
    EXPECT_EQ(record["name"], std::string(widgets[i].name));
    EXPECT_EQ(record["field_count"], record["fields"].size());
    EXPECT_EQ(record["facets"].size(), widgets[i].groups.size());
  }
  // Checked on the raw text, because parsing would drop the final newline.
  EXPECT_TRUE(component_inventory_json().ends_with("}\n"));
}

TEST(ComponentInventory, MarkdownRowsMatchTheRegistry) {
  const std::string markdown = component_inventory_markdown();
  const auto& widgets = widget_registry().widgets;
  std::uint64_t plain = 0;
  // The Markdown row counts only widgets that are not composites, while widget_count in the JSON
  // counts them all.
  for (const WidgetSpec& spec : widgets) plain += spec.composite ? 0 : 1;
  EXPECT_NE(markdown.find("| Registered widgets | " + std::to_string(plain) + " |\n"), std::string::npos);
  EXPECT_TRUE(markdown.ends_with(" |\n"));
  // Three newlines in a row would mean two blank lines between blocks.
  EXPECT_EQ(markdown.find("\n\n\n"), std::string::npos);
  EXPECT_EQ(reference_number_text(2.0), "2");
  EXPECT_EQ(reference_number_text(0.5), "0.5");
}

}  // namespace
}  // namespace kav
