#include "compiler/frontend/written_names.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend_codes.h"

namespace kav::frontend {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;

TEST(WrittenNames, AReferenceReachesTheScenesNamesAndItsDefinitionsAsWritten) {
  const json authored = json::parse(R"([{"name": "tabs"}, {"name": "p_pay"}, {"use": "chip", "name": "c1"},
                                         {"type": "rect"}, {"name": 3}])");
  // As expanded: the tab view named "tabs" and a nameless one, a composite's parts and a use's
  // member with the fresh name a second use would give it.
  const json expanded = json::parse(R"([
      {"name": "tabs_bg"}, {"name": "p_pay"}, {"name": "c1"},
      {"name": "tabs", "__kav_tabview": true, "page_count": 2}, {"name": "__tv4", "__kav_tabview": true, "page_count": 1},
      {"name": "__tabs_btn0"}, {"name": "tabs_tab0"}, {"name": "tabs_tab1"}, {"name": "__tv4_tab0"}, {"name": "lbl_2"}])");
  const json components = json::parse(R"({"chip": {"objects": [{"name": "btn"}, {"name": "lbl"}, {"name": "$id"}, {}]},
                                          "dot": []})");
  const WrittenNames names(authored_object_names(authored), expanded, &components);
  struct Case {
    std::string written_at;
    Names want;
  };
  const Names scene{"c1", "p_pay", "tabs", "tabs_tab0", "tabs_tab1"};
  const Case cases[] = {
      {"$.objects[5].parent_name", scene},
      {"$.actions[0].src_name", scene},
      {"$.components.chip.objects[1].parent_name", {"btn", "c1", "lbl", "p_pay", "tabs", "tabs_tab0", "tabs_tab1"}},
      {"$.components.dot.objects[0].parent_name", scene},    // a definition that is no object
      {"$.components.none.objects[0].parent_name", scene},   // one that is not there
      {"$.components", scene},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written_at);
    EXPECT_EQ(names.reachable_from(c.written_at), c.want);
  }
  EXPECT_EQ(WrittenNames(authored_object_names(authored), expanded, nullptr)
                .reachable_from("$.components.chip.objects[1].parent_name"),
            scene);
}

TEST(WrittenNames, AnUnknownNameListsTwelveNamesAndPutsTheNearOneInItsPlace) {
  const Names few{"p_pay", "receipt"};
  Diagnostic slip = unknown_object_name(kParentNameCode, "$.objects[2].parent_name", "unknown object name", "p_paY", few);
  EXPECT_EQ(slip.message, R"($.objects[2].parent_name: unknown object name "p_paY" (named: ["p_pay", "receipt"]))");
  EXPECT_EQ(slip.path, "$.objects[2].parent_name");
  EXPECT_EQ(slip.object_index, 2u);
  EXPECT_EQ(slip.property, "parent_name");
  EXPECT_EQ(slip.suggestions, std::vector<Suggestion>{suggestion_replace("Use object `p_pay`", "\"p_pay\"")});

  Names many;
  for (char c = 'a'; c <= 'n'; ++c) many.push_back(std::string(3, c));
  const Diagnostic far = unknown_object_name(kActionsCode, "$.actions[0].src_name", "unknown object", "zzzz", many);
  EXPECT_EQ(far.message, R"($.actions[0].src_name: unknown object "zzzz" (named: ["aaa", "bbb", "ccc", "ddd", "eee", )"
                         R"("fff", "ggg", "hhh", "iii", "jjj", "kkk", "lll", ...]))");
  EXPECT_TRUE(far.suggestions.empty());

  const Diagnostic none = unknown_object_name(kParentNameCode, "$.objects[0].parent_name", "unknown object name",
                                              "x", Names{});
  EXPECT_EQ(none.message, R"($.objects[0].parent_name: unknown object name "x" (no object is named))");
}

}  // namespace
}  // namespace kav::frontend
