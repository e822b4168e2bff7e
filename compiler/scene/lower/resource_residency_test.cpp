/*
 * Checks the usage records, and the image rows folded from them, against one small scene of eight
 * commands. The fixture keeps items and owners in step and hands out views of its own vectors
 * through `inputs()`. A test that changes the scene therefore does so first and asks for the
 * inputs afterwards, since a later push could move the storage those views point at. The first two
 * tests compare whole results, the last two only the entries their changes touch.
 */
#include "compiler/scene/lower/resource_residency.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/scene/context/context_test_util.h"
#include "compiler/support/json_test_support.h"
#include "format/ksb.h"

namespace kav {
namespace {

constexpr auto kResidencyImage = static_cast<std::uint8_t>(ksb::resource_kind::image);
constexpr auto kResidencyTile = static_cast<std::uint8_t>(ksb::resource_kind::baked_tile);

DrawItem residency_blit(DrawBox box, std::uint16_t ref) { return DrawItem{box, BlitOpaque{ref, std::nullopt}}; }

// `first` and `per_bank` are packed into the colour field, from which the item's reference range
// is read back: 4 and 2 give references 4 and 5, hence ids 14 and 15.
DrawItem residency_carousel(DrawBox box, std::uint16_t first, std::uint16_t per_bank) {
  DrawProcedural p;
  p.kind = static_cast<std::uint8_t>(ksb::procedural_kind::carousel);
  p.color = procedural_image_set(first, per_bank);
  return DrawItem{box, p};
}

// Each resource id is its table index plus 10, so a record filed under the index instead of the id
// fails the comparison. Object 1 has no name and a codec that is a number, which must come out as
// no codec.
struct ResidencyScene {
  std::vector<nlohmann::json> objects = kav::testing::objects_of(R"([
    {"name":"logo","codec":"qoi"},
    {"codec":7},
    {"name":"shared","__kav_registry":true},
    {"name":"warped","codec":"lz4"},
    {"name":"spinner"},
    {"name":"row","codec":"rle"}])");
  std::vector<SceneResourceRef> refs{{10, kResidencyImage}, {11, kResidencyImage}, {12, kResidencyTile},
                                     {13, kResidencyImage}, {14, kResidencyImage}, {15, kResidencyImage}};
  std::vector<DrawItem> items;
  std::vector<std::uint64_t> owners;
  SceneContext context = testing_context::make_context();

