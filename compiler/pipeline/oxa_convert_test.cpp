/*
 * Checks the static transcode of an animation, from a generated source file to the linked bundle.
 * The helpers write a small animation to a temporary folder, read it back as a source, and supply
 * the build callback that compiles and links the one-screen scene. One test compares the reported
 * figures and the returned member with the bundle itself; the other checks that bad sizes and
 * pixel formats are refused with their own messages.
 */
#include "compiler/pipeline/oxa_convert.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compiler/animation/animation_test_support.h"
#include "compiler/binary/binary.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/kavb.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using testing::ByteVec;

/// A Classic 16-bit animation of `frames` frames of w x h: a bar that moves one pixel a frame.
ByteVec moving_bar(std::uint16_t w, std::uint16_t h, std::size_t frames) {
  // Each frame is one block as tall as the frame, its pixels written row by row. The bar stands in
  // column f, so a frame count above w would give frames with no bar in them.
  std::vector<testing::ClassicFrameSpec> specs;
  for (std::size_t f = 0; f < frames; ++f) {
    testing::ClassicFrameSpec spec;
    spec.width = w;
    spec.height = h;
    spec.block_height = h;
    ByteVec pixels;
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) testing::put565(pixels, x == f ? 0xF800 : 0x0841);
    spec.blocks = {testing::ClassicBlock{5, pixels}};
    specs.push_back(spec);
  }
  return testing::classic_file(specs);
}

OxaSourceFile source_file(const testing::TempDir& dir, const ByteVec& bytes) {
  const fs::path path = dir / "bar.oxa";
  // The stream is a temporary, so it is closed at the end of this statement and the bytes are on
  // file before they are read back.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  auto source = read_oxa_source(FileReads(), path);
  // A fatal assertion cannot be used in a function that returns a value, so a failed read is
  // recorded here and an empty source is returned.
  EXPECT_TRUE(source.has_value()) << (source ? "" : source.error().message);
  return source ? std::move(*source) : OxaSourceFile{};
}

/// The transcode's screen compiled on its own and linked, as the one build compiles an editor's
/// screen (the command line's build is above this area).
TranscodeScreenBuild screen_build(const ProductionImages& images) {
  // The images are captured by reference and must outlive the returned callback. The passes and
  // limits are locals, which is enough because compile and link both finish within one call.
  return [&images](std::string_view text, const fs::path& path,
                   const TargetProfile& profile) -> std::expected<LinkedBundle, std::vector<Diagnostic>> {
    const PassOptions passes;
    const SlotLimits limits;
    const SceneServices services =
        production_scene_services(format_catalog(), profile, passes, limits, images, FileReads());
    std::vector<Diagnostic> diagnostics;
    std::optional<CompiledScene> compiled = pipeline_test::compile_scene_text(text, path, services, diagnostics);
    if (!compiled) return std::unexpected(std::move(diagnostics));
    std::vector<CompiledScene> scenes;
    scenes.push_back(std::move(*compiled));
    // The requirements are merged before the link call, because that call moves the scenes away.
    const ProjectRequirements scenes_needs = merged_requirements(scenes);
    return link_bundle_members(std::move(scenes), std::move(diagnostics), scenes_needs, profile, false, false);
  };
}

OxaConvertSettings settings_for(const fs::path& input, std::string pixel_format = "rgb565",
                                std::optional<std::uint16_t> width = std::nullopt,
                                std::optional<std::uint16_t> height = std::nullopt) {
  OxaConvertSettings settings;
  settings.input = input;
  settings.pixel_format = std::move(pixel_format);
  settings.policy = "size";
  settings.width = width;
  settings.height = height;
  return settings;
}

// The member a ".krb" output gets is the very member the bundle links, and the figures are
// those of the resource the compile made for the animation's object.
TEST(OxaConvert, TheMemberIsTheOneTheBundleLinks) {
  const testing::TempDir dir;
  // The caches come before the images that refer to them, so they are destroyed after them.
  PayloadCache cache;
  FontRasterCache glyphs;
  const ProductionImages images(cache, glyphs);
  const OxaSourceFile source = source_file(dir, moving_bar(8, 4, 5));
  // The settings name the same bar.oxa that source_file wrote, since the scene refers to the
  // animation by this path.
  auto converted = convert_oxa_animation(FileReads(), source, settings_for(dir / "bar.oxa"), screen_build(images));
  ASSERT_TRUE(converted.has_value()) << converted.error().message;
  EXPECT_EQ(converted->frames, 5u);
  EXPECT_EQ(converted->width, 8u);
  EXPECT_EQ(converted->height, 4u);
  EXPECT_NE(converted->codec, "unknown");
  EXPECT_NE(converted->selection, "unknown");
  EXPECT_GT(converted->resource_bytes, 0u);
  // The figure counts the encoded payload alone, so it stays below the length of the member that
  // wraps it.
  EXPECT_LT(converted->resource_bytes, converted->member.size());
  const double delta = (static_cast<double>(converted->resource_bytes) - static_cast<double>(source.bytes)) * 100.0 /
                       static_cast<double>(source.bytes);
  EXPECT_DOUBLE_EQ(converted->delta_percent, delta);

  auto entries = parse_bundle_directory(converted->bundle);
  ASSERT_TRUE(entries.has_value()) << entries.error().message();
  std::vector<std::uint16_t> kinds;
  for (const BundleEntryView& entry : *entries) {
    kinds.push_back(entry.kind);
    if (entry.kind == kavb::member_kind::krb) {
      EXPECT_EQ(ByteVec(entry.bytes.begin(), entry.bytes.end()), converted->member);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::uint16_t>{kavb::member_kind::ksb, kavb::member_kind::krb,
                                               kavb::member_kind::requirements}));
}

TEST(OxaConvert, SizeAndPixelFormatAreCheckedBeforeTheCompile) {
  const testing::TempDir dir;
  PayloadCache cache;
  FontRasterCache glyphs;
  const ProductionImages images(cache, glyphs);
  const OxaSourceFile source = source_file(dir, moving_bar(8, 4, 2));
  struct Case {
    const char* name;
    OxaConvertSettings settings;
    std::string message;
  };
  // A width or height of 0 is a value that was given, not an absent one, so it does not fall back
  // to the source's 8 x 4.
  const Case cases[] = {
      {"no width", settings_for(dir / "bar.oxa", "rgb565", 0), "target dimensions must be positive"},
      {"no height", settings_for(dir / "bar.oxa", "rgb565", std::nullopt, 0), "target dimensions must be positive"},
      {"pixel format", settings_for(dir / "bar.oxa", "bgr"),
       "unsupported pixel format: bgr; expected rgb565, rgb888 or argb8888"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto converted = convert_oxa_animation(FileReads(), source, c.settings, screen_build(images));
    ASSERT_FALSE(converted.has_value());
    // The whole failure is compared. A refusal from the compile would begin with "static OXA
    // conversion failed:", so an exact match shows that the check came first.
    EXPECT_EQ(converted.error(), (OxaConvertFailure{c.message, {}}));
  }
}

}  // namespace
}  // namespace kav
