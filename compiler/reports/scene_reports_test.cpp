/*
 * Checks how a compiled scene turns into resource records, an api record, two report files and
 * their names. One fixture fills a scene by hand with a font pack, two objects, binds and hit
 * records; a second copies it and adds an image member. The tests hand these scenes to the record
 * builders and the file writer, then compare fields directly and report text after parsing, so
 * spacing and key order do not matter. The fixtures' numbers recur as literals in the
 * expectations, so the two change together.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "compiler/bundle/bundle.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/project/profile.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using kav::testing::json_of;

// The document, the addressable list and the component table name "ok" first and "title" second.
// Hit records and image uses refer to the objects by that position, so an object added or moved in
// one list has to be added or moved in the others.
CompiledScene reports_compiled_scene() {
  CompiledScene scene;
  scene.content_id_seed = 0xBEEF;
  scene.screen.screen = "Main Menu";
  scene.screen.screen_identifier = "main_menu";
  scene.document = json_of(R"({"objects": [{"type": "rect", "name": "ok"}, {"type": "label", "name": "title"}]})");
  SceneIr& ir = scene.lowered;
  SceneFontMember font;
  font.name = "font0.kfb";
  // The content is irrelevant and the length is not: 300 comes back as the record's blob size, as
  // the font entry's encoded bytes and as part of the 800-byte blob total.
  font.bytes.assign(300, 0);
  font.identity = 0x12345678;
  font.source = "fonts/ui/body.ttf";
  font.pixel_size = 18;
  font.glyph_count = 3;
  font.charset = "abc";
  font.link_policy = "embedded";
  ir.font_members.push_back(font);
  AddressableObject ok{"ok", "rect", false, {}};
  AddressableProperty colour;
  colour.name = "bg_color";
  colour.declared_type = "color";
  colour.slot = 4;
  ok.properties.push_back(colour);
  ir.addressable.push_back(ok);
  ir.addressable.push_back(AddressableObject{"title", "label", false, {}});
  // The addressable colour keeps its default bind_id of 0xFFFF, so the 2 expected in the api
  // record cannot come from there. This record ties slot 4 to bind 2, and the component property
  // below carries the same bind.
  BindRecord bind;
  bind.slot = 4;
  bind.bind_id = 2;
  ir.bind_index.push_back(bind);
  ir.bind_ids.emplace("ok_colour", 2);
  ir.bind_ids.emplace("__obj1_value", 3);  // the compiler's own: never published
  // The components the headers are written from: the sidecar reads the same ones.
  RetainedComponent ok_component;
  ok_component.name = "ok";
  ok_component.type = "rect";
  ComponentProperty fill;
  fill.name = "bg_color";
  fill.writable = true;
  fill.value_type = "color";
  fill.storage = "color";
  fill.bind = 2;
  fill.property_index = 4;
  ok_component.properties.push_back(fill);
  RetainedComponent title;
  title.name = "title";
  title.type = "label";
  ComponentProperty value;
  value.name = "value";
  value.writable = true;
  // Bind 3 is the one whose name is withheld, so the property is still listed for the object while
  // the published bind table has no entry for it.
  value.bind = 3;
  title.properties.push_back(value);
  scene.components = {ok_component, title};
  ir.context_names.emplace("press", 1);
  BehaviorTarget hit;
  hit.object = 0;
  // The hit order is the reverse of the object order: entry 0 points at object 1 and entry 1 at
  // object 0. A result that confused the position in this list with the object index would
  // therefore fail the test.
  ir.hit_index.push_back(BehaviorTarget{});
  ir.hit_index.back().object = 1;
  ir.hit_index.push_back(hit);
  return scene;
}

TEST(SceneReports, RecordsFromACompiledScene) {
  const CompiledScene scene = reports_compiled_scene();
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, "font");
  EXPECT_EQ(records[0].blob_bytes, 300u);
  EXPECT_EQ(records[0].asset_id, 0x12345678u);
  // The entry keeps only the last component of the font's path and writes the asset id as a
  // hexadecimal string.
  EXPECT_EQ(*font_budget_entry_json(records[0]), json_of(R"({"asset_id": "0x12345678", "charset": "abc",
    "encoded_bytes": 300, "glyph_count": 3, "link": "embedded", "size_px": 18, "source": "body.ttf"})"));

  // The fixture sets no scene id, so the 4 has to come from the argument. The stem is the screen
  // identifier, not the display name.
  const SceneApiRecord api = scene_api_record(scene, 4);
  EXPECT_EQ(api.screen, "Main Menu");
  EXPECT_EQ(api.stem, "main_menu");
  EXPECT_EQ(api.scene_id, 4);
  EXPECT_EQ(api.content_id, 0xBEEFu);
  ASSERT_EQ(api.objects.size(), 2u);
  EXPECT_EQ(api.objects[0].properties[0].bind_id, 2);
  EXPECT_EQ(api.objects[0].properties[0].value_kind, "color");
  // A property the component table makes beside lowering's addressable ones is named too.
  ASSERT_EQ(api.objects[1].properties.size(), 1u);
  EXPECT_EQ(api.objects[1].properties[0].name, "value");
  EXPECT_EQ(api.objects[0].hit_indices, std::vector<std::uint32_t>{1});
  EXPECT_EQ(api.objects[1].hit_indices, std::vector<std::uint32_t>{0});
  // The whole map is compared, so a leaked "__obj1_value" would fail here. Binds turn from
  // name-to-id into id-to-name, while callbacks stay keyed by name.
  EXPECT_EQ(api.binds, (std::map<std::uint16_t, std::string>{{2, "ok_colour"}}));
  EXPECT_EQ(api.callbacks, (std::map<std::string, std::uint16_t>{{"press", 1}}));
}

/// The scene above with an image member of three stored images: a still picture drawn by a
/// shown and a hidden object, an animation drawn by the hidden one, and a vector drawing
/// nothing draws.
CompiledScene reports_image_scene() {
  CompiledScene scene = reports_compiled_scene();
  SceneImageMember images;
  images.name = "images.krb";
  images.bytes.assign(500, 0);
  // These ids key both the plans and the uses below. Id 9 gets a plan but no uses, which makes it
  // the image that nothing draws.
  images.image_ids = {7, 8, 9};
  ResourcePlan logo;
  logo.source = "ui/art/logo.png";
  logo.pixel_format = "rgb565";
  logo.alpha_mode = "opaque";
  logo.codec = "qoi";
  logo.cache_policy = "lru";
  logo.selection = "generated_resource";
  logo.payload_bytes = 120;
  logo.runtime_bytes = 96;
  logo.width = 8;
  logo.height = 6;
  // The copy also keeps the 96 runtime bytes, so wrongly counting the animation as a static decode
  // would give 192 instead of 96 in the usage totals.
  ResourcePlan spin = logo;
  spin.source = "ui/art/spin.gif";
  spin.codec = "anim_qoi";
  spin.payload_bytes = 300;
  // The marker comes out as the frame count, the extra pair as patch and full-frame pixels, and
  // the workspace as scratch bytes. The still picture, which sets none of them, reports zero
  // frames and pixels.
  spin.animation_marker = 4;
  spin.payload_extra = {100, 400};
  spin.deflate_workspace_bytes = 64;
  ResourcePlan icon = logo;
  icon.source = "ui/art/icon.svg";
  icon.codec = "vector";
  icon.payload_bytes = 80;
  icon.runtime_bytes = 0;
  icon.vector_stats = VectorPayloadStats{12, 3, false};  // points, paths, morph
  icon.width = 16;
  icon.height = 16;
  scene.lowered.image_member = std::move(images);
  scene.lowered.image_plans = {{7, logo}, {8, spin}, {9, icon}};
  // Each use holds the object index, its name, the codec it asks for and whether it is visible at
  // the start. "title" asks for no codec, which is reported as null.
  scene.lowered.image_uses[7] = {SceneImageUse{0, "ok", "qoi", true}, SceneImageUse{1, "title", std::nullopt, false}};
  scene.lowered.image_uses[8] = {SceneImageUse{1, "title", std::nullopt, false}};
  return scene;
}

TEST(SceneReports, ImageRowsFromTheImageMember) {
  const CompiledScene scene = reports_image_scene();
  const std::vector<ResourceReportRecord> records = scene_resource_records(scene);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].kind, "font");
  const ResourceReportRecord& images = records[0];
  EXPECT_EQ(images.kind, "image");
  EXPECT_EQ(images.source_path, "images.krb");
  EXPECT_EQ(images.blob_bytes, 500u);
  ASSERT_EQ(images.variants.size(), 3u);

  const auto& [logo_id, logo] = images.variants[0];
  EXPECT_EQ(logo_id, 7u);
  EXPECT_EQ(logo.source_path, "ui/art/logo.png");
  EXPECT_EQ(logo.pixel_format, "rgb565");
  EXPECT_EQ(logo.alpha_mode, "opaque");
  EXPECT_EQ(logo.codec, "qoi");
  EXPECT_EQ(logo.cache_policy, "lru");
  EXPECT_EQ(logo.requested_codec, "qoi");  // the drawing object's own choice
  EXPECT_EQ(logo.selection_source, "generated_resource");
  EXPECT_EQ(logo.dither_stage, "off");
  EXPECT_EQ(logo.encoded_bytes, 120u);
  EXPECT_EQ(logo.decoded_bytes, 96u);
  EXPECT_EQ(logo.frame_count, 0u);
  EXPECT_EQ(logo.patch_pixels, 0u);
  EXPECT_EQ(logo.full_frame_pixels, 0u);
  EXPECT_EQ(logo.stored_width, 8);
  EXPECT_EQ(logo.stored_height, 6);
  // The plan carries a single size, and it is reported as both the stored and the source size.
  EXPECT_EQ(logo.source_width, 8);
  EXPECT_EQ(logo.source_height, 6);
  EXPECT_FALSE(logo.vector.has_value());
  EXPECT_TRUE(logo.scene_referenced);
  EXPECT_TRUE(logo.initially_visible);
  nlohmann::json uses = nlohmann::json::array();
  for (const ImageUseRow& use : logo.uses) uses.push_back(image_use_row_json(use));
  EXPECT_EQ(uses, json_of(R"([
    {"authored_codec": "qoi", "initially_visible": true, "object_index": 0, "object_name": "ok", "template": false},
    {"authored_codec": null, "initially_visible": false, "object_index": 1, "object_name": "title", "template": false}])"));

  const auto& [spin_id, spin] = images.variants[1];
  EXPECT_EQ(spin_id, 8u);
  // No use of this image names a codec, so the request reads "auto" although the stored codec is
  // "anim_qoi".
  EXPECT_EQ(spin.requested_codec, "auto");
  EXPECT_EQ(spin.frame_count, 4u);
  EXPECT_EQ(spin.patch_pixels, 100u);
  EXPECT_EQ(spin.full_frame_pixels, 400u);
  EXPECT_EQ(spin.scratch_bytes, 64u);
  EXPECT_TRUE(spin.scene_referenced);
  EXPECT_FALSE(spin.initially_visible);  // only a hidden object draws it

  const auto& [icon_id, icon] = images.variants[2];
  EXPECT_EQ(icon_id, 9u);
  ASSERT_TRUE(icon.vector.has_value());
  EXPECT_EQ(icon.vector->paths, 3);
  EXPECT_EQ(icon.vector->points, 12u);
  EXPECT_FALSE(icon.vector->morph);
  EXPECT_FALSE(icon.scene_referenced);
  EXPECT_FALSE(icon.initially_visible);
  EXPECT_TRUE(icon.uses.empty());

  // Only the still raster picture keeps a decoded copy in the cache.
  EXPECT_EQ(image_usage_json(records), json_of(R"({"draw_reference_static_decode_bytes": 96,
    "draw_referenced_images": 2, "initial_visibility_unknown_images": 0, "initial_visible_images": 1,
    "initial_visible_static_decode_bytes_estimate": 96, "largest_registered_static_decode_bytes": 96,
    "largest_static_decode_bytes": 96, "registered_images": 3, "registered_static_decode_bytes": 96,
    "runtime_peak_bytes": null})"));
  // Codecs follow the image order and are not sorted; sorting would put "anim_qoi" first.
  EXPECT_EQ(scene_api_record(scene, 0).resource_codecs, (std::vector<std::string>{"qoi", "anim_qoi", "vector"}));
}

TEST(SceneReports, ImageRowsReachTheBudgetReport) {
  const CompiledScene scene = reports_image_scene();
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const std::vector<SceneReportFile> files =
      scene_report_files(scene, profile, "out/main_menu.ksb", "scenes/menu.json", 0);
  const nlohmann::json budget = json_of(files[0].text);
  // The font pack has no row here; it is counted only in the blob total below.
  ASSERT_EQ(budget["resources"].size(), 3u);
  EXPECT_EQ(budget["resources"][0]["resource_id"], 7);
  // The inclusion follows the uses: drawn by an object shown at the start, drawn only by a hidden
  // one, or drawn by nothing.
  EXPECT_EQ(budget["resources"][0]["inclusion"], "initial_draw");
  EXPECT_EQ(budget["resources"][1]["inclusion"], "draw_or_template");
  EXPECT_EQ(budget["resources"][2]["inclusion"], "scene_addressable");
  EXPECT_EQ(budget["image_usage"]["registered_images"], 3);
  EXPECT_EQ(budget["resource_budget"]["image_payload_bytes"], 500);  // 120 + 300 + 80
  EXPECT_EQ(budget["resource_budget"]["resource_blob_bytes"], 800);  // the image member and the font pack
}

TEST(SceneReports, FilesBesideTheMember) {
  const CompiledScene scene = reports_compiled_scene();
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const std::vector<SceneReportFile> files =
      scene_report_files(scene, profile, "out/main_menu.ksb", "scenes/menu.json", 0);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, std::filesystem::path("out/main_menu.execution.json"));
  EXPECT_EQ(files[1].path, std::filesystem::path("out/main_menu.api.json"));
  const nlohmann::json budget = json_of(files[0].text);
  EXPECT_EQ(budget["scene"], "Main Menu");
  EXPECT_EQ(budget["source"], "menu.json");
  // The id is padded to eight hexadecimal digits, so 0xBEEF gains four leading zeros.
  EXPECT_EQ(budget["content_id"], "0x0000beef");
  EXPECT_EQ(budget["fonts"].size(), 1u);
  const nlohmann::json api = json_of(files[1].text);
  // Helper names join the screen identifier, object and property. The writable colour gets a
  // getter, a setter and an additional rgb888 setter.
  EXPECT_EQ(api["scenes"][0]["objects"][0]["helpers"],
            json_of(R"(["kav_main_menu_ok_get_info", "kav_main_menu_ok_get_bg_color", "kav_main_menu_ok_set_bg_color",
                        "kav_main_menu_ok_set_bg_color_rgb888"])"));
}

// The budget report is the requirements sidecar `kavc bundle` reads: it lies where the bundle
// command looks for it and its "requirements" read back as the scene's own counters.
TEST(SceneReports, BudgetReportIsTheSidecarTheBundleCommandReads) {
  CompiledScene scene = reports_compiled_scene();
  scene.requirements.list_count = 2;
  scene.requirements.glyph_run_slots = 40;
  // The largest 32-bit unsigned value shows that a counter survives the trip through JSON text
  // without turning negative or losing digits.
  scene.requirements.asset_anims = 4294967295u;
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const std::filesystem::path member = "out/main_menu.ksb";
  const std::vector<SceneReportFile> files = scene_report_files(scene, profile, member, "scenes/menu.json", 0);
  EXPECT_EQ(files[0].path, requirements_sidecar_path(member));
  const nlohmann::json budget = json_of(files[0].text);
  auto read = read_bundle_requirements(budget.at("requirements"));
  ASSERT_TRUE(read.has_value()) << read.error();
  // Both sides are viewed as the counter type they share, so anything else they hold stays out of
  // the comparison.
  EXPECT_EQ(static_cast<const RequirementCounters&>(*read), static_cast<const RequirementCounters&>(scene.requirements));
}

TEST(SceneReports, SourceNameFallsBackForPathsWithoutAName) {
  EXPECT_EQ(report_source_name("a/b/home.json"), "home.json");
  EXPECT_EQ(report_source_name(""), "scene.json");
  // A path ending in a separator has an empty final component, so it falls back just as the empty
  // path does.
  EXPECT_EQ(report_source_name("dir/"), "scene.json");
  // The byte 0xFF never occurs in valid UTF-8, so this path falls back even though it has a name.
  EXPECT_EQ(report_source_name(std::string("bad\xff.json")), "scene.json");
}

TEST(SceneReports, ApiDocumentIsNamedAfterTheFileItDescribes) {
  struct Case { const char* beside; const char* want; };
  const Case cases[] = {
      {"inc/app_ui.h", "inc/app_ui.api.json"},       // the application header's sidecar
      {"inc/app_ui", "inc/app_ui.api.json"},         // no extension: appended
      {"out/bundle.kavb", "out/bundle.api.json"},    // a bundle's
      {"out/main_menu.ksb", "out/main_menu.api.json"},  // a scene member's artifact manifest
      {"out/v1.2/app", "out/v1.2/app.api.json"},     // a dot in a folder is no extension
  };
  for (const Case& c : cases) {
    // Adds the input path to a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.beside);
    EXPECT_EQ(api_document_path(c.beside), std::filesystem::path(c.want));
  }
}

}  // namespace
}  // namespace kav
