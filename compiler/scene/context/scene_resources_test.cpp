// One small scene through every step of its resources, in the order scene
// lowering drives them: character sets, rasterisation, glyph checks, the
// registry with its fonts, images and a bound label, and the encoding plan.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/resolve_path.h"
#include "compiler/font/font_test_support.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/project/profile.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/context/resource_plan.h"
#include "compiler/scene/context/text_resources.h"
#include "compiler/support/json_access.h"

namespace kav {
namespace {

using nlohmann::json;

// The steps share state and depend on their order: the font packs are collected, rasterised and
// checked while they are still local, then moved into the registry, which the images, the text
// layout and the final plan use. The one diagnostics list is never cleared, so its size grows from
// 1 to 2 to 3 and each stage checks just the entry it added.
TEST(SceneResources, ASmallSceneRegistersEachResourceOnceAndWritesItsMembers) {
  const json scene = json{
      {"font", testing::kDejaVuSans.string()},
      {"objects", json::parse(R"([
          {"type": "label", "text": "Title", "font_size": 20},
          {"type": "label", "text": "Count 中", "bind": "count", "font_charset": "@digits"},
          {"type": "image", "image": "logo.png", "x": 0},
          {"type": "button", "image": "logo.png", "text": "Go"},
          {"type": "label", "text": "A\nB", "bind": "lines", "text_align": "center", "font_charset": "AB"}])")}};
  const std::vector<json> objects(scene["objects"].begin(), scene["objects"].end());
  const std::optional<std::filesystem::path> path = std::filesystem::path("scenes/main.json");
  // An object without a font_size falls back to 16 pixels, so the first label alone asks for size
  // 20 and the other text objects share one 16-pixel pack. The lambda holds the scene by
  // reference, so the scene has to outlive it.
  const LabelFontResolver resolve = [&scene](const json& object, std::uint64_t, std::vector<Diagnostic>&) {
    const json* size = json_member(object, "font_size");
    return std::optional<FontKey>(
        FontKey{scene["font"].get<std::string>(), size != nullptr ? size->get<std::uint16_t>() : std::uint16_t{16}});
  };
  const FontKey k16{testing::kDejaVuSans, 16}, k20{testing::kDejaVuSans, 20};

  std::vector<Diagnostic> diagnostics;
  FontPackSet packs;
  collect_font_charsets(FileReads(), scene, objects, std::vector<bool>(objects.size(), false), path, packs, diagnostics,
                        resolve);
  // Packs stand in order of first use, and the 20-pixel label comes first in the objects. The font
  // ids 0 and 1 and the member names font0 and font1 below follow this order.
  EXPECT_EQ(packs.pack_order, (std::vector<FontKey>{k20, k16}));
  EXPECT_TRUE(packs.charsets.at(k16).contains(U'7'));   // from @digits
  EXPECT_FALSE(packs.charsets.at(k20).contains(U'7'));  // "Title" only
  ASSERT_TRUE(rasterize_font_packs(packs, 8, FileReads(), nullptr));
  check_text_glyphs(FileReads(), objects, path, packs, diagnostics, resolve);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-TEXT-MISSING");
  // U+4E2D is the 中 of the second label, which this font cannot draw; the path names that label by
  // its place in the list.
  EXPECT_EQ(diagnostics[0].message, "font " + testing::kDejaVuSans.string() + " @16px: missing U+4E2D");
  EXPECT_EQ(diagnostics[0].path, "$.objects[1].text");

  TargetProfile profile;
  profile.stride_alignment = 4;
  // The packs are moved away here, so later code reads them through registry.font_packs. The 30 is
  // the id that the first image receives below.
  ResourceRegistry registry = resource_context_for_profile(std::move(packs), profile, 30);
  ASSERT_TRUE(resource_register_fonts(registry, profile.resource_alignment));
  // The loop runs over a copy of the order, so registering a font may change the registry without
  // disturbing the iteration. The two calls after it ask for the same keys again and must get the
  // ids already given.
  for (const FontKey& key : std::vector<FontKey>(registry.font_packs.pack_order))
    (void)resource_register_font(registry, key);
  EXPECT_EQ(resource_register_font(registry, k20), 0);
  EXPECT_EQ(resource_register_font(registry, k16), 1);

  // The image and the button ask for the same picture: one image, one reference.
  testing::Bytes rgba;
  // The red channel runs from 0 to 255 over the 256 pixels, so no two pixels are alike.
  for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), 40, 200, 255});
  const FileReads project(testing::workspace_with({{"/project/scenes/logo.png", testing::rgba_png(16, 16, rgba)}}));
  const ImageRuleServices services;
  std::vector<std::uint16_t> image_refs;
  for (const std::uint32_t index : {2u, 3u}) {
    ImageRequest request;
    request.source = resolve_path_from_base(project, objects[index]["image"].get<std::string>(), path);
    request.width = 16;
    request.height = 16;
    auto image = check_image_resource_rules(project, registry, services, request, ImageRuleOptions{});
    ASSERT_TRUE(image.has_value()) << image.error().message();
    image_refs.push_back(image->reference);
  }
  // Reference 2 follows the two fonts' 0 and 1, and the second request gets it too instead of a 3.
  EXPECT_EQ(image_refs, (std::vector<std::uint16_t>{2, 2}));
  ASSERT_EQ(registry.images.size(), 1u);
  EXPECT_EQ(registry.images[0].image_id, 30u);

