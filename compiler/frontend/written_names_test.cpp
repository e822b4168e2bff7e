#include "compiler/frontend/written_names.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/frontend/frontend.h"
#include "compiler/frontend/frontend_codes.h"

namespace kav::frontend {
namespace {

using json = nlohmann::json;
using Names = std::vector<std::string>;

TEST(WrittenNames, AReferenceReachesTheScenesNamesWrittenAndMadeOrItsDefinitionsOwn) {
  const json authored = json::parse(R"([{"name": "tabs"}, {"name": "p_pay"}, {"use": "chip", "name": "c1"},
                                         {"type": "rect"}, {"name": 3}])");
  // As component expansion leaves it: the use's root, a member named from the use, a tab view
  // member with its pages to come, and a name of the compiler's own kind.
  const json after_uses = json::parse(R"([{"name": "tabs"}, {"name": "p_pay"},
      {"name": "c1", "__kav_component_source": [2, "chip", 0]}, {"type": "rect"},
      {"name": "c1_lbl", "__kav_component_source": [2, "chip", 1], "__kav_former_names": ["lbl"]},
      {"type": "tabview", "name": "c1_tv", "tabs": ["A", "B"], "__kav_component_source": [2, "chip", 4]},
      {"name": "__c1_dot", "__kav_component_source": [2, "chip", 6]}])");
  // As expanded: the tab view named "tabs" and a nameless one, a composite's parts.
  const json expanded = json::parse(R"([
      {"name": "tabs_bg"}, {"name": "p_pay"}, {"name": "c1"},
      {"name": "tabs", "__kav_tabview": true, "page_count": 2}, {"name": "__tv4", "__kav_tabview": true, "page_count": 1},
      {"name": "__tabs_btn0"}, {"name": "tabs_tab0"}, {"name": "tabs_tab1"}, {"name": "__tv4_tab0"}, {"name": "c1_lbl"}])");
  const json components = json::parse(R"({"chip": {"objects": [{"name": "btn"}, {"name": "lbl"}, {"name": "$id"}, {},
                                                               {"type": "tabview", "name": "tv", "tabs": ["A", "B"]},
                                                               {"use": "badge", "name": "b"}, {"name": "__dot"}]},
                                          "badge": {"objects": [{"name": "frame"}, {"name": "title"}]},
                                          "pair": {"objects": [{"use": "badge", "name": "b1"}, {"use": "badge", "name": "b2"}]},
                                          "dot": []})");
  const WrittenNames names(authored_object_names(authored), use_made_names(after_uses), expanded, &components);
  struct Case {
    std::string written_at;
    NamesInReach want;
  };
  const NamesInReach scene{{"c1", "c1_lbl", "c1_tv", "c1_tv_tab0", "c1_tv_tab1", "p_pay", "tabs", "tabs_tab0", "tabs_tab1"},
                           {{"lbl", "c1_lbl"}}};
  const Case cases[] = {
      {"$.objects[5].parent_name", scene},
      {"$.actions[0].src_name", scene},
      // A definition's own names, its tab pages and what its use named "b" makes, never the
      // scene's; the names that use's members bore before it named them lead to theirs now.
      {"$.components.chip.objects[1].parent_name",
       {{"__dot", "b", "b_title", "btn", "lbl", "tv", "tv_tab0", "tv_tab1"},
        {{"frame", "b"}, {"title", "b_title"}, {"b_frame", "b"}}}},
      {"$.components.badge.objects[1].parent_name", {{"frame", "title"}, {}}},
      // Two named uses of one definition: a name each made its own leads to both, the one the
      // second would have borne unnamed ("title_2") to its alone.
      {"$.components.pair.objects[0].parent_name",
       {{"b1", "b1_title", "b2", "b2_title"},
        {{"frame", "b1"}, {"title", "b1_title"}, {"b1_frame", "b1"}, {"frame_2", "b2"}, {"frame", "b2"},
         {"title_2", "b2_title"}, {"title", "b2_title"}, {"b2_frame", "b2"}}}},
      {"$.components.dot.objects[0].parent_name", scene},    // a definition that is no object
      {"$.components.none.objects[0].parent_name", scene},   // one that is not there
      {"$.components", scene},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written_at);
    EXPECT_EQ(names.reachable_from(c.written_at), c.want);
  }
  EXPECT_EQ(WrittenNames(authored_object_names(authored), use_made_names(after_uses), expanded, nullptr)
                .reachable_from("$.components.chip.objects[1].parent_name"),
            scene);
}