  ResidencyScene() {
    const DrawBox on{0, 0, 10, 10};
    const DrawBox off{-20, -20, -10, -10};
    // One command with two references: the image at index 1 (id 11) and the mask at index 3 (id
    // 13).
    BlitImageFit warped;
    warped.res_ref = 1;
    warped.warp = ImageWarp{{}, std::uint16_t{3}};
    add(residency_blit(on, 0), 0);
    add(residency_blit(off, 0), 1);
    add(residency_blit(on, 1), 2);  // a registry object: never recorded
    add(DrawItem{on, warped}, 3);
    add(residency_carousel(on, 4, 2), 4);
    // Object 0 draws the same image a second time, now off screen, so the image has two records
    // but must end up with one row for that object.
    add(residency_blit(off, 0), 0);
    add(DrawItem{on, DrawStaticTile{2, 0, 0}}, 0);
    add(DrawItem{on, BlitAlpha{1, 255, 0, std::nullopt}}, 5);  // template-local
  }
  void add(DrawItem item, std::uint64_t owner) {
    items.push_back(std::move(item));
    owners.push_back(owner);
  }
  // The 7 makes the last command, index 7, the one template-local command. The group list is
  // empty, and the draws inside the 100 by 100 screen are still expected to show. The result views
  // this scene and must not outlive it.
  [[nodiscard]] ResidencyInputs inputs() const {
    return ResidencyInputs{items, owners, objects, refs, context, {}, 7, 100, 100, 1, resolve_render_effect_kinds()};
  }
};

ResourceUsageRecord residency_record(std::uint64_t object, std::optional<std::string> name,
                                     std::optional<std::string> codec, bool template_use, InitialVisibility shown) {
  return ResourceUsageRecord{object, std::move(name), std::move(codec), template_use, shown};
}

TEST(ResourceResidency, RecordsEveryReferenceWithItsOwnerAndFirstFrameVisibility) {
  const ResidencyScene scene;
  const ResourceResidency residency = collect_resource_residency(scene.inputs());
  using enum InitialVisibility;
  // Under id 10 the order 0, 1, 0 is that of commands 0, 1 and 5. Id 11 has no record of object 2,
  // whose command 2 draws it as a registry object.
  const ResourceResidency expected{
      {10,
       {residency_record(0, "logo", "qoi", false, OnScreen), residency_record(1, std::nullopt, std::nullopt, false, OffScreen),
        residency_record(0, "logo", "qoi", false, OffScreen)}},
      {11, {residency_record(3, "warped", "lz4", false, OnScreen), residency_record(5, "row", "rle", true, OffScreen)}},
      // Neither the baked tile's record nor the mask's reads the owner's codec: neither is the
      // owner's own picture.
      {12, {residency_record(0, "logo", std::nullopt, false, OnScreen)}},
      {13, {residency_record(3, "warped", std::nullopt, false, OnScreen)}},
      {14, {residency_record(4, "spinner", std::nullopt, false, OnScreenProcedural)}},
      {15, {residency_record(4, "spinner", std::nullopt, false, OnScreenProcedural)}},
  };
  EXPECT_EQ(residency, expected);
}

TEST(ResourceResidency, ImageUsesAreOneRowPerObjectWithItsBestVisibility) {
  const ResidencyScene scene;
  const auto uses = image_uses_of_residency(collect_resource_residency(scene.inputs()), scene.refs,
                                            {kResidencyImage, kResidencyTile});
  // The last two values of a row are the visibility and then the template use, while a usage
  // record has the template use before the visibility.
  const std::map<std::uint32_t, std::vector<SceneImageUse>> expected{
      // Object 0 draws image 10 twice, once on screen: one visible row.
      {10, {SceneImageUse{0, "logo", "qoi", true, false}, SceneImageUse{1, std::nullopt, std::nullopt, false, false}}},
      {11, {SceneImageUse{3, "warped", "lz4", true, false}, SceneImageUse{5, "row", "rle", false, true}}},
      // The baked tile is drawn from the first frame by the object its command stands for.
      {12, {SceneImageUse{0, "logo", std::nullopt, true, false}}},
      {13, {SceneImageUse{3, "warped", std::nullopt, true, false}}},
      // Shown only through a procedural selection: unresolved.
      {14, {SceneImageUse{4, "spinner", std::nullopt, std::nullopt, false}}},
      {15, {SceneImageUse{4, "spinner", std::nullopt, std::nullopt, false}}},
  };
  EXPECT_EQ(uses, expected);
}

TEST(ResourceResidency, HiddenGroupsAndTransformOffsetsDecideTheFirstFrame) {
  ResidencyScene scene;
  // Command 0 sits in a visibility group whose slot starts hidden; command 3 in a group
  // moved a full screen to the right, as page 2 of a page flow is.
  const auto hidden = testing_context::ok(
      context_push_state_slot(scene.context, StateSlot{0, kNone16, kNone16, 0, 3, 0}, 1));
  const auto offset = testing_context::ok(context_push_state_slot(scene.context, StateSlot{100}, 2));
  scene.context.effects.push_back(RenderEffect{std::nullopt, 0, 0, 0, hidden, 1, {}, 0});
  // The slot's offset of 100 takes the box of command 3 from x 0 to x 100, which is just past the
  // right edge of the 100 wide screen.
  scene.context.transform_groups.push_back(
      TransformGroup{Rect16{0, 0, 100, 100}, Rect16{}, 0, 0, kNone16, offset, kNone16, 0});
  // Declared before the inputs and kept to the end of the test, because the inputs only view it.
  // It stops at command 3: the carousel, command 4, has no entry and is still expected on screen.
  const std::vector<std::uint16_t> groups{kNone16, kNone16, kNone16, 0};
  ResidencyInputs inputs = scene.inputs();
  inputs.command_groups = groups;
  const ResourceResidency residency = collect_resource_residency(inputs);
  EXPECT_EQ(residency.at(10).front().visibility, InitialVisibility::OffScreen);
  // The first record of id 11 is that of command 3, as the registry command before it leaves none;
  // the mask, id 13, shares that command's visibility.
  EXPECT_EQ(residency.at(11).front().visibility, InitialVisibility::OffScreen);
  EXPECT_EQ(residency.at(13).front().visibility, InitialVisibility::OffScreen);
  EXPECT_EQ(residency.at(14).front().visibility, InitialVisibility::OnScreenProcedural);
}

TEST(ResourceResidency, ReferencesOutsideTheTableAndOwnersPastTheObjectsAreSafe) {
  ResidencyScene scene;
  // The table has six references, so index 40 is past its end and this command must leave no
  // record.
  scene.add(residency_blit(DrawBox{0, 0, 4, 4}, 40), 0);
  scene.owners.back() = 99;  // an owner the objects do not hold: recorded without name or codec
  scene.add(residency_blit(DrawBox{0, 0, 4, 4}, 1), 99);
  ResidencyInputs inputs = scene.inputs();
  // With the fixture's 7, the added commands 8 and 9 would count as template uses and be off
  // screen; the full count of 10 makes them scene commands.
  inputs.scene_commands = inputs.items.size();
  const ResourceResidency residency = collect_resource_residency(inputs);
  EXPECT_EQ(residency.at(11).back(),
            residency_record(99, std::nullopt, std::nullopt, false, InitialVisibility::OnScreen));
  EXPECT_FALSE(residency.contains(40));
}

}  // namespace
}  // namespace kav
