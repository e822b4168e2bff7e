/*
 * Checks the registry's tables for fonts, texts, glyph runs and images, mostly through two
 * outcomes: a repeated request returns its earlier number, and a full table or pool refuses new
 * entries while still answering for known ones. Small builders supply a registry with fixed
 * settings, font packs that carry identities alone, and tiny still images. Tests call the
 * registration functions, then read the registry's public tables to see what was stored. Limits
 * are reached by resizing those tables directly, so the lookup maps know nothing of the filler.
 * Expected numbers depend on the order of calls within a test.
 */
#include "compiler/scene/context/resource_registry.h"

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font_test_support.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Passed through unchanged into the reference entries. The image code equals ResourceRef's default
// kind, so an image entry differs from a default one by its id.
constexpr std::uint8_t kFontKind = 2;
constexpr std::uint8_t kImageKind = 0;

// FontCodec::A8 leaves packed_a8_fonts false, so resource_register_fonts returns at once. Image
// ids count up from 100, which keeps them distinct from the small reference numbers in the
// expectations.
ResourceRegistry empty_registry(FontPackSet packs = {}, AutoCodecConfig config = {}) {
  return resource_context_new(std::move(packs), FontCodec::A8, kFontKind, kImageKind, 4, config, 100);
}

// A pack set whose keys have identities but no rendering: enough for references.
FontPackSet identified_packs(std::vector<std::pair<FontKey, std::uint32_t>> keys) {
  FontPackSet packs;
  // The identity entry is required: resource_font_id aborts on a key that has none. No link policy
  // is set here, and a key without one gets link 0.
  for (auto& [key, identity] : keys) {
    packs.pack_order.push_back(key);
    packs.pack_identities.emplace(key, identity);
  }
  return packs;
}

// The hash follows the payload, while size, stride and codec stay fixed whatever its length. Two
// calls with equal payloads therefore differ in source_path at most.
CompiledResource still_image(Bytes payload, std::string source = "a.png") {
  CompiledResource resource;
  resource.source_path = source;
  resource.payload = std::move(payload);
  resource.content_hash = crc32(resource.payload);
  resource.width = 2;
  resource.height = 1;
  resource.stride = 4;
  resource.raw_size = 4;
  resource.codec = static_cast<std::uint8_t>(common::codec::store);
  return resource;
}

// The profile values differ from the registry's own defaults (stride 1, next id 0, no packing), so
// the checks pass only if they were really copied.
TEST(ResourceRegistry, TakesTheProfilesCodesAndSettings) {
  TargetProfile profile;
  profile.font_codec = FontCodec::A8Rle;
  profile.stride_alignment = 16;
  const ResourceRegistry registry = resource_context_for_profile({}, profile, 7);
  EXPECT_EQ(registry.font_ref_kind, ksb::resource_kind::font);
  EXPECT_EQ(registry.image_ref_kind, ksb::resource_kind::image);
  EXPECT_TRUE(registry.packed_a8_fonts);
  EXPECT_EQ(registry.stride_alignment, 16u);
  EXPECT_EQ(registry.next_image_id, 7u);
  EXPECT_EQ(registry.codec_config, auto_codec_config(profile));
}

TEST(ResourceRegistry, InternsEachTextOnceOnSixteenByteBoundaries) {
  ResourceRegistry registry = empty_registry();
  EXPECT_EQ(resource_intern_text(registry, "OK"), 0);
  EXPECT_EQ(resource_intern_text(registry, "OK"), 0);
  Bytes want{'O', 'K'};
  want.resize(16, 0);
  EXPECT_EQ(registry.text_defaults, want);

  // 16 bytes take 32: the text, its NUL and 15 zeros; 15 bytes take exactly 16.
  EXPECT_EQ(resource_intern_text(registry, "0123456789abcdef"), 1);
  // "OK" fills bytes 0 to 15 and the second text starts at 16, hence index 1. Its NUL lands at 16
  // + 16 = 32, and padding runs to 48.
  EXPECT_EQ(registry.text_defaults.size(), 48u);
  EXPECT_EQ(registry.text_defaults[32], 0);
  EXPECT_EQ(resource_intern_text(registry, "0123456789abcde"), 3);
  // An empty text still takes a slot: it starts at 64, index 4, and its NUL is padded to 80.
  EXPECT_EQ(resource_intern_text(registry, ""), 4);
  EXPECT_EQ(registry.text_defaults.size(), 80u);
}

