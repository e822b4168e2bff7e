// Scenes with pictures through the real compile: the lowered scene carries its images member
// with the ids its references name, and a static bake never reuses one of those ids.

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "compiler/binary/binary.h"
#include "compiler/codec/codec.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/krb.h"
#include "format/ksb.h"

namespace kav {
namespace {

void write_scene_picture(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
  const kav::testing::Bytes bytes = kav::testing::rgba_png(w, h, kav::testing::solid_rgba(std::size_t{w} * h, 9, 99, 199));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::optional<CompiledScene> compile_picture_scene(const kav::testing::TempDir& dir, const std::string& objects,
                                                   const SceneServices& services,
                                                   std::vector<Diagnostic>& diagnostics) {
  write_scene_picture(dir / "pic.png", 8, 6);
  const std::string text = R"({"screen":"main","w":64,"h":48,"objects":)" + objects + "}";
  return compile_scene(SceneSource{text, dir / "main.json", std::nullopt}, {}, services, diagnostics);
}

TEST(ImageSceneCompile, TheLoweredSceneCarriesItsImagesMember) {
  const kav::testing::TempDir dir;
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene = compile_picture_scene(
      dir, R"([{"type":"image","x":1,"y":2,"w":8,"h":6,"image":"pic.png"},
               {"type":"image","x":20,"y":2,"w":8,"h":6,"image":"pic.png"}])",
      pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].message);
  const SceneIr& ir = scene->lowered;
  ASSERT_TRUE(ir.image_member.has_value());
  EXPECT_EQ(ir.image_member->name, "images.krb");
  EXPECT_FALSE(ir.image_member->bytes.empty());
  ASSERT_EQ(ir.image_member->image_ids.size(), 1u);
  // The member is a resource container whose table lists exactly those ids.
  auto sections = parse_section_directory(format_catalog().krb, ir.image_member->bytes);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  EXPECT_EQ(resource_table_ids(sections->at(krb::section::res_table.type_code).bytes), ir.image_member->image_ids);
  // Both blits name the one reference, and the reference names the member's image.
  ASSERT_EQ(ir.commands.size(), 2u);
  EXPECT_EQ(std::get<BlitOpaque>(ir.commands[0].params).res_ref, std::get<BlitOpaque>(ir.commands[1].params).res_ref);
  ASSERT_EQ(ir.res_refs.size(), 1u);
  EXPECT_EQ(ir.res_refs[0].resource_id, ir.image_member->image_ids[0]);
}

TEST(ImageSceneCompile, APictureNothingDrawsStaysOutOfTheMember) {
  const kav::testing::TempDir dir;
  const kav::testing::Bytes other =
      kav::testing::rgba_png(4, 4, kav::testing::solid_rgba(16, 250, 1, 1));
  std::ofstream(dir / "other.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  std::vector<Diagnostic> diagnostics;
  // A registry object registers its picture first but draws nothing; the picture drawn turned at
  // run time comes second, so its reference moves down when the first one is dropped. The
  // registry object carries its picture's path as the project resolved it.
  const std::optional<CompiledScene> scene = compile_picture_scene(
      dir, R"([{"type":"image","w":4,"h":4,"image":")" + (dir / "other.png").string() + R"(","__kav_registry":true},
               {"type":"image","x":1,"y":2,"w":16,"h":12,"image":"pic.png","rotation":450}])",
      pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].message);
  const SceneIr& ir = scene->lowered;
  ASSERT_EQ(ir.commands.size(), 1u);
  const auto* fit = std::get_if<BlitImageFit>(&ir.commands[0].params);
  ASSERT_NE(fit, nullptr) << "kind " << ir.commands[0].params.index();
  ASSERT_EQ(ir.res_refs.size(), 1u);
  EXPECT_EQ(fit->res_ref, 0u);
  ASSERT_TRUE(ir.image_member.has_value());
  EXPECT_EQ(ir.image_member->image_ids, std::vector<std::uint32_t>{ir.res_refs[0].resource_id});
  auto sections = parse_section_directory(format_catalog().krb, ir.image_member->bytes);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  EXPECT_EQ(resource_table_ids(sections->at(krb::section::res_table.type_code).bytes), ir.image_member->image_ids);
}

TEST(ImageSceneCompile, ASceneWithoutPicturesHasNoImagesMember) {
  const kav::testing::TempDir dir;
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      compile_picture_scene(dir, R"([{"type":"rect","w":8,"h":6,"bg_color":"#FF0000"}])",
                            pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  ASSERT_TRUE(scene.has_value());
  EXPECT_FALSE(scene->lowered.image_member.has_value());
}

TEST(ImageSceneCompile, ABakedTileNeverSharesAnIdWithAPicture) {
  const kav::testing::TempDir dir;
  std::vector<Diagnostic> diagnostics;
  // A static background of many small shapes, which the bake turns into one tile, under a picture.
  std::string objects = R"([{"type":"rect","w":64,"h":48,"bg_color":"#203040"})";
  for (int i = 0; i < 24; ++i)
    objects += R"(,{"type":"rect","x":)" + std::to_string(2 * i) + R"(,"y":)" + std::to_string(i) +
               R"(,"w":5,"h":3,"radius":1,"bg_color":"#)" + (i % 2 ? "FF0000" : "00FF00") + "\"}";
  objects += R"(,{"type":"image","x":30,"y":20,"w":8,"h":6,"image":"pic.png"}])";
  static const FormatCatalog catalog = build_format_catalog();
  static const TargetProfile profile = [] {
    TargetProfile baking = default_host_profile(PixelFormat::Rgb565);
    baking.static_bake_min_commands = 4;
    return baking;
  }();
  static const PassOptions passes{};
  static const SlotLimits slot_limits{};
  static const SceneServices services =
      production_scene_services(catalog, profile, passes, slot_limits, pipeline_test::production_images(),
                                FileReads());
  const std::optional<CompiledScene> scene = compile_picture_scene(dir, objects, services, diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].message);
  const SceneIr& ir = scene->lowered;
  ASSERT_TRUE(ir.image_member.has_value());
  ASSERT_TRUE(ir.static_bake.has_value()) << "the static bake made no tile";
  // The tile is one of the member's pictures, under an id of its own.
  const auto tile = std::find_if(ir.res_refs.begin(), ir.res_refs.end(), [](const SceneResourceRef& ref) {
    return ref.kind == static_cast<std::uint8_t>(ksb::resource_kind::baked_tile);
  });
  ASSERT_NE(tile, ir.res_refs.end());
  EXPECT_EQ(std::count(ir.image_member->image_ids.begin(), ir.image_member->image_ids.end(), tile->resource_id), 1);
  std::set<std::uint32_t> ids;
  for (const SceneResourceRef& ref : ir.res_refs) EXPECT_TRUE(ids.insert(ref.resource_id).second) << ref.resource_id;
}

}  // namespace
}  // namespace kav