  // The bound labels' default texts: one lays out, the centred two-line one is refused.
  const LabelTextWrapper wrap = [](const RasterizedFontPack& pack, std::string_view text, std::int16_t, std::int16_t,
                                   std::uint8_t, bool, bool) { return shape_text_run(pack, text).glyphs; };
  const auto count = check_text_layout(registry, objects[1], path, TextLayoutInput{0, 0, 120, 40, 0xFFFF, 255, 1, 0, 1},
                                       diagnostics, resolve, wrap);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(count->font, 1);
  EXPECT_EQ(count->glyph_run, 0u);
  // The raw string hands the backslash and n to the JSON parser, which turns them into a real line
  // break, so this bound label has two lines.
  EXPECT_FALSE(check_text_layout(registry, objects[4], path, TextLayoutInput{0, 0, 120, 60, 0, 255, 1, 0, 4},
                                 diagnostics, resolve, wrap)
                   .has_value());
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[1].code, "KAVC-RS-TEXT-MULTILINE-BIND");
  EXPECT_EQ(diagnostics[1].path, "$.objects[4].text");
  EXPECT_EQ(resource_intern_text(registry, "Count 中"), 0);

  ResourcePlanInput input;
  input.objects = objects;
  input.profile_id = profile.profile_id;
  input.resource_alignment = profile.resource_alignment;
  input.content_id = 0xC0FFEE;
  input.scene_path = path;
  auto members = plan_resource_encoding(registry, input, diagnostics);
  ASSERT_TRUE(members.has_value()) << members.error().message;
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].name, "images.krb");
  EXPECT_EQ((*members)[0].resource_plans.size(), 1u);
  EXPECT_EQ((*members)[0].plan.source, "/project/scenes/logo.png");
  EXPECT_EQ((*members)[1].name, "font0.kfb");
  EXPECT_EQ((*members)[1].plan.height, 20);
  EXPECT_EQ((*members)[2].name, "font1.kfb");
  EXPECT_EQ((*members)[2].plan.height, 16);
  ASSERT_EQ(diagnostics.size(), 3u);
  // The character reported for its label earlier is reported again here for its font, with a
  // count, so U+4E2D accounts for two of the three diagnostics.
  EXPECT_EQ(diagnostics[2].code, "KAVC-RS-FONT-MISSING");
  EXPECT_EQ(diagnostics[2].message,
            "font " + testing::kDejaVuSans.string() + " @16px is missing 1 codepoint(s): U+4E2D");
}

}  // namespace
}  // namespace kav