TEST(ResourceRegistry, RefusesNewTextsOnceThePoolIsFull) {
  ResourceRegistry registry = empty_registry();
  ASSERT_EQ(resource_intern_text(registry, "kept"), 0);
  // Index 0xFFFF would come next: it means "none", so nothing more is taken.
  registry.text_defaults.resize(1048560, 0);
  // 1048560 is still below the 1048576 limit, so it is the index check that refuses: 1048560 / 16
  // = 65535.
  EXPECT_EQ(resource_intern_text(registry, "new"), std::nullopt);
  EXPECT_EQ(registry.text_defaults.size(), 1048560u);
  // Known texts are looked up before the capacity checks, so a full pool still answers for them.
  EXPECT_EQ(resource_intern_text(registry, "kept"), 0);

  // One long text may cross the 1 MiB line; every later new text is refused.
  ResourceRegistry crossing = empty_registry();
  // 1048544 / 16 = 65534, the last index that can be given out. Forty characters and a NUL round
  // up to 48 bytes, leaving the pool at 1048592. The next index would be 65537, which 16 bits
  // would wrap to 1; the size limit stops that.
  crossing.text_defaults.resize(1048544, 0);
  EXPECT_EQ(resource_intern_text(crossing, std::string(40, 'x')), 1048544 / 16);
  EXPECT_EQ(resource_intern_text(crossing, "y"), std::nullopt);
}

TEST(ResourceRegistry, GivesEachFontOneReferenceWithItsLinkPolicy) {
  // The last key shares its path with the first but not its size, so it is a separate font.
  const FontKey a{"fonts/a.ttf", 16}, b{"fonts/b.ttf", 16}, c{"fonts/c.ttf", 16}, d{"fonts/a.ttf", 20};
  FontPackSet packs = identified_packs({{a, 0x11}, {b, 0x22}, {c, 0x33}, {d, 0x44}});
  packs.link_policies.emplace(a, FontLinkPolicy::Embedded);
  packs.link_policies.emplace(b, FontLinkPolicy::External);
  packs.link_policies.emplace(c, FontLinkPolicy::Auto);
  ResourceRegistry registry = empty_registry(std::move(packs));

  EXPECT_EQ(resource_register_font(registry, a), 0);
  EXPECT_EQ(resource_register_font(registry, b), 1);
  EXPECT_EQ(resource_register_font(registry, c), 2);
  EXPECT_EQ(resource_register_font(registry, d), 3);
  // The same file and size written another way is the same key.
  EXPECT_EQ(resource_register_font(registry, FontKey{"fonts//./a.ttf", 16}), 0);
  // The first and last entries both have link 0 by different routes: an Embedded policy, and no
  // policy at all. Four entries also show that the respelled path added none.
  const std::vector<ResourceRef> want{
      {0x11, kFontKind, 0}, {0x22, kFontKind, 1}, {0x33, kFontKind, 2}, {0x44, kFontKind, 0}};
  EXPECT_EQ(registry.resource_refs, want);
}

TEST(ResourceRegistry, PacksAtlasesOnlyForTheRunLengthFontCodec) {
  FontPackSet packs;
  ASSERT_TRUE(register_font_pack_text(packs, testing::kDejaVuSans, 16, "Hello", std::nullopt, std::nullopt, false));
  ASSERT_TRUE(rasterize_font_packs(packs, 8, FileReads(), nullptr));
  const FontKey key{testing::kDejaVuSans, 16};
  // Read before the packs are moved into the registry below.
  const std::uint32_t identity = packs.pack_identities.at(key);

  ResourceRegistry plain = empty_registry(std::move(packs));
  ASSERT_TRUE(resource_register_fonts(plain, 64));
  EXPECT_TRUE(plain.packed_fonts.empty());
  EXPECT_EQ(resource_font_id(plain, key), identity);

  FontPackSet again;
  ASSERT_TRUE(register_font_pack_text(again, testing::kDejaVuSans, 16, "Hello", std::nullopt, std::nullopt, false));
  ASSERT_TRUE(rasterize_font_packs(again, 8, FileReads(), nullptr));
  ResourceRegistry packed =
      resource_context_new(std::move(again), FontCodec::A8Rle, kFontKind, kImageKind, 4, {}, 1);
  ASSERT_TRUE(resource_register_fonts(packed, 64));
  // The key is recorded even when packing yields nothing; resource_font_id therefore tests the
  // optional's value as well as the entry's presence.
  ASSERT_TRUE(packed.packed_fonts.contains(key));
  // A five-letter pack is far too small for packing to pay: the identity stays.
  EXPECT_FALSE(packed.packed_fonts.at(key).has_value());
  EXPECT_EQ(resource_font_id(packed, key), identity);
  // Empty pages suffice, because the identity depends on whether an atlas is present and not on
  // its contents.
  packed.packed_fonts[key] = PackedAtlasPages{};
  EXPECT_EQ(resource_font_id(packed, key), packed_a8_font_id(identity, true));
}

