#include <gtest/gtest.h>

#include "compiler/scene/lower/lower.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav {
namespace {

constexpr auto kPruneImage = static_cast<std::uint8_t>(ksb::resource_kind::image);
constexpr auto kPruneFont = static_cast<std::uint8_t>(ksb::resource_kind::font);

/// A stored 2 x 1 picture, as the bake makes them.
BakedImage pruned_scene_image(std::uint32_t id) {
  BakedImage image;
  image.resource_id = id;
  image.name = "<static bake>";
  image.data = {1, 2, 3, 4};
  image.stride = 4;
  image.data_size = 4;
  image.width = 2;
  image.height = 1;
  image.pixel_format = static_cast<std::uint8_t>(common::pixel_format::rgb565);
  image.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  image.codec = static_cast<std::uint8_t>(common::codec::store);
  image.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::mmap_direct);
  return image;
}

// The bake stand-in leaves four references behind: two images nothing draws, a font, and an
// image drawn by one blit and named by one resource slot. After lowering only the font and the
// drawn image may stay, and every index into the table must follow them; the scene's image
// member carries the picture that stays and not the other.
TEST(FinishScene, UnusedImageReferencesArePrunedAndEveryIndexFollows) {
  lower_test::Harness harness;
  harness.real_fonts = true;
  harness.passes.static_bake = true;
  std::uint16_t resource_slot = kNone16;
  harness.scripted.bake = [&](StaticBakeInput& input) -> std::optional<std::string> {
    input.res_refs = {{100, kPruneImage}, {101, kPruneImage}, {7, kPruneFont}, {103, kPruneImage}};
    input.baked_images = {pruned_scene_image(101), pruned_scene_image(103)};
    input.items.push_back(DrawItem{DrawBox{0, 0, 10, 10}, BlitOpaque{3, std::nullopt}});
    input.owners.push_back(0);
    Result<std::uint16_t> slot = context_bind_resource(input.context, "picture", 3, 0);
    EXPECT_TRUE(slot.has_value());
    resource_slot = slot.value_or(kNone16);
    return std::string("baked");
  };
  auto lowered = harness.lower(lower_test::scene_of(R"([{"type":"rect","x":0,"y":0,"w":20,"h":20,"color":"#ff0000"}])"));
  ASSERT_TRUE(lowered.has_value()) << ::testing::PrintToString(lower_test::findings(lowered.error()));
  const SceneIr& ir = *lowered;
  EXPECT_EQ(ir.res_refs, (std::vector<SceneResourceRef>{{7, kPruneFont}, {103, kPruneImage}}));
  ASSERT_TRUE(ir.image_member.has_value());
  EXPECT_EQ(ir.image_member->image_ids, (std::vector<std::uint32_t>{103}));
  std::vector<std::uint16_t> blits;
  for (const DrawItem& item : ir.commands)
    if (const auto* blit = std::get_if<BlitOpaque>(&item.params)) blits.push_back(blit->res_ref);
  EXPECT_EQ(blits, (std::vector<std::uint16_t>{1}));
  std::vector<std::uint16_t> slot_refs;
  for (const StateSlot& slot : ir.state_defaults)
    if (slot.kind == kSlotResource) slot_refs.push_back(slot.resource);
  EXPECT_EQ(slot_refs, (std::vector<std::uint16_t>{1}));
  EXPECT_NE(resource_slot, kNone16);
}

// Nothing reaches any image: the table keeps only what is never pruned.
TEST(FinishScene, ASceneThatDrawsNoImageKeepsOnlyFonts) {
  lower_test::Harness harness;
  harness.real_fonts = true;
  harness.passes.static_bake = true;
  harness.scripted.bake = [&](StaticBakeInput& input) -> std::optional<std::string> {
    input.res_refs = {{100, kPruneImage}, {7, kPruneFont}};
    input.baked_images = {pruned_scene_image(100)};
    return std::nullopt;
  };
  auto lowered = harness.lower(lower_test::scene_of(R"([{"type":"rect","x":0,"y":0,"w":20,"h":20,"color":"#ff0000"}])"));
  ASSERT_TRUE(lowered.has_value()) << ::testing::PrintToString(lower_test::findings(lowered.error()));
  EXPECT_EQ(lowered->res_refs, (std::vector<SceneResourceRef>{{7, kPruneFont}}));
  EXPECT_FALSE(lowered->image_member.has_value());
}

}  // namespace
}  // namespace kav
