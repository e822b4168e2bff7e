#include "compiler/scene/lower/text_records.h"

#include <gtest/gtest.h>

#include "compiler/scene/context/resource_registry.h"
#include "format/ksb.h"

namespace kav {
namespace {

ResourceRegistry empty_text_registry() {
  return resource_context_new({}, FontCodec::A8, static_cast<std::uint8_t>(ksb::resource_kind::font),
                              static_cast<std::uint8_t>(ksb::resource_kind::image), 4, AutoCodecConfig{}, 1);
}

TEST(EmptyGlyphRun, OneRunPerFontAndOneEmptyText) {
  ResourceRegistry registry = empty_text_registry();
  const EmptyGlyphRun first = register_empty_glyph_run(registry, 0);
  ASSERT_TRUE(first.run.has_value());
  EXPECT_EQ(*first.run, 0u);
  EXPECT_GE(first.text, 0);
  // The same font shares the run; another font gets its own, and the text stays one.
  EXPECT_EQ(register_empty_glyph_run(registry, 0), first);
  const EmptyGlyphRun other = register_empty_glyph_run(registry, 1);
  ASSERT_TRUE(other.run.has_value());
  EXPECT_GT(*other.run, *first.run);
  EXPECT_EQ(other.text, first.text);
}

}  // namespace
}  // namespace kav