TEST(ResourceRegistry, StoresEachDistinctGlyphRunOnce) {
  ResourceRegistry registry = empty_registry();
  const std::vector<PositionedGlyph> glyphs{{3, -1, 2}, {4, 7, -9}};
  EXPECT_EQ(resource_register_glyph_run(registry, 5, glyphs), 0u);
  // Little-endian: reference 5, count 2, four zero bytes, then three 16-bit values per glyph, with
  // -1 as FF FF and -9 as F7 FF. That is 8 + 2 * 6 = 20 bytes, the next run's offset.
  const Bytes want{5, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0xFF, 0xFF, 2, 0, 4, 0, 7, 0, 0xF7, 0xFF};
  EXPECT_EQ(registry.glyph_runs, want);
  EXPECT_EQ(resource_register_glyph_run(registry, 5, glyphs), 0u);
  // The same glyphs in another font are another payload.
  EXPECT_EQ(resource_register_glyph_run(registry, 6, glyphs), 20u);
  // An empty run is valid: the texts of list rows come at run time.
  EXPECT_EQ(resource_register_glyph_run(registry, 6, {}), 40u);
  // The empty run adds just its 8-byte header: 40 + 8.
  EXPECT_EQ(registry.glyph_runs.size(), 48u);
  // The count field is 16 bits: a longer run is refused and stores nothing.
  const std::vector<PositionedGlyph> too_many(65536, PositionedGlyph{1, 0, 0});
  EXPECT_EQ(resource_register_glyph_run(registry, 6, too_many), std::nullopt);
  EXPECT_EQ(registry.glyph_runs.size(), 48u);
}

TEST(ResourceRegistry, AFullTableGivesAFontNoReference) {
  const FontKey key{"fonts/a.ttf", 16};
  // The key needs an identity even though it will be refused, since the identity is looked up
  // before the table's size is checked.
  ResourceRegistry registry = empty_registry(identified_packs({{key, 0x11}}));
  registry.resource_refs.resize(0xFFFF);
  EXPECT_EQ(resource_register_font(registry, key), kNoResourceRef);
  EXPECT_EQ(registry.resource_refs.size(), 0xFFFFu);
  // A refusal must not be remembered, or the index would hold a reference with no entry behind it.
  EXPECT_FALSE(registry.font_ref_index.contains(key));
}

TEST(ImageRegistration, SharesOneIdAndReferenceBetweenEqualImages) {
  ResourceRegistry registry = empty_registry();
  const std::uint32_t first = image_resource_key(registry, still_image({1, 2, 3, 4}, "a.png"));
  // Another file with the same pixels and encoding is the same image.
  const std::uint32_t second = image_resource_key(registry, still_image({1, 2, 3, 4}, "b.png"));
  EXPECT_EQ(first, 100u);
  EXPECT_EQ(second, 100u);
  ASSERT_EQ(registry.images.size(), 1u);
  // The first registration's resource is the one kept, source path included.
  EXPECT_EQ(registry.images[0].resource.source_path, "a.png");

  CompiledResource other_codec = still_image({1, 2, 3, 4});
  // Payload and hash still match the first image, so an equal hash alone must not merge two
  // images; the differing cache policy gives a new id.
  other_codec.cache_policy = 1;
  EXPECT_EQ(image_resource_key(registry, other_codec), 101u);
  EXPECT_EQ(image_resource_key(registry, still_image({9})), 102u);
  EXPECT_EQ(registry.used_image_ids, (std::set<std::uint32_t>{100, 101, 102}));

  EXPECT_EQ(register_image_reference(registry, 100, false), 0);
  EXPECT_EQ(register_image_reference(registry, 100, false), 0);
  // A canvas gets a reference of its own; later shared uses keep the shared one.
  EXPECT_EQ(register_image_reference(registry, 100, true), 1);
  EXPECT_EQ(register_image_reference(registry, 100, false), 0);
  EXPECT_EQ(register_image_reference(registry, 101, false), 2);
  // Entries 0 and 1 are identical in content; the canvas's reference is distinct by position
  // alone.
  const std::vector<ResourceRef> want{{100, kImageKind, 0}, {100, kImageKind, 0}, {101, kImageKind, 0}};
  EXPECT_EQ(registry.resource_refs, want);
}

