/*
 * Pins the exact texts and numbers that the resource helpers yield: catalog codes, the error for
 * an unknown name, and the debug and code names of the codec and cache policy choices. The
 * expected values are written out as literals instead of being derived from the catalog, so a
 * renumbered or renamed entry fails here. A case table drives the longer tests, with a trace
 * naming the failing row.
 */
#include "compiler/codec/compiled_resource.h"

#include <gtest/gtest.h>

#include "compiler/diagnostics/image_error.h"
#include "compiler/support/hash.h"
#include "format/catalog.h"

namespace kav {
namespace {

const FormatCatalog& catalog() { return format_catalog(); }

TEST(CompiledResource, ContentHashIsTheStandardCrc32) {
  EXPECT_EQ(crc32(std::string_view("abc")), 0x352441C2u);
  // Empty input gives 0 because CRC-32's initial and final inversions cancel when no byte comes
  // between them.
  EXPECT_EQ(crc32(std::span<const std::uint8_t>{}), 0u);
}

TEST(CompiledResource, CodesComeFromTheCatalogByName) {
  struct Case {
    ResourceCodeGroup group;
    std::string_view name;
    std::uint8_t code;
  };
  const Case cases[] = {
      {ResourceCodeGroup::Codec, "store", 0},       {ResourceCodeGroup::Codec, "png", 3},
      {ResourceCodeGroup::Codec, "rle32", 9},       {ResourceCodeGroup::Codec, "vector", 10},
      {ResourceCodeGroup::PixelFormat, "argb8888", 2},
      {ResourceCodeGroup::PixelFormat, "rgb565_a8", 7},
      {ResourceCodeGroup::AlphaMode, "straight", 1},
      {ResourceCodeGroup::AlphaMode, "a8_plane", 3},
      {ResourceCodeGroup::CachePolicy, "mmap_direct", 0},
      {ResourceCodeGroup::CachePolicy, "preload", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto code = resource_code(c.group, c.name);
    // Must be an ASSERT: the next line dereferences the result.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.code);
  }
}

TEST(CompiledResource, AnUnknownNameIsAFormatError) {
  auto code = resource_code(ResourceCodeGroup::Codec, "webp");
  ASSERT_FALSE(code.has_value());
  // The error names the group as the catalog spells it, "codec", not as the enumerator does.
  EXPECT_EQ(code.error(),
            (ImageError{ImageError::Format{CatalogError{CatalogError::UnknownEnumValue{"codec", "webp"}}}}));
  EXPECT_EQ(code.error().message(), "unknown enum value: codec.webp");
  // The cache policy group lives in the resource member, not in the common part.
  auto common = catalog_common_enum_value(catalog(), "cache_policy", "preload");
  // So "preload" has a code through resource_code, which reads that group from the krb tables, yet
  // none through the common lookup.
  EXPECT_FALSE(common.has_value());
}

TEST(ImageCodecChoice, DebugTextIsTheVariantName) {
  using Kind = ImageCodecChoice::Kind;
  struct Case {
    ImageCodecChoice choice;
    std::string_view text;
  };
  const Case cases[] = {
      {{Kind::Store}, "Store"},  {{Kind::Qoi}, "Qoi"},
      {{Kind::Png}, "Png"},      {{Kind::Rle16}, "Rle16"},
      {{Kind::Rle16A8}, "Rle16A8"}, {{Kind::Rle32}, "Rle32"},
      {ImageCodecChoice::jpeg(85), "Jpeg { quality: 85 }"},
      {{Kind::Speed}, "Speed"},  {{Kind::Size}, "Size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(codec_choice_debug_text(c.choice), c.text);
    // Checked on every kind, so a new selection policy must be added to this condition too.
    EXPECT_EQ(c.choice.is_selection_policy(), c.text == "Speed" || c.text == "Size");
  }
}

TEST(CachePolicyChoice, DebugTextAndCodeNames) {
  EXPECT_EQ(cache_policy_choice_debug_text(std::nullopt), "None");
  EXPECT_EQ(cache_policy_choice_debug_text(CachePolicyChoice::MmapDirect), "Some(MmapDirect)");
  EXPECT_EQ(cache_policy_choice_debug_text(CachePolicyChoice::DecodeLru), "Some(DecodeLru)");
  EXPECT_EQ(cache_policy_choice_debug_text(CachePolicyChoice::Preload), "Some(Preload)");
  EXPECT_EQ(cache_policy_code_name(CachePolicyChoice::MmapDirect), "mmap_direct");
  EXPECT_EQ(cache_policy_code_name(CachePolicyChoice::DecodeLru), "decode_lru");
  EXPECT_EQ(cache_policy_code_name(CachePolicyChoice::Preload), "preload");
}

}  // namespace
}  // namespace kav
