/*
 * Checks how page flows, drawers and tab views are lowered, from whole scenes down to single
 * helpers. Most tests lower a JSON object array through a Harness and compare the transform
 * groups, default slot values and command groups of the result, or the exact findings when
 * lowering is refused. Others call the page flow helpers directly on hand-made groups, objects or
 * state. Objects name their parent by array index, so inserting or moving one in a scene also
 * changes parent numbers and expected indexes.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/runtime_objects.h"
#include "compiler/scene/lower/lower_test_support.h"

namespace kav {
namespace {

using lower_test::findings;
using lower_test::Harness;
using lower_test::scene_of;

// Builds a red 100 by 50 page, the size of the viewport in the scenes that use it. The parent is
// fixed at 0, so the page flow must be the first object. The name goes into the JSON unescaped and
// must not hold quotes or backslashes.
std::string page(std::string_view name, int x, int y = 0) {
  return R"({"type":"rect","parent":0,"name":")" + std::string(name) + R"(","x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + R"(,"w":100,"h":50,"bg_color":"#FF0000"})";
}

// The initial x offset is minus the selected page times the 100 wide viewport, while the box spans
// all three pages, 0 to 300, whichever page is selected.
TEST(PageFlow, PagesMoveTogetherInTheirPageFlowsGroup) {
  struct Case {
    std::string name;
    // JSON fields spliced into the page flow object, without a trailing comma.
    std::string flow;
    Rect16 box;
    std::int32_t offset_x = 0;
  };
  // The last case shows the clamp: 9 becomes page 2, the last of three, so the offset is -200 and
  // not -900.
  const Case cases[] = {
      {"the first page selected", R"("page_count":3)", Rect16{0, 0, 300, 50}, 0},
      {"the second page selected", R"("page_count":3,"selected":1)", Rect16{0, 0, 300, 50}, -100},
      {"a selection past the last page", R"("page_count":3,"selected":9)", Rect16{0, 0, 300, 50}, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    auto result = harness.lower(scene_of("[" + std::string(R"({"type":"page_flow","name":"flow","w":100,"h":50,)") +
                                         c.flow + "}," + page("flow_tab0", 0) + "," + page("flow_tab1", 100) + "," +
                                         page("flow_tab2", 200) + "]"));
    // Stops here on failure, since the lines below dereference the result; the findings are
    // printed to show why the scene was refused.
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    ASSERT_EQ(result->transform_groups.size(), 1u);
    const TransformGroup& group = result->transform_groups[0];
    EXPECT_EQ(group.viewport, (Rect16{0, 0, 100, 50}));
    EXPECT_EQ(group.box, c.box);
    EXPECT_EQ(group.parent, kNone16);
    // A slot index outside the table would make the reads below undefined, so the range is
    // asserted first.
    ASSERT_LT(group.state_x, result->state_defaults.size());
    ASSERT_LT(group.state_y, result->state_defaults.size());
    EXPECT_EQ(result->state_defaults[group.state_x].value, c.offset_x);
    EXPECT_EQ(result->state_defaults[group.state_y].value, 0);
    // One entry per command: the three page fills, all in group 0. The page flow has no colour
    // here and adds no command of its own.
    EXPECT_EQ(result->command_groups, (std::vector<std::uint16_t>{0, 0, 0}));
  }
}

// Two pages of 100 make a cycle of 200, so the copies sit at +200 and -200. Group 0 holds the
// pages themselves, and groups 1 and 2 are its children and hold the copies.
TEST(PageFlow, CyclicPageFlowsGetACopyOfTheirPagesACycleAheadAndBehind) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":2,"cyclic":true},
      {"type":"rect","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000","callback":"tap"},
      {"type":"rect","parent":0,"name":"flow_tab1","x":100,"w":100,"h":50,"bg_color":"#00FF00"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->transform_groups.size(), 3u);
  for (std::size_t copy = 1; copy <= 2; ++copy) {
    SCOPED_TRACE(copy);
    const TransformGroup& group = result->transform_groups[copy];
    EXPECT_EQ(group.parent, 0u);
    EXPECT_EQ(group.viewport, (Rect16{0, 0, 100, 50}));
    // A copy's box takes the whole 16-bit range, while its viewport stays that of the page flow.
    EXPECT_EQ(group.box, (Rect16{-32768, -32768, 32767, 32767}));
    EXPECT_EQ(result->state_defaults[group.state_x].value, copy == 1 ? 200 : -200);
    EXPECT_EQ(result->state_defaults[group.state_y].value, 0);
  }
  // Each page's command three times: the page itself and one per copy, each in its group.
  ASSERT_EQ(result->commands.size(), 6u);
  // Sorted so that the check counts commands per group without depending on paint order: two pages
  // in each of three groups.
  std::vector<std::uint16_t> groups = result->command_groups;
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<std::uint16_t>{0, 0, 1, 1, 2, 2}));
  // Just the first page has a callback, so there is one hit entry for the page and one for each of
  // its two copies.
  ASSERT_EQ(result->hit_index.size(), 3u);
  EXPECT_EQ(result->hit_index[0].copy, 0u);
  EXPECT_EQ(result->hit_index[1].copy, 1u);
  EXPECT_EQ(result->hit_index[2].copy, 1u);
  EXPECT_EQ(result->hit_groups, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(result->action_table.size(), 3u);
  // The copies do not share the page's action: each of the three hit entries points at its own row
  // of the action table.
  for (std::size_t h = 0; h < 3; ++h) EXPECT_EQ(result->hit_index[h].first_behavior, h);

  // A page flow that does not wrap, or has one page, gets no copies.
  for (const std::string flow : {R"("page_count":2)", R"("page_count":1,"cyclic":true)"}) {
    SCOPED_TRACE(flow);
    // The first case declares two pages but has one child. The generated name flow_tab1 matches
    // nothing and is skipped without a finding, so the scene still lowers, with a single command.
    auto plain = harness.lower(scene_of(R"([{"type":"page_flow","name":"flow","w":100,"h":50,)" + flow + R"(},
        {"type":"rect","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"}])"));
    ASSERT_TRUE(plain.has_value()) << ::testing::PrintToString(findings(plain.error()));
    EXPECT_EQ(plain->transform_groups.size(), 1u);
    EXPECT_EQ(plain->commands.size(), 1u);
  }
}

// The scene lists the clip first, then the drawer, then the page flow, and the groups come out in
// the opposite order. Numbering therefore follows the kind of group and not the place in the
// array.
TEST(PageFlow, GroupsAreNumberedKindByKind) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","clip_children":true,"x":200,"w":50,"h":50,"bg_color":"#FFFFFF"},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#0000FF"},
      {"type":"drawer","x":0,"y":100,"w":50,"h":50,"bg_color":"#00FF00"},
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":1},
      {"type":"rect","parent":3,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->transform_groups.size(), 3u);
  EXPECT_EQ(result->transform_groups[0].viewport, (Rect16{0, 0, 100, 50}));     // the page flow
  EXPECT_EQ(result->transform_groups[1].viewport, (Rect16{0, 100, 50, 150}));   // the drawer
  EXPECT_EQ(result->transform_groups[2].viewport, (Rect16{200, 0, 250, 50}));   // the clip
  // In command order: the clipping container's own fill lies outside its clip group, its child is
  // in group 2, the drawer's fill moves with the drawer in group 1, and the page is in group 0.
  EXPECT_EQ(result->command_groups, (std::vector<std::uint16_t>{kNone16, 2, 1, 0}));
}

// The bound container sits inside the first page. Its visibility must cover its part of the page
// and the same part in both copies, and nothing else of the page.
TEST(PageFlow, WrapCopiesHideAndShowWithTheirPagesParts) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"page_flow","name":"flow","w":100,"h":50,"page_count":2,"cyclic":true},
      {"type":"rect","parent":0,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"container","parent":1,"bind":"menu","x":10,"y":10,"w":20,"h":20},
      {"type":"rect","parent":2,"w":5,"h":5,"bg_color":"#00FF00"},
      {"type":"rect","parent":0,"name":"flow_tab1","x":100,"w":100,"h":50,"bg_color":"#0000FF"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // Three fills, the two pages and the green child, each drawn three times. The bound container
  // has no colour and adds none.
  ASSERT_EQ(result->commands.size(), 9u);
  ASSERT_TRUE(result->bind_ids.contains("menu"));
  std::size_t covered = 0;
  for (std::size_t c = 0; c < result->commands.size(); ++c) {
    const auto* fill = std::get_if<FillRect>(&result->commands[c].params);
    ASSERT_NE(fill, nullptr);
    // A visibility group covers a half-open run of commands, from first_command up to but not
    // including first_command plus command_count.
    const bool in_menu_group = std::any_of(result->vis_groups.begin(), result->vis_groups.end(), [&](const RenderEffect& g) {
      return c >= g.first_command && c < std::size_t{g.first_command} + g.command_count;
    });
    SCOPED_TRACE(c);
    // Tested both ways: a green fill must lie in a group, and a red or blue one must not.
    EXPECT_EQ(in_menu_group, fill->color == 0x00FF00);
    covered += in_menu_group ? 1 : 0;
  }
  // The original and its two copies. The loop alone would also pass if a copy of the green fill
  // had been replaced by another page fill.
  EXPECT_EQ(covered, 3u);
}

TEST(PageFlow, WrapCopiesHideAndShowWithWhatHoldsThePageFlow) {
  // A hidden named panel holds a cyclic page flow: the panel's group, which holds its own
  // fill and the pages, holds their copies too, so showing the panel shows them and hiding it
  // hides them.
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"container","name":"panel","hidden":true,"w":100,"h":50,"bg_color":"#0000FF"},
      {"type":"page_flow","parent":0,"name":"flow","w":100,"h":50,"page_count":2,"cyclic":true},
      {"type":"rect","parent":1,"name":"flow_tab0","w":100,"h":50,"bg_color":"#FF0000"},
      {"type":"rect","parent":1,"name":"flow_tab1","x":100,"w":100,"h":50,"bg_color":"#00FF00"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  // The panel's own fill plus two pages drawn three times each: 1 + 2 * 3 = 7.
  ASSERT_EQ(result->commands.size(), 7u);
  ASSERT_FALSE(result->vis_groups.empty());
  // The commands may be covered by more than one run, so the test asks for one shared slot and not
  // for one group. A second slot would let part of the panel show on its own.
  const std::uint16_t slot = result->vis_groups.front().slot;
  for (std::size_t c = 0; c < result->commands.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(std::any_of(result->vis_groups.begin(), result->vis_groups.end(), [&](const RenderEffect& g) {
      return g.slot == slot && c >= g.first_command && c < std::size_t{g.first_command} + g.command_count;
    }));
  }
  for (const RenderEffect& group : result->vis_groups) EXPECT_EQ(group.slot, slot);
  ASSERT_LT(slot, result->state_defaults.size());
  // The panel is declared hidden, so its slot starts at 0 and the copies start hidden with it.
  EXPECT_EQ(result->state_defaults[slot].visible, 0u);
}

// The drawer does not set open, so it starts closed. On the left edge that means its full width of
// 80 to the left, with no vertical offset.
TEST(PageFlow, DrawersStartClosedTowardsTheirEdge) {
  Harness harness;
  auto result = harness.lower(scene_of(R"([
      {"type":"drawer","edge":"left","x":0,"y":0,"w":80,"h":200,"bg_color":"#FFFFFF"},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#FF0000"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->transform_groups.size(), 1u);
  const TransformGroup& group = result->transform_groups[0];
  EXPECT_EQ(result->state_defaults[group.state_x].value, -80);
  EXPECT_EQ(result->state_defaults[group.state_y].value, 0);
  // The drawer's own fill moves with it.
  EXPECT_EQ(result->command_groups, (std::vector<std::uint16_t>{0, 0}));
}

// Each scene has one mistake and must give exactly one finding. The whole list is compared, so an
// extra finding from a later check fails the case too.
TEST(PageFlow, PageFindings) {
  struct Case {
    std::string name;
    std::string objects;
    std::vector<std::string> findings;
  };
  // Left without its closing brace, so that each case can add fields before closing the object.
  const std::string flow = R"({"type":"page_flow","name":"flow","w":100,"h":50,"page_count":2)";
  // In the first case page 1 lands at x -100 to 0 and merely touches the viewport. In the second
  // it is shifted up by 50 but stays at x 100, just past the right edge. In the last, "b" still
  // resolves as page 1 and lands at x 0, so the duplicate "a" is the one finding.
  const Case cases[] = {
      {"a page that never meets the viewport",
       "[" + flow + "}," + page("flow_tab0", 0) + "," + page("flow_tab1", 0) + "]",
       {"KAVC-RS-PAGE-FLOW-PLACEMENT $.objects[2]: PageFlow page 1 (flow_tab1) cannot intersect its viewport when "
        "selected; lay page roots out along the horizontal axis @$.objects[2]"}},
      {"a vertical page flow laid out sideways",
       "[" + flow + R"(,"axis":"vertical"},)" + page("flow_tab0", 0) + "," + page("flow_tab1", 100) + "]",
       {"KAVC-RS-PAGE-FLOW-PLACEMENT $.objects[2]: PageFlow page 1 (flow_tab1) cannot intersect its viewport when "
        "selected; lay page roots out along the vertical axis @$.objects[2]"}},
      {"a pages list of the wrong length",
       "[" + flow + R"(,"pages":["a"]},)" + page("a", 0) + "]",
       {"KAVC-RS-PAGE-FLOW-PAGES $.objects[0].pages: expected 2 page names @$.objects[0].pages"}},
      {"a page named twice",
       "[" + flow + R"(,"pages":["a","a"]},)" + page("a", 0) + "]",
       {"KAVC-RS-PAGE-FLOW-PAGES $.objects[0].pages[1]: \"a\" must name a unique direct child and may appear only "
        "once @$.objects[0].pages[1]"}},
      {"two children with one page name",
       "[" + flow + R"(,"pages":["a","b"]},)" + page("a", 0) + "," + page("a", 100) + "," + page("b", 100) + "]",
       {"KAVC-RS-PAGE-FLOW-PAGES $.objects[0].pages[0]: \"a\" must name a unique direct child and may appear only "
        "once @$.objects[0].pages[0]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness;
    auto result = harness.lower(scene_of(c.objects));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(findings(result.error()), c.findings);
  }
}

// flow_tab0 exists but has another parent, so it is not a direct child and is skipped like a
// missing name. The absence of a pages list is what keeps both cases free of findings.
TEST(PageFlow, GeneratedPageNamesThatNameNothingAreSkipped) {
  const nlohmann::json objects = nlohmann::json::parse(R"([
      {"type":"page_flow","name":"flow"},
      {"name":"flow_tab1","parent":0},
      {"name":"flow_tab0","parent":5}])");
  const std::vector<nlohmann::json> list(objects.begin(), objects.end());
  std::vector<Diagnostic> diagnostics;
  // The pair is page number, then object index. Page 1 keeps its number although page 0 was
  // skipped; the result is not renumbered.
  EXPECT_EQ(page_flow_pages(list, 0, PageFlowDescription{"flow", 2}, diagnostics, std::nullopt),
            (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{1, 1}}));
  EXPECT_TRUE(diagnostics.empty());
}

// Calls bind_tab_indicators on hand-built state, once with the selection bind present and once
// without, so the items, ranges and groups have to agree with each other here.
TEST(PageFlow, TabIndicatorsShowWithTheirPage) {
  Harness harness;
  const nlohmann::json document = nlohmann::json::parse(R"({"objects":[
      {"type":"page_flow","page_count":2},
      {"parent":0,"__kav_tabview_indicator":0},
      {"parent":0,"__kav_tabview_indicator":1},
      {"parent":0,"__kav_tabview_indicator":2}]})");
  // The state takes a span over the objects, so it needs the array's own storage; the document
  // must outlive each state.
  const auto& array = document.at("objects").get_ref<const nlohmann::json::array_t&>();
  const std::vector<std::uint32_t> order;
  const LowerInputs inputs{
      document, harness.path, harness.reads, harness.catalog, harness.profile, harness.passes, harness.limits, 0,
      1,        order,        false};
  const LowerServices services{*harness.widgets, harness.fonts, harness.scripted, harness.animation};
  auto fill = [](DrawBox box) { return DrawItem{box, FillRect{0, 0, false, 255, 0, 0, std::nullopt}}; };
  for (const bool bound : {true, false}) {
    SCOPED_TRACE(bound);
    LoweringState state(inputs, services, scene_context_new(1));
    state.objects = std::span<const nlohmann::json>(array.data(), array.size());
    GroupConfig config;
    config.kind = GroupKind::PageFlow;
    config.page_count = 2;
    state.groups[0] = config;
    // Four commands for three indicators: the second indicator owns commands 1 and 2. The ranges
    // below are written as flag, first command and count, and the page flow's own range is left
    // empty.
    state.items = {fill({0, 0, 5, 5}), fill({10, 0, 15, 5}), fill({20, 0, 25, 5}), fill({30, 0, 35, 5})};
    // Indicator 2 lies past the page count and is left alone.
    state.ranges = {{}, {1, 0, 1}, {1, 1, 2}, {1, 3, 1}};
    // The name must be the one bind_tab_indicators builds from the owner's index, 0 here. Slot 4
    // is an arbitrary number that should reappear in the effects.
    if (bound) {
      state.context.bind_slots["__obj0_tab_selection"] = 4;
      state.context.bind_ids["__obj0_tab_selection"] = 1;
    }
    bind_tab_indicators(state);
    if (!bound) {
      // One finding for the owner, though two of its indicators were eligible.
      EXPECT_EQ(findings(state.diagnostics),
                (std::vector<std::string>{"KAVC-RS-FEATURE-UNAVAILABLE $.objects[0]: tab indicators without the tab "
                                          "selection bind is not available in this build @$.objects[0]"}));
      EXPECT_TRUE(state.context.effects.empty());
      continue;
    }
    EXPECT_TRUE(state.diagnostics.empty());
    // Page 0 gives one effect and page 1 gives two, one per command, both with the union box from
    // x 10 to 25. Command 3 belongs to the indicator for page 2 and gives none.
    EXPECT_EQ(state.context.effects,
              (std::vector<RenderEffect>{RenderEffect{0u, kNoObject, 0, 0, 4, 1, Rect16{0, 0, 5, 5}, 1},
                                         RenderEffect{1u, kNoObject, 1, 1, 4, 1, Rect16{10, 0, 25, 5}, 1},
                                         RenderEffect{1u, kNoObject, 2, 2, 4, 1, Rect16{10, 0, 25, 5}, 1}}));
  }
}

// Each flow left out fails one condition: 1 has a single page, 2 is not cyclic and 4 is a stack
// view. Flow 3 sits right at the limit of two pages.
TEST(PageFlow, OnlyCyclicPageFlowsOfTwoPagesOrMoreWrap) {
  auto flow = [](std::uint16_t pages, bool cyclic, GroupKind kind = GroupKind::PageFlow) {
    GroupConfig config;
    config.kind = kind;
    config.page_count = pages;
    config.cyclic = cyclic;
    return config;
  };
  const std::map<std::uint64_t, GroupConfig> groups{{1, flow(1, true)},
                                                    {2, flow(5, false)},
                                                    {3, flow(2, true)},
                                                    {4, flow(3, true, GroupKind::StackView)},
                                                    {5, flow(4, true)}};
  const auto wrapping = collect_wrapping_page_flows(groups);
  ASSERT_EQ(wrapping.size(), 2u);
  EXPECT_EQ(wrapping[0].first, 3u);
  EXPECT_EQ(wrapping[1].first, 5u);
  // The whole config comes back, not just the index.
  EXPECT_EQ(wrapping[1].second, flow(4, true));
  EXPECT_TRUE(collect_wrapping_page_flows({}).empty());
  std::vector<Diagnostic> diagnostics;
  EXPECT_TRUE(collect_page_flow_pages({}, {}, diagnostics, std::nullopt).empty());
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

// A tab view's page flow carries the selected page as a value; its indicators show while
// that value equals their page, from the first lowering on.
TEST(PageFlow, TabViewsBindTheirSelectedPageForTheirIndicators) {
  // Runs the whole path: the selection bind is made when the group opens, and the indicators are
  // attached to it later. The second page is selected so that a value left at its default of 0
  // would be noticed.
  lower_test::Harness harness;
  auto result = harness.lower(lower_test::scene_of(R"([
      {"type":"page_flow","name":"tabs","w":100,"h":50,"page_count":2,"selected":1,"__kav_tabview":true},
      {"type":"rect","parent":0,"name":"tabs_tab0","x":0,"y":10,"w":100,"h":40,"bg_color":"#FF0000"},
      {"type":"rect","parent":0,"name":"tabs_tab1","x":100,"y":10,"w":100,"h":40,"bg_color":"#00FF00"},
      {"type":"container","parent":0,"x":10,"y":5,"w":20,"h":4,"bg_color":"#40A0FF","__kav_tabview_indicator":0},
      {"type":"container","parent":0,"x":60,"y":5,"w":20,"h":4,"bg_color":"#40A0FF","__kav_tabview_indicator":1}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(lower_test::findings(result.error()));
  const SceneIr& ir = *result;
  std::vector<std::pair<std::uint32_t, Rect16>> indicators;  // (page, bounds) of each indicator command
  std::optional<std::uint16_t> slot;
  for (const RenderEffect& effect : ir.vis_groups) {
    // Effects without a match value are plain visibility groups and do not follow the selection.
    if (!effect.match_value) continue;
    indicators.emplace_back(*effect.match_value, effect.bounds);
    // All indicators must read the same slot, or they could disagree about the selected page.
    if (slot && *slot != effect.slot) ADD_FAILURE() << "two selection slots";
    slot = effect.slot;
  }
  // The bounds are the indicators' own boxes: x 10 with width 20 and y 5 with height 4 give 10, 5,
  // 30, 9. The selected page's offset of -100 is not applied to them.
  EXPECT_EQ(indicators,
            (std::vector<std::pair<std::uint32_t, Rect16>>{{0, Rect16{10, 5, 30, 9}}, {1, Rect16{60, 5, 80, 9}}}));
  ASSERT_TRUE(slot.has_value());
  ASSERT_LT(*slot, ir.state_defaults.size());
  // The slot starts at the declared selection, so the second indicator matches from the start.
  EXPECT_EQ(ir.state_defaults[*slot].value, 1);
}

}  // namespace
}  // namespace kav
