// One screen's requirement counters and the fonts it draws with, from compiled records built
// in the test.

#include <gtest/gtest.h>

#include <tuple>

#include "compiler/binary/binary.h"
#include "compiler/font/font.h"
#include "compiler/pipeline/pipeline.h"
#include "format/ksb.h"

namespace kav {
namespace {

// Builds a template whose slots are `texts` of kind 0 followed by `others` of kind 1. Only kind 0
// counts as a text state, while both kinds count towards `instance_states_per_slot`.
TemplateRecord template_with(std::uint16_t max_instances, int texts, int others = 0) {
  TemplateRecord row;
  row.max_instances = max_instances;
  for (int i = 0; i < texts; ++i) row.slots.push_back(TemplateSlot{"t" + std::to_string(i), 0, 0, 0});
  for (int i = 0; i < others; ++i) row.slots.push_back(TemplateSlot{"c" + std::to_string(i), 1, 0, 0});
  return row;
}

// `template_id` is an index into `lowered.templates`, so a test that wants the row recycled must
// push its template at that position.
RetainedComponent list_of(std::uint16_t template_id, std::string type = "list") {
  RetainedComponent list;
  // The name has to be built before `type` is moved from on the next line.
  list.name = type + std::to_string(template_id);
  list.type = std::move(type);
  list.list = ListConfig{};
  list.list->template_id = template_id;
  return list;
}

TEST(SceneRequirementCounts, AnEmptyScreenNeedsOneSceneAndTwoGlyphRuns) {
  // The initializer is positional, so reordering the counters breaks it. The ninth value is
  // `glyph_run_slots`, which gets 2 added even when nothing is drawn.
  EXPECT_EQ(scene_requirement_counts(CompiledScene{}), (ProjectRequirements{{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}}));
}

TEST(SceneRequirementCounts, TemplatesAddTheirTextStates) {
  CompiledScene scene;
  // 8 instances with 3 text slots each give 24 texts. The one slot of kind 1 adds no text and only
  // lifts the states per instance from 3 to 4.
  scene.lowered.templates.push_back(template_with(8, 3, 1));
  scene.lowered.typed_bind_count = 5;
  const ProjectRequirements needs = scene_requirement_counts(scene);
  EXPECT_EQ(needs.text_slots, 5u + 24u);
  EXPECT_EQ(needs.glyph_run_slots, 5u + 24u + 2u);
  EXPECT_EQ(needs.component_instances, 8u);
  EXPECT_EQ(needs.instance_states_per_slot, 4u);
  EXPECT_EQ(needs.list_max_slots, 0u);
  EXPECT_EQ(needs.list_text_slots, 0u);
}

TEST(SceneRequirementCounts, ARecycledRowCountsInTheListPoolsNotInTheTextSlots) {
  CompiledScene scene;
  // Template 0 is an ordinary one with 3 x 1 = 3 texts; template 1 is the row both lists recycle,
  // with 8 x 3 = 24.
  scene.lowered.templates = {template_with(3, 1), template_with(8, 3, 1)};
  scene.lowered.typed_bind_count = 5;
  // Two lists of one template count twice as lists and once as a list template.
  scene.components = {list_of(1), list_of(1, "wheel")};
  const ProjectRequirements needs = scene_requirement_counts(scene);
  // The 24 row texts are missing from the text slots (5 + 3) but present in the glyph runs (5 + 3
  // + 24 + 2). The list pools take the largest single template, 8 instances and 3 texts, while
  // component instances sum over both templates to 11.
  EXPECT_EQ(needs, (ProjectRequirements{{1, 2, 8, 3, 5 + 3, 0, 3 + 8, 0, 5 + 3 + 24 + 2, 4, 0}}));
}

TEST(SceneRequirementCounts, StackViewsGiveTheirLargestCapacity) {
  struct Case {
    std::vector<std::int64_t> capacities;
    std::uint32_t want;
  };
  // Negative capacities clamp to 0 before the maximum is taken, and 2^40 saturates instead of
  // being cut to its low 32 bits, which would give 0.
  const Case cases[] = {{{}, 0}, {{-1}, 0}, {{3, 7, 2}, 7}, {{-5, 4}, 4}, {{std::int64_t{1} << 40}, 4294967295u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.capacities));
    CompiledScene scene;
    for (std::int64_t capacity : c.capacities) {
      RetainedComponent stack;
      stack.type = "stackview";
      stack.stack_view = StackViewConfig{};
      stack.stack_view->capacity = capacity;
      scene.components.push_back(std::move(stack));
    }
    EXPECT_EQ(scene_requirement_counts(scene).stack_view_max_depth, c.want);
  }
}

TEST(SceneRequirementCounts, ImageTargetsAddTheVisibleGridCells) {
  // Two image objects; a grid of 3 columns with rows of 40 + 10 in a viewport of 100:
  // ceil(100 / 50) + 3 = 5 rows of cells when each cell shows a picture, none otherwise.
  for (const auto& [resource_slot, want] : {std::pair<std::uint16_t, std::uint32_t>{1, 2 + 15}, {0xFFFF, 2}}) {
    SCOPED_TRACE(resource_slot);
    CompiledScene scene;
    scene.lowered.image_object_count = 2;
    RetainedComponent cells = list_of(0, "grid");
    GridConfig& grid = cells.grid.emplace();
    // The viewport height is read from the grid's own list settings, not from the `list` that
    // `list_of` filled in.
    grid.list.height = 100;
    // 5 rows of 3 columns make 15 cells, added to the 2 image objects. A resource slot of 0xFFFF
    // means the cells show no picture, which leaves the 2.
    std::tie(grid.columns, grid.cell_height, grid.row_gap, grid.resource_slot) =
        std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t>{3, 40, 10, resource_slot};
    scene.components.push_back(std::move(cells));
    EXPECT_EQ(scene_requirement_counts(scene).dynamic_image_slots, want);
    // The capacity check calls this function directly, so it must agree with the figure in the
    // record.
    EXPECT_EQ(scene_dynamic_image_slots(scene), want);
  }
}

// Any nonzero marker counts its plan once; the value 12 itself does not enter the sum.
TEST(SceneRequirementCounts, AnimatedResourcesOfTheImageMemberCount) {
  CompiledScene scene;
  ResourcePlan still;
  ResourcePlan animated;
  animated.animation_marker = 12;
  scene.lowered.image_plans = {{1, still}, {2, animated}, {3, animated}};
  EXPECT_EQ(scene_requirement_counts(scene).asset_anims, 2u);
}

TEST(SceneRequirementCounts, TextCountersSaturate) {
  CompiledScene scene;
  // One product, 65535 x 65535 = 4294836225, still fits 32 bits; adding the second is what
  // overflows. The glyph runs must then also survive the final + 2 without wrapping to a small
  // number.
  scene.lowered.templates = {template_with(65535, 65535), template_with(65535, 65535)};
  scene.lowered.image_object_count = std::uint64_t{1} << 33;
  const ProjectRequirements needs = scene_requirement_counts(scene);
  EXPECT_EQ(needs.text_slots, 4294967295u);
  EXPECT_EQ(needs.glyph_run_slots, 4294967295u);
  EXPECT_EQ(needs.dynamic_image_slots, 4294967295u);
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(SceneReferencedFonts, OnlyTheFontsTheScreensRunsNameCount) {
  CompiledScene scene;
  // Three font members; the screen's runs draw with the first and the third, one of them twice.
  for (std::uint32_t identity : {0x100u, 0x200u, 0x300u}) {
    SceneFontMember font;
    font.name = "font" + std::to_string(identity >> 8) + ".kfb";
    // The same identities appear in `res_refs` below, which ties a run's reference to a font
    // member.
    font.identity = identity;
    scene.lowered.font_members.push_back(std::move(font));
  }
  const std::uint8_t font_kind = static_cast<std::uint8_t>(ksb::resource_kind::font);
  // A run's reference is an index into this table: 0 is font1, 2 is font3 and 3 is the image,
  // which must not be reported as a font.
  scene.lowered.res_refs = {{0x100, font_kind, 0}, {0x200, font_kind, 0}, {0x300, font_kind, 0},
                            {0x400, static_cast<std::uint8_t>(ksb::resource_kind::image), 0}};
  const PositionedGlyph glyphs[] = {{1, 0, 0}, {2, 5, 0}};
  for (const auto& [reference, count] : {std::pair{2, 2}, std::pair{0, 1}, std::pair{2, 0}, std::pair{3, 1}}) {
    auto run = encode_glyph_run(static_cast<std::uint16_t>(reference), std::span(glyphs).first(count));
    ASSERT_TRUE(run.has_value());
    scene.lowered.glyph_runs.insert(scene.lowered.glyph_runs.end(), run->begin(), run->end());
  }
  std::vector<std::string> names;
  for (const SceneFontMember* font : scene_referenced_fonts(scene)) names.push_back(font->name);
  // font1 comes first although the first run draws with font3, and font3 appears once despite its
  // two runs.
  EXPECT_EQ(names, (std::vector<std::string>{"font1.kfb", "font3.kfb"}));

  // A run cut short ends the walk; what came before it still counts.
  scene.lowered.glyph_runs.resize(scene.lowered.glyph_runs.size() - 3);
  // The shortened run is the last one, which refers to the image, so both font names are still
  // expected.
  names.clear();
  for (const SceneFontMember* font : scene_referenced_fonts(scene)) names.push_back(font->name);
  EXPECT_EQ(names, (std::vector<std::string>{"font1.kfb", "font3.kfb"}));
  EXPECT_TRUE(scene_referenced_fonts(CompiledScene{}).empty());
}

}  // namespace
}  // namespace kav
