/*
 * Runs reference pruning and state-slot renumbering on small scenes built by hand. Most pruning
 * tests fill a Scene, prune it and read the results from the same fields, since the tables are
 * rewritten in place. The glyph-run test builds its tables itself because it also needs a run
 * pool. The range test and the slot tests call their functions directly on single items.
 */
#include "compiler/scene/lower/resource_pruning.h"

#include <gtest/gtest.h>

#include "compiler/font/font.h"

#include "format/ksb.h"

namespace kav {
namespace {

constexpr auto kImage = static_cast<std::uint8_t>(ksb::resource_kind::image);
constexpr auto kFont = static_cast<std::uint8_t>(ksb::resource_kind::font);
constexpr auto kTile = static_cast<std::uint8_t>(ksb::resource_kind::baked_tile);

// The item holds only the first reference and the images per bank. The number of banks comes from
// the effects stored under the item's index in the scene.
DrawItem carousel(std::uint16_t first, std::uint16_t per_bank) {
  DrawProcedural p;
  p.kind = static_cast<std::uint8_t>(ksb::procedural_kind::carousel);
  p.color = procedural_image_set(first, per_bank);
  return DrawItem{DrawBox{0, 0, 10, 10}, p};
}

DrawItem blit(std::uint16_t ref) { return DrawItem{DrawBox{0, 0, 10, 10}, BlitOpaque{ref, std::nullopt}}; }

StateSlot resource_slot(std::uint16_t ref) {
  StateSlot slot;
  slot.kind = kSlotResource;
  slot.resource = ref;
  return slot;
}

// Owns the tables that pruning works on. An item's position in `items` is the command number that
// keys `effects`.
struct Scene {
  std::vector<SceneResourceRef> refs;
  std::vector<DrawItem> items;
  std::vector<StateSlot> slots;
  std::vector<TemplateSlot> template_states;
  std::map<std::uint32_t, std::vector<PropertyBinding>> effects;
  std::set<std::uint32_t> addressable;

  ResRefPruning prune() {
    // The tables are passed by reference or pointer, so the fields hold the pruned state
    // afterwards. No run pool is given, so run headers are not touched here.
    return prune_res_refs(resolve_render_effect_kinds(),
                          ResRefTables{refs, items, slots, {&template_states}, effects, kImage, kFont, addressable});
  }
};

// Row i gets id 100 + i, so the id of a surviving row tells its old index.
std::vector<SceneResourceRef> images(std::uint32_t count) {
  std::vector<SceneResourceRef> refs;
  for (std::uint32_t i = 0; i < count; ++i) refs.push_back({100 + i, kImage});
  return refs;
}

TEST(ResRefRange, CarouselBanksComeFromTheProceduralParameterEffect) {
  const ProceduralCodes codes = resolve_render_effect_kinds();
  std::map<std::uint32_t, std::vector<PropertyBinding>> effects;
  // With no effects there is one bank, so the range is the 3 images from reference 4.
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, carousel(4, 3)), (std::pair<std::uint16_t, std::uint16_t>{4, 3}));
  const auto parameter = static_cast<std::uint8_t>(ksb::render_effect_kind::procedural_parameter);
  // The first effect is skipped because its minimum is 8. The second gives 2 + 1 = 3 banks and so
  // 3 x 3 = 9 references; the third would give 21 if it were read.
  effects[0] = {{7, 8, 5, parameter}, {7, 9, 2, parameter}, {7, 9, 6, parameter}};
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, carousel(4, 3)), (std::pair<std::uint16_t, std::uint16_t>{4, 9}));
  // The largest bank number 65535 means 65536 banks, and 3 x 65536 is past the 16-bit limit.
  effects[0] = {{7, 9, 0xFFFF, parameter}};
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, carousel(4, 3)).second, 0xFFFF);  // overflow holds at 65535
  // Same bits in `color` as the carousel above, but the default kind is not one that draws images,
  // so no range may come out.
  DrawProcedural pulse;
  pulse.color = procedural_image_set(4, 3);
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, DrawItem{DrawBox{}, pulse}).second, 0);
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, DrawItem{DrawBox{}, DrawStaticTile{9, 0, 0}}),
            (std::pair<std::uint16_t, std::uint16_t>{9, 1}));
  EXPECT_EQ(draw_item_res_ref_range(codes, effects, 0, DrawItem{DrawBox{}, FillRect{}}).second, 0);
}