TEST(ImageRegistration, SuppressedUsesStillRegisterTheImage) {
  ResourceRegistry registry = empty_registry();
  registry.suppress_use_recording = true;
  EXPECT_EQ(image_resource_key(registry, still_image({1})), 100u);
  EXPECT_EQ(registry.images.size(), 1u);
  EXPECT_TRUE(registry.used_image_ids.empty());
  registry.suppress_use_recording = false;
  // The image is already known, yet this use is recorded: recording happens on repeat
  // registrations too.
  EXPECT_EQ(image_resource_key(registry, still_image({1})), 100u);
  EXPECT_EQ(registry.used_image_ids, (std::set<std::uint32_t>{100}));
}

TEST(ImageRegistration, RefusesReferencesPastTheTableButKeepsSharedOnes) {
  ResourceRegistry registry = empty_registry();
  ASSERT_EQ(register_image_reference(registry, 100, false), 0);
  // Growing the table keeps entry 0, the shared reference of image 100, and fills the rest with
  // defaults.
  registry.resource_refs.resize(0xFFFF);
  const ImageError full{ImageError::ResourceReferenceLimit{}};
  EXPECT_EQ(register_image_reference(registry, 101, false), std::unexpected(full));
  // A fresh reference needs a new entry even though image 100 already has a shared one, so it
  // fails where the shared request below succeeds.
  EXPECT_EQ(register_image_reference(registry, 100, true), std::unexpected(full));
  EXPECT_EQ(register_image_reference(registry, 100, false), 0);
  EXPECT_EQ(registry.resource_refs.size(), 0xFFFFu);
  EXPECT_EQ(full.message(), "scene resource references exceed the 65535-view limit");
}

TEST(ImageRegistration, RecordsWhatEachAnimatedUseAskedFor) {
  AutoCodecConfig config;
  config.animation_deflate = true;
  config.min_savings_percent = 4;
  ResourceRegistry registry = empty_registry({}, config);
  record_image_usage(registry, 7, 5);
  record_image_usage(registry, 7, 4);
  // The floor of 10 comes from the class 4 use: class 5 alone gives 0, as id 8 shows, and the
  // configured 4 is not used. That same use leaves the deflate flag false.
  EXPECT_EQ(registry.image_usage.at(7), (ImageUsage{true, 10}));
  EXPECT_FALSE(registry.image_deflate_uses.at(7));

  record_image_usage(registry, 8, 5);
  EXPECT_EQ(registry.image_usage.at(8), (ImageUsage{true, 0}));
  EXPECT_TRUE(registry.image_deflate_uses.at(8));
  record_image_usage(registry, 8, 1);
  // One use of class 2 or below clears all_policy_driven for the image, whatever its earlier uses
  // were.
  EXPECT_EQ(registry.image_usage.at(8), (ImageUsage{false, 0}));

  registry.codec_config.min_savings_percent = 25;
  registry.codec_config.animation_deflate = false;
  record_image_usage(registry, 9, 3);
  // Class 3 takes its floor from the configuration, here 25. With animation_deflate off, no
  // deflate entry is made at all, as opposed to a false one.
  EXPECT_EQ(registry.image_usage.at(9), (ImageUsage{true, 25}));
  EXPECT_FALSE(registry.image_deflate_uses.contains(9));
}

}  // namespace
}  // namespace kav
