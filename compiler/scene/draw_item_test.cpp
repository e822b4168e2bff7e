/*
 * Pins the rules that differ by kind: which items accept a late slot, which paint, and which
 * follow a bound value. The cases build parameters, wrap them with one helper that supplies a
 * fixed box, and query the result through the public functions.
 */
#include "compiler/scene/draw_item.h"

#include <gtest/gtest.h>

#include <string>

namespace kav {
namespace {

// The four box values differ, so a swapped coordinate would show in the box check.
DrawItem item(DrawParams params) { return DrawItem{DrawBox{1, 2, 3, 4}, std::move(params)}; }

TEST(DrawItem, KindFollowsOpcodeOrder) {
  EXPECT_EQ(draw_item_kind(item(FillRect{})), DrawKind::FillRect);
  EXPECT_EQ(draw_item_kind(item(DrawProcedural{})), DrawKind::DrawProcedural);
  // The literal 12 ties the last kind to its number, so a kind inserted or dropped before it fails
  // here even if enum and variant change together.
  EXPECT_EQ(static_cast<int>(draw_item_kind(item(DrawStaticTile{}))), 12);
  EXPECT_EQ(draw_item_box(item(DrawLine{})), (DrawBox{1, 2, 3, 4}));
}

TEST(DrawItem, SetStateSlotBindsOnlyLateBindableKinds) {
  struct Case {
    std::string name;
    DrawParams params;
    std::optional<std::uint16_t> want;
  };
  // The preset slots 3 and 4 differ from the 9 bound in the loop, so an overwrite of either would
  // show.
  DrawProcedural procedural;
  procedural.state_slot = 3;
  DrawArc arc;
  arc.state_slot = 4;
  const Case cases[] = {
      {"fill_rect", FillRect{}, 9},
      {"fill_round_rect", FillRoundRect{}, 9},
      {"fill_ellipse", FillEllipse{}, 9},
      {"draw_line", DrawLine{}, 9},
      {"draw_glyph_run", DrawGlyphRun{}, 9},
      {"blit_opaque", BlitOpaque{}, 9},
      {"blit_alpha", BlitAlpha{}, 9},
      {"blit_image_fit", BlitImageFit{}, 9},
      {"draw_arc keeps its slot", arc, 4},
      {"draw_arc without slot stays unbound", DrawArc{}, std::nullopt},
      {"draw_procedural keeps its slot", procedural, 3},
      {"draw_instances", DrawInstances{}, std::nullopt},
      {"draw_needle", DrawNeedle{}, std::nullopt},
      {"draw_static_tile", DrawStaticTile{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DrawItem> list{item(c.params)};
    draw_item_set_state_slot(list, 0, 9);
    EXPECT_EQ(draw_item_state_slot(list[0]), c.want);
  }
}

TEST(DrawItem, SetStateSlotPastTheEndChangesNothing) {
  std::vector<DrawItem> list{item(FillRect{})};
  const auto before = list;
  // Index 1 equals the list's size, which makes it the first index out of range.
  draw_item_set_state_slot(list, 1, 5);
  EXPECT_EQ(list, before);
}

TEST(DrawItem, OnlyTransparentFillsDoNotPaint) {
  FillRect rect;
  rect.opacity = 0;
  FillRoundRect round;
  round.opacity = 0;
  // Zero opacity on an ellipse or a line still counts as painting; only the two rectangle fills
  // are tested for it.
  FillEllipse ellipse;
  ellipse.opacity = 0;
  DrawLine line;
  line.opacity = 0;
  EXPECT_FALSE(draw_item_paints(item(rect)));
  EXPECT_FALSE(draw_item_paints(item(round)));
  EXPECT_TRUE(draw_item_paints(item(ellipse)));
  EXPECT_TRUE(draw_item_paints(item(line)));
  EXPECT_TRUE(draw_item_paints(item(FillRect{})));
}

TEST(DrawItem, ValueDrivenCommands) {
  FillRect sized;
  sized.value_mode = 1;
  FillRoundRect round_sized;
  // A mode of 2 shows that any non-zero value counts, not just 1.
  round_sized.value_mode = 2;
  DrawArc indicator;
  indicator.value_mode = 1;
  EXPECT_TRUE(draw_item_follows_value(item(sized)));
  EXPECT_TRUE(draw_item_follows_value(item(round_sized)));
  EXPECT_TRUE(draw_item_follows_value(item(indicator)));
  EXPECT_TRUE(draw_item_follows_value(item(DrawProcedural{})));
  EXPECT_FALSE(draw_item_follows_value(item(FillRect{})));
  EXPECT_FALSE(draw_item_follows_value(item(DrawArc{})));
  EXPECT_FALSE(draw_item_follows_value(item(FillEllipse{})));
}

TEST(DrawItem, WarpIsOwnedAndCopiedWhole) {
  BlitImageFit fit;
  EXPECT_FALSE(fit.warp.has_value());
  fit.warp = ImageWarp{{{1, -1}, {2, -2}, {3, -3}, {4, -4}}, std::nullopt};
  DrawItem original = item(fit);
  DrawItem copy = original;
  // Changes the copy's first offset from 1 to 100; the original must keep 1, which proves the
  // vector is not shared.
  std::get<BlitImageFit>(copy.params).warp->offsets[0].first = 100;
  EXPECT_EQ(std::get<BlitImageFit>(original.params).warp->offsets[0].first, 1);
  EXPECT_EQ(std::get<BlitImageFit>(original.params).warp->offsets.size(), 4u);
}

}  // namespace
}  // namespace kav