TEST(PruneResRefs, UnusedImagesAreDroppedAndLaterReferencesMoveDown) {
  Scene scene;
  scene.refs = images(3);
  // Nothing draws reference 1, so it goes and the second blit's index moves from 2 to 1.
  scene.items = {blit(0), blit(2)};
  const ResRefPruning pruning = scene.prune();
  EXPECT_EQ(scene.refs, (std::vector<SceneResourceRef>{{100, kImage}, {102, kImage}}));
  EXPECT_EQ(scene.items, (std::vector<DrawItem>{blit(0), blit(1)}));
  EXPECT_EQ(pruning.refs.at(1), std::nullopt);
  EXPECT_EQ(pruning.kept_resources, (std::set<std::uint32_t>{100, 102}));
}

TEST(PruneResRefs, FontsAndTilesAlwaysStayButOnlyNonFontRecordsAreKept) {
  Scene scene;
  scene.refs = {{1, kFont}, {2, kImage}, {3, kTile}};
  // The scene has no items, so whatever survives does so by its kind alone.
  const ResRefPruning pruning = scene.prune();
  EXPECT_EQ(scene.refs, (std::vector<SceneResourceRef>{{1, kFont}, {3, kTile}}));
  EXPECT_EQ(pruning.kept_resources, (std::set<std::uint32_t>{3}));
}

TEST(PruneResRefs, AddressableResourcesKeepTheirLastReference) {
  Scene scene;
  scene.refs = {{7, kImage}, {8, kImage}, {7, kImage}, {9, kImage}, {9, kImage}};
  // Reference 3 is the first of the two rows with id 9, so that id is already reached and its last
  // row, 4, gets no extra mark.
  scene.items = {blit(3)};
  scene.addressable = {7, 9};
  scene.prune();
  // 7 is reached by nothing: its later reference stays; 9 is already drawn.
  EXPECT_EQ(scene.refs, (std::vector<SceneResourceRef>{{7, kImage}, {9, kImage}}));
  // Rows 2 and 3 survive, which makes the drawn reference 3 the new index 1.
  EXPECT_EQ(scene.items, std::vector<DrawItem>{blit(1)});
}

TEST(PruneResRefs, CarouselRangesAreKeptWholeAndTheirFirstIndexMoves) {
  const auto parameter = static_cast<std::uint8_t>(ksb::render_effect_kind::procedural_parameter);
  Scene scene;
  scene.refs = images(14);
  scene.items = {carousel(4, 3)};
  // The maximum 2 makes three banks of three images, so nine references in a row are in use.
  scene.effects[0] = {{0, 9, 2, parameter}};
  scene.prune();
  EXPECT_EQ(scene.refs.size(), 9u);  // references 4 to 12
  EXPECT_EQ(scene.refs.front().resource_id, 104u);
  // The first index moves from 4 to 0 while the images per bank, in the upper half of the word,
  // stay at 3.
  EXPECT_EQ(scene.items, std::vector<DrawItem>{carousel(0, 3)});

  Scene single;
  single.refs = images(14);
  single.items = {carousel(4, 3)};
  // Without an effect the same carousel has one bank and reaches references 4 to 6 only.
  single.prune();
  EXPECT_EQ(single.refs.size(), 3u);
}

