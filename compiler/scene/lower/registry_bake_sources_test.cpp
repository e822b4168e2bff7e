/*
 * Checks both directions of the exchange between the bake and the registry. The first test stores
 * one picture and looks it up through a reference table with a row for each way a lookup can fail.
 * The second hands over one finished tile and checks the stored entry, the id counter and the
 * extended reference table.
 */
#include "compiler/scene/lower/registry_bake_sources.h"

#include <gtest/gtest.h>

#include "compiler/project/profile.h"
#include "format/common.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav {
namespace {

constexpr auto kImageKind = static_cast<std::uint8_t>(ksb::resource_kind::image);
constexpr auto kTileKind = static_cast<std::uint8_t>(ksb::resource_kind::baked_tile);

/// A stored 2 x 1 picture with an alpha plane after its pixels.
CompiledResource stored_picture_with_alpha() {
  // Two pixels of two bytes fill the 4-byte row, so the alpha plane starts at byte 4 and its two
  // bytes, 0x80 and 0xFF, bring the payload to 6.
  CompiledResource resource;
  resource.payload = {0x11, 0x22, 0x33, 0x44, 0x80, 0xFF};
  resource.width = 2;
  resource.height = 1;
  resource.stride = 4;
  resource.aux = 4;
  resource.pixel_format = static_cast<std::uint8_t>(common::pixel_format::rgb565_a8);
  resource.codec = static_cast<std::uint8_t>(common::codec::store);
  return resource;
}

TEST(RegistryBakeSources, PicturesAreFoundThroughTheScenesReferences) {
  ResourceRegistry registry = resource_context_for_profile({}, TargetProfile{}, 1);
  // The picture has id 9 but sits at position 0, so the lookup succeeds only if it goes by id.
  registry.images.push_back(ImageEntry{9, stored_picture_with_alpha()});
  registry.resource_refs = {ResourceRef{3, registry.font_ref_kind, 0}, ResourceRef{9, kImageKind, 0},
                            ResourceRef{12, kImageKind, 0}};
  const RegistryBakeSources sources(registry);
  EXPECT_FALSE(sources.image(0).has_value());  // a font reference
  EXPECT_FALSE(sources.image(2).has_value());  // no picture of that id
  EXPECT_FALSE(sources.image(3).has_value());  // past the table
  const std::optional<BakeImage> picture = sources.image(1);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 2u);
  EXPECT_EQ(picture->stride, 4u);
  EXPECT_EQ(picture->codec, common::codec::store);
  EXPECT_EQ(picture->alpha_offset, 4u);
  EXPECT_EQ(picture->alpha_stride, 2u);
  EXPECT_EQ(picture->data.size(), 6u);
  // A row of the font kind is not enough for a pack: the answer comes from the font index and the
  // pack table, not from the reference table.
  EXPECT_FALSE(sources.has_glyph_pack(0));
}

TEST(RegistryBakeSources, BakedImagesJoinTheRegistryUnderTheirIds) {
  ResourceRegistry registry = resource_context_for_profile({}, TargetProfile{}, 5);
  // The registry starts with the first of the scene's two rows, as it would before the bake adds
  // its tile's reference.
  registry.resource_refs = {ResourceRef{3, registry.font_ref_kind, 0}};
  BakedImage tile;
  tile.resource_id = 5;
  tile.name = "<static bake>";
  tile.data = {1, 2, 3, 4};
  tile.stride = 4;
  tile.data_size = 4;
  tile.content_hash = 77;
  tile.width = 2;
  tile.height = 1;
  tile.pixel_format = static_cast<std::uint8_t>(common::pixel_format::rgb565);
  tile.alpha_mode = static_cast<std::uint8_t>(common::alpha_mode::opaque);
  tile.codec = static_cast<std::uint8_t>(common::codec::store);
  tile.cache_policy = static_cast<std::uint8_t>(krb::cache_policy::mmap_direct);
  // Row 0 repeats what the registry already has; only row 1, the tile's, is new to it.
  const std::vector<SceneResourceRef> scene_refs{{3, registry.font_ref_kind}, {5, kTileKind}};
  register_baked_images(registry, std::span(&tile, 1), scene_refs);

  ASSERT_EQ(registry.images.size(), 1u);
  const ImageEntry& entry = registry.images[0];
  EXPECT_EQ(entry.image_id, 5u);
  EXPECT_EQ(entry.resource.source_path, "<static bake>");
  EXPECT_EQ(entry.resource.payload, tile.data);
  EXPECT_EQ(entry.resource.raw_size, 4u);
  EXPECT_EQ(entry.resource.content_hash, 77u);
  EXPECT_EQ(entry.resource.cache_policy, krb::cache_policy::mmap_direct);
  // The registry never hands out the tile's id or reference index again.
  EXPECT_EQ(registry.next_image_id, 6u);
  // Two rows rather than three show that the shared font row was not appended a second time.
  ASSERT_EQ(registry.resource_refs.size(), 2u);
  EXPECT_EQ(registry.resource_refs[1], (ResourceRef{5, kTileKind, 0}));
}

}  // namespace
}  // namespace kav