TEST(WrittenNames, AnUnknownNameListsTwelveNamesAndPutsTheNearOneInItsPlace) {
  const NamesInReach few{{"p_pay", "receipt"}, {}};
  Diagnostic slip = unknown_object_name(kParentNameCode, "$.objects[2].parent_name", "unknown object name", "p_paY", few);
  EXPECT_EQ(slip.message, R"($.objects[2].parent_name: unknown object name "p_paY" (named: ["p_pay", "receipt"]))");
  EXPECT_EQ(slip.path, "$.objects[2].parent_name");
  EXPECT_EQ(slip.object_index, 2u);
  EXPECT_EQ(slip.property, "parent_name");
  EXPECT_EQ(slip.suggestions, std::vector<Suggestion>{suggestion_replace("Use object `p_pay`", "\"p_pay\"")});

  NamesInReach many;
  for (char c = 'a'; c <= 'n'; ++c) many.names.push_back(std::string(3, c));
  const Diagnostic far = unknown_object_name(kActionsCode, "$.actions[0].src_name", "unknown object", "zzzz", many);
  EXPECT_EQ(far.message, R"($.actions[0].src_name: unknown object "zzzz" (named: ["aaa", "bbb", "ccc", "ddd", "eee", )"
                         R"("fff", "ggg", "hhh", "iii", "jjj", "kkk", "lll", ...]))");
  EXPECT_TRUE(far.suggestions.empty());

  const Diagnostic none = unknown_object_name(kParentNameCode, "$.objects[0].parent_name", "unknown object name",
                                              "x", NamesInReach{});
  EXPECT_EQ(none.message, R"($.objects[0].parent_name: unknown object name "x" (no object is named))");
}

// A name a member bore before its named use named it leads to the name it bears now; a name
// several bore (each use's member as its definition names it) leads to each of them, offered
// without a replacement, since the choice is the author's; a near name still leads to the
// nearest, a case slip to its own name.
TEST(WrittenNames, AFormerNameLeadsToTheNamesItBecame) {
  const NamesInReach reach{{"c1", "c1_lbl", "c2", "c2_lbl"},
                           {{"lbl", "c1_lbl"}, {"lbl_2", "c2_lbl"}, {"lbl", "c2_lbl"}, {"frame", "c1"}, {"c1_frame", "c1"}}};
  struct Case {
    std::string written;
    std::vector<std::string> meant;
  };
  const Case cases[] = {{"lbl_2", {"c2_lbl"}}, {"lbl", {"c1_lbl", "c2_lbl"}}, {"Lbl", {"c1_lbl", "c2_lbl"}},
                        {"c2_lbll", {"c2_lbl"}}, {"C2_lbl", {"c2_lbl"}}, {"frame", {"c1"}}, {"c1_frame", {"c1"}},
                        {"c_lbl", {"c1_lbl", "c2_lbl"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const Diagnostic d = unknown_object_name(kParentNameCode, "$.objects[1].parent_name", "unknown object name", c.written, reach);
    std::vector<Suggestion> want;
    for (const std::string& meant : c.meant)
      want.push_back(c.meant.size() == 1 ? suggestion_replace("Use object `" + meant + "`", "\"" + meant + "\"")
                                         : suggestion_hint("Use object `" + meant + "`"));
    EXPECT_EQ(d.suggestions, want);
    EXPECT_EQ(d.no_repair_reason, c.meant.size() == 1 ? std::nullopt
                                                      : std::optional<std::string>(
                                                            "it may mean object `c1_lbl` or `c2_lbl` alike; write the one meant"));
  }
}

// A rule's names, for a reference written in a definition, are the names that definition
// writes for the objects the rule accepts: a member's own, and for the root of a use the
// definition holds the use's name. A reference in the scene names them by their own names. A
// rule that accepts an object of every name narrows nothing.
TEST(NameReach, ARulesNamesAreTheOnesTheReferenceWritesForTheObjectsItAccepts) {
  const json components = json::parse(R"({"row": {"objects": [{"type": "container", "name": "frame"},
                                                              {"use": "card", "name": "c"}, {"name": "lab"}]},
                                          "card": {"objects": [{"name": "panel"}, {"name": "cap"}]}})");
  // As expanded from one unnamed use of "row": its root, the root and the member of the use
  // "c" it holds, its own member.
  const json objects = json::parse(R"([{"name": "frame"}, {"name": "c"}, {"name": "c_cap"}, {"name": "lab"}])");
  FrontEndResult front_end;
  const Names scene{"c", "c_cap", "frame", "lab"};
  front_end.written_names = WrittenNames(scene, {}, objects, &components);
  front_end.source_map.resize(4);
  front_end.source_map[0].origin = AuthoredOrigin{.at = "$.objects[0]", .defined = "$.components.row.objects[0]"};
  front_end.source_map[1].origin = AuthoredOrigin{.at = "$.components.row.objects[1]", .defined = "$.components.card.objects[0]"};
  front_end.source_map[2].origin = AuthoredOrigin{.at = "$.components.card.objects[1]"};
  front_end.source_map[3].origin = AuthoredOrigin{.at = "$.components.row.objects[2]"};
  const NameReach reach(front_end);
  const std::span<const json> array = objects.get_ref<const json::array_t&>();
  const std::string in_row = "$.components.row.objects[2].events";
  const NamesInReach row = reach.of_path(in_row);
  ASSERT_EQ(row.names, (Names{"c", "c_cap", "frame", "lab"}));
  const struct {
    std::string what;
    std::string written_at;
    std::vector<std::uint64_t> accepted;
    Names want;
  } cases[] = {
      {"the definition's root and member", in_row, {0, 3}, {"frame", "lab"}},
      {"the root of a use it holds, by the use's name", in_row, {1}, {"c"}},
      {"nothing", in_row, {}, {}},
      {"an object of every name", in_row, {0, 1, 2, 3}, row.names},
      {"in the scene, by their own names", "$.objects[1].parent_name", {1, 2}, {"c", "c_cap"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(reach.of_path_among(c.written_at, c.accepted, array).names, c.want);
  }
}

}  // namespace
}  // namespace kav::frontend