// Every table that stores a reference index, in one scene: after pruning each index names
// the same resource as before, and none points past the new table.
TEST(PruneResRefs, NoTableKeepsAStaleIndex) {
  const auto parameter = static_cast<std::uint8_t>(ksb::render_effect_kind::procedural_parameter);
  Scene scene;
  scene.refs = images(20);
  // No item uses this font; it must stay because of its kind.
  scene.refs[1].kind = kFont;
  BlitImageFit fit;
  fit.res_ref = 9;
  fit.warp = ImageWarp{{{0, 0}, {1, 1}, {0, 0}, {1, 1}}, std::uint16_t{11}};
  // Together with the mask, the state slot and the template slot, these items reach images 3, 5,
  // 7, 9, 11, 13, 15 to 18 and 19. The odd spacing leaves gaps, so nearly every index has to
  // change.
  scene.items = {blit(3),
                 DrawItem{DrawBox{}, BlitAlpha{5, 255, 0, std::nullopt}},
                 DrawItem{DrawBox{}, fit},
                 DrawItem{DrawBox{}, DrawStaticTile{13, 0, 0}},
                 carousel(15, 2),
                 DrawItem{DrawBox{}, FillRect{}}};
  // The key 4 is the carousel's position in `items`.
  scene.effects[4] = {{0, 9, 1, parameter}};  // two banks: 15 to 18
  scene.slots = {resource_slot(7), resource_slot(kNone16), resource_slot(200), StateSlot{}};
  scene.slots[3].resource = 2;  // not a resource slot: never read or rewritten
  // A template's resource slot: the reference in the low half of its value, the high half kept.
  scene.template_states = {TemplateSlot{"PIC", 4, 0, 0, static_cast<std::int32_t>(0x00070000u | 19u)},
                           TemplateSlot{"COLOR", 1, 0, 0, 19}};
  // Id 100 is row 0, which nothing draws, so only this set keeps it.
  scene.addressable = {100};
  // Copies are needed because pruning overwrites the originals, and the checks below compare old
  // rows with new ones.
  const std::vector<SceneResourceRef> before = scene.refs;
  const std::vector<StateSlot> slots_before = scene.slots;
  scene.prune();

  // Compares whole rows through the old and the new index. The assertion leaves the lambda before
  // an index past the new table could be used.
  auto same = [&](std::uint16_t old_index, std::uint16_t new_index) {
    SCOPED_TRACE(old_index);
    ASSERT_LT(new_index, scene.refs.size());
    EXPECT_EQ(scene.refs[new_index], before[old_index]);
  };
  same(3, std::get<BlitOpaque>(scene.items[0].params).res_ref);
  same(5, std::get<BlitAlpha>(scene.items[1].params).res_ref);
  same(9, std::get<BlitImageFit>(scene.items[2].params).res_ref);
  same(11, *std::get<BlitImageFit>(scene.items[2].params).warp->mask_ref);
  same(13, std::get<DrawStaticTile>(scene.items[3].params).res_ref);
  const std::uint32_t set = std::get<DrawProcedural>(scene.items[4].params).color;
  EXPECT_EQ(set >> 16, 2u);
  // The whole range must stay contiguous, since the item stores only its first index: 15 to 18
  // become 8 to 11.
  for (std::uint16_t k = 0; k < 4; ++k) same(15 + k, static_cast<std::uint16_t>((set & 0xFFFF) + k));
  same(7, scene.slots[0].resource);
  EXPECT_EQ(scene.slots[1].resource, kNone16);
  EXPECT_EQ(scene.slots[2].resource, 200);  // outside the table before and after
  EXPECT_EQ(scene.slots[3], slots_before[3]);
  same(19, static_cast<std::uint16_t>(scene.template_states[0].value & 0xFFFF));
  EXPECT_EQ(static_cast<std::uint32_t>(scene.template_states[0].value) >> 16, 7u);
  EXPECT_EQ(scene.template_states[1].value, 19);  // not a resource slot: never read or rewritten
  // The font, the addressable resource 100 and the thirteen used images.
  EXPECT_EQ(scene.refs.size(), 1u + 1u + 11u);
  EXPECT_EQ(scene.refs[0], before[0]);
  EXPECT_EQ(scene.refs[1], before[1]);
}

TEST(PruneResRefs, TextsFollowTheirFontWhenAPictureBeforeItIsDropped) {
  // Dropping the unused picture moves the second font from index 2 to 1, while the first keeps
  // index 0.
  std::vector<SceneResourceRef> refs{{1, kFont}, {100, kImage}, {2, kFont}};
  // Two texts share one run in the second font; the first font's run stays where it is.
  const PositionedGlyph glyph{7, 1, 2};
  std::vector<std::uint8_t> pool = *encode_glyph_run(0, std::span(&glyph, 1));
  // The pool's size before the append is the offset at which the second run will start.
  const auto second_run = static_cast<std::uint32_t>(pool.size());
  const std::vector<std::uint8_t> in_second = *encode_glyph_run(2, std::span(&glyph, 1));
  pool.insert(pool.end(), in_second.begin(), in_second.end());
  std::vector<DrawItem> items{DrawItem{DrawBox{}, DrawGlyphRun{0, 0, 0, 255, std::nullopt}},
                              DrawItem{DrawBox{}, DrawGlyphRun{second_run, 0, 2, 255, std::nullopt}},
                              DrawItem{DrawBox{}, DrawGlyphRun{second_run, 0, 2, 255, std::nullopt}}};
  std::vector<StateSlot> slots;
  const std::map<std::uint32_t, std::vector<PropertyBinding>> effects;
  const std::set<std::uint32_t> addressable;
  (void)prune_res_refs(resolve_render_effect_kinds(),
                       ResRefTables{refs, items, slots, {}, effects, kImage, kFont, addressable, &pool});
  EXPECT_EQ(refs, (std::vector<SceneResourceRef>{{1, kFont}, {2, kFont}}));
  EXPECT_EQ(std::get<DrawGlyphRun>(items[0].params).font_ref, 0);
  EXPECT_EQ(std::get<DrawGlyphRun>(items[1].params).font_ref, 1);
  EXPECT_EQ(std::get<DrawGlyphRun>(items[2].params).font_ref, 1);
  // The expected pool is encoded anew with font references 0 and 1. Comparing every byte shows
  // that the header's font changed and the rest of both runs did not.
  std::vector<std::uint8_t> want = *encode_glyph_run(0, std::span(&glyph, 1));
  const std::vector<std::uint8_t> moved = *encode_glyph_run(1, std::span(&glyph, 1));
  want.insert(want.end(), moved.begin(), moved.end());
  EXPECT_EQ(pool, want);
}

TEST(RemapDrawItemStateSlots, EachKindRewritesItsOwnSlots) {
  // Slot s becomes 5 - s, which is never s itself, so a slot that was skipped by mistake would
  // show.
  const std::vector<std::uint16_t> renumber{5, 4, 3, 2, 1, 0};
  DrawItem fill{DrawBox{}, FillRect{}};
  std::get<FillRect>(fill.params).state_slot = 1;
  remap_draw_item_state_slots(fill, renumber);
  EXPECT_EQ(std::get<FillRect>(fill.params).state_slot, 4);

  BlitImageFit fit;
  fit.state_slot = 0;
  fit.scale_slot = 2;
  DrawItem fit_item{DrawBox{}, fit};
  remap_draw_item_state_slots(fit_item, renumber);
  EXPECT_EQ(std::get<BlitImageFit>(fit_item.params).state_slot, 5);
  EXPECT_EQ(std::get<BlitImageFit>(fit_item.params).scale_slot, 3);

  DrawProcedural procedural;
  procedural.state_slot = 2;
  procedural.phase_slot = 3;
  // An unset slot lies beyond the six entries and has to come through unchanged.
  procedural.playing_slot = kNone16;
  DrawItem procedural_item{DrawBox{}, procedural};
  remap_draw_item_state_slots(procedural_item, renumber);
  const auto& p = std::get<DrawProcedural>(procedural_item.params);
  EXPECT_EQ(p.state_slot, 3);
  EXPECT_EQ(p.phase_slot, 2);
  EXPECT_EQ(p.playing_slot, kNone16);

  DrawItem beyond{DrawBox{}, FillEllipse{}};
  // 6 is the first number past the table, so this checks the edge of the range test.
  std::get<FillEllipse>(beyond.params).state_slot = 6;
  remap_draw_item_state_slots(beyond, renumber);
  EXPECT_EQ(std::get<FillEllipse>(beyond.params).state_slot, 6);
  // The tile's 1 is a resource reference, not a state slot; had it been renumbered it would read
  // 4.
  DrawItem tile{DrawBox{}, DrawStaticTile{1, 0, 0}};
  remap_draw_item_state_slots(tile, renumber);
  EXPECT_EQ(std::get<DrawStaticTile>(tile.params).res_ref, 1);
}

}  // namespace
}  // namespace kav
