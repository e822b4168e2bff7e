// Pictures and progress bars inside list templates, lowered over real picture files in a
// temporary project: the blit and its resource slot, the value slot of a bar, the pictures a
// template cannot carry per instance, and one registration for a template two lists share.

#include <fstream>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/font/font.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/scene/context/image_rules.h"
#include "compiler/scene/lower/index_map.h"
#include "compiler/scene/lower/lower_state.h"
#include "compiler/scene/lower/lower_test_support.h"
#include "compiler/scene/lower/scene_images.h"
#include "compiler/scene/lower/resource_pruning.h"
#include "compiler/scene/lower/template_images.h"
#include "compiler/support/json_access.h"
#include "compiler/support/test_support.h"
#include "format/common.h"
#include "format/ksb.h"

namespace kav {
namespace {

using lower_test::findings;

/// Lists record the template they recycle; template pictures are registered with the scene's
/// registry as they are asked for, and every request is kept.
class TemplatePictureWidgets final : public WidgetLowering {
 public:
  // Claims only list objects; returning false leaves any other type to the lowering under test.
  // The recorded list is what makes its row template get lowered.
  bool lower_widget_object(const WidgetLoweringInput& input) const override {
    if (input.type != "list") return false;
    const std::string* name = json_field_str_ptr(input.object, "row_template");
    // A list without `row_template` is recorded with no name rather than skipped.
    input.context.lists.push_back(ListRecord{input.index, name ? std::optional<std::string>(*name) : std::nullopt});
    return true;
  }
  void lower_box_content(const WidgetLoweringInput&, bool) const override {}
  void lower_registry_object(const WidgetLoweringInput&) const override {}
  // Runs the real image rules against the scene's registry, so reference numbers and findings come
  // from the production code. Both the registry and the image services are dereferenced, which
  // relies on `lower_picture` refusing the member earlier when either is missing.
  std::optional<ImageSourceResult> register_template_image(const WidgetLoweringInput& input,
                                                           const ImageRequest& request,
                                                           TemplateImageNeeds needs) const override {
    // Kept before the rules run, so a request that fails is counted too. The refusal test depends
    // on this when it expects no requests at all.
    requests.push_back(request);
    asked.push_back(needs);
    ImageRuleOptions options;
    options.pixel_format = input.pixel_format;
    ImageResult<ImageSourceResult> registered =
        check_image_resource_rules(input.reads, *input.resources, input.images->rules, request, options);
    if (!registered) {
      // The override must report its own failure, since `lower_picture` stops silently on an empty
      // result.
      input.diagnostics.push_back(
          image_rule_diagnostic(input.reads, registered.error(), static_cast<std::uint32_t>(input.index), input.file));
      return std::nullopt;
    }
    return std::move(*registered);
  }
  // Mutable because the overridden method is const, yet the tests need to see what it was asked.
  mutable std::vector<ImageRequest> requests;
  mutable std::vector<TemplateImageNeeds> asked;
};

/// Fonts with no packs: the scene still gets its resource registry.
class EmptyPackFonts final : public SceneFonts {
 public:
  // Succeeds with an empty pack set and ignores the rest of its arguments, so no test here needs a
  // font file.
  bool prepare_fonts(const nlohmann::json&, std::span<const nlohmann::json>, const std::vector<bool>&,
                     std::vector<Diagnostic>&, const OptionalPath&, std::uint64_t,
                     const FontSources&, std::unique_ptr<FontPackSet>& packs) const override {
    packs = std::make_unique<FontPackSet>();
    return true;
  }
};

// A temporary project folder with the services needed to lower a scene over real files. Each test,
// and each case in a loop, builds its own, so files and recorded requests do not leak from one to
// the next.
struct PictureProject : lower_test::Harness {
  kav::testing::TempDir dir;
  TemplatePictureWidgets pictures;
  EmptyPackFonts empty_fonts;
  SceneImageServices images;

  // Points the harness at this fixture's widget service, which keeps the requests, and places the
  // scene one folder below the temporary root so that a test can put a picture outside the scene's
  // folder.
  PictureProject() {
    widgets = &pictures;
    path = dir / "project" / "scene.json";
    std::filesystem::create_directories(dir / "project");
  }

  // The stream is a temporary, so the file is flushed and closed when the statement ends and is
  // complete before any lowering reads it. Binary mode keeps the PNG bytes from being changed as
  // text.
  void write(const std::filesystem::path& file, const kav::testing::Bytes& bytes) const {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // No alpha is passed, and the tests rely on such a picture drawing with the plain opaque blit.
  void opaque(const std::string& name, std::uint32_t w, std::uint32_t h) const {
    write(dir / "project" / name, kav::testing::rgba_png(w, h, kav::testing::solid_rgba(std::size_t{w} * h, 200, 10, 20)));
  }
  // The same color with alpha 128, which forces the blending blit.
  void translucent(const std::string& name, std::uint32_t w, std::uint32_t h) const {
    write(dir / "project" / name, kav::testing::rgba_png(w, h, kav::testing::solid_rgba(std::size_t{w} * h, 200, 10, 20, 128)));
  }

  // Lowers a scene with the image services connected, which template pictures require.
  std::expected<SceneIr, std::vector<Diagnostic>> lower_with_images(std::string_view scene) {
    auto root = parse_json(scene);
    EXPECT_TRUE(root.has_value()) << scene;
    // A scene that does not parse has already failed the test; an empty object then stands in, so
    // the empty result is never dereferenced.
    document = root ? *root : nlohmann::json::object();
    const LowerInputs inputs{document, path, reads, catalog, profile, passes, limits, 0, 1, object_order, false};
    return lower_scene(inputs, LowerServices{*widgets, empty_fonts, scripted, animation,
                                             unavailable_text_measuring(), &images});
  }
};

/// A list of rows 100 x 40 whose template (a black row, its first command) holds `member`
/// (object 2, child of the row).
std::string picture_row_scene(const std::string& member) {
  // The order fixes the indexes the tests use: the list is object 0, the row is 1 and the member
  // is 2. Hence `"parent":1` in each member and `$.objects[2]` in each finding.
  return lower_test::scene_of(R"([
      {"type":"list","x":0,"y":0,"w":100,"h":200,"item_height":40,"row_template":"row"},
      {"type":"container","template":"row","x":0,"y":0,"w":100,"h":40,"bg_color":"#000000"},
      )" + member + "]");
}

// The simplest case: an opaque picture with the default fit, drawn at its own size.
TEST(TemplatePictures, ARowPictureDrawsFromItsResourceSlot) {
  PictureProject project;
  project.opaque("icon.png", 16, 16);
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"image","parent":1,"name":"ICON","x":4,"y":6,"w":16,"h":16,"image":"icon.png"})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  const TemplateRecord& row = result->templates[0];
  ASSERT_EQ(row.cmd_count, 2u);
  // The row's own fill is the first command, so the blit is at `cmd_first + 1`. Its box runs from
  // 4 to 4 + 16 = 20 and from 6 to 6 + 16 = 22, and the two zeros are the reference and the slot
  // position.
  EXPECT_EQ(result->commands[row.cmd_first + 1], (DrawItem{DrawBox{4, 6, 20, 22}, BlitOpaque{0, 0}}));
  // The literal 4 pins the number behind `kSlotResource`, so a change to that constant shows up
  // here.
  TemplateSlot slot{"ICON_IMAGE", 4, row.cmd_first + 1, 0};
  slot.value = 0;
  EXPECT_EQ(row.slots, std::vector<TemplateSlot>{slot});
  EXPECT_EQ(row.state_count, 1u);
  // The picture is stored at its drawn size, and it is the scene's one image reference.
  ASSERT_EQ(project.pictures.requests.size(), 1u);
  EXPECT_EQ(project.pictures.requests[0].width, 16u);
  EXPECT_EQ(project.pictures.requests[0].height, 16u);
  EXPECT_EQ(project.pictures.requests[0].source, project.dir / "project" / "icon.png");
  EXPECT_EQ(result->res_refs,
            (std::vector<SceneResourceRef>{{1, static_cast<std::uint8_t>(ksb::resource_kind::image)}}));
}

// A member with both a background and a picture gets two commands and two slots, and the order of
// each matters: the box has to be drawn first to lie under the picture.
TEST(TemplatePictures, APictureDrawsOverItsOwnBox) {
  PictureProject project;
  project.opaque("icon.png", 16, 16);
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"image","name":"icon","parent":1,"x":4,"y":6,"w":16,"h":16,"image":"icon.png",
          "bg_color":"#0000FF","dynamic_color":true})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const TemplateRecord& row = result->templates[0];
  ASSERT_EQ(row.cmd_count, 3u);
  // The row's own fill, the member's box under its picture, then the picture.
  const auto* box = std::get_if<FillRect>(&result->commands[row.cmd_first + 1].params);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(result->commands[row.cmd_first + 1].box, (DrawBox{4, 6, 20, 22}));
  EXPECT_EQ(box->color, 0x0000FFu);
  // Same box as the fill, still reference 0, but slot 1, because the color slot of the box was
  // added before the picture's slot.
  EXPECT_EQ(result->commands[row.cmd_first + 2], (DrawItem{DrawBox{4, 6, 20, 22}, BlitOpaque{0, 1}}));
  ASSERT_EQ(row.slots.size(), 2u);
  EXPECT_EQ(row.slots[0].name, "icon_COLOR");
  EXPECT_EQ(row.slots[0].value, 0x0000FF);
  // The color slot belongs to the fill, not to the picture drawn over it.
  EXPECT_EQ(box->state_slot, std::optional<std::uint16_t>(0));
  EXPECT_EQ(row.slots[1].name, "icon_IMAGE");
  EXPECT_EQ(row.slots[1].kind, kSlotResource);
}

// Covers the blending path, with alpha in the picture and an opacity on the member.
TEST(TemplatePictures, ATranslucentPictureBlendsWithItsOpacity) {
  PictureProject project;
  project.translucent("glass.png", 8, 8);
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"image","parent":1,"x":0,"y":0,"w":8,"h":8,"image":"glass.png","opacity":128})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const TemplateRecord& row = result->templates[0];
  ASSERT_EQ(row.cmd_count, 2u);
  const auto* blit = std::get_if<BlitAlpha>(&result->commands[row.cmd_first + 1].params);
  ASSERT_NE(blit, nullptr);
  // The member's 128 is combined with the default image opacity of 255: (128 * 255 + 127) / 255
  // gives 128 again.
  EXPECT_EQ(blit->opacity, 128);
  EXPECT_NE(blit->alpha_mode, common::alpha_mode::opaque);
  EXPECT_EQ(blit->state_slot, std::optional<std::uint16_t>(0));
  // The member has no name, so its slot is named after object index 2.
  EXPECT_EQ(row.slots.at(0).name, "__obj2_IMAGE");
}

// A fit other than "stretch" or "fill" on a bitmap leaves the placing to the runtime, so the
// command and the stored size both differ from the simple case.
TEST(TemplatePictures, APictureThatKeepsItsShapeIsPlacedByTheRuntime) {
  PictureProject project;
  project.opaque("wide.png", 40, 10);
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"image","parent":1,"x":0,"y":0,"w":20,"h":20,"image":"wide.png","fit":"contain","position_x":1})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const TemplateRecord& row = result->templates[0];
  ASSERT_EQ(row.cmd_count, 2u);
  BlitImageFit want;
  want.res_ref = 0;
  want.min_scale_q8 = 128;
  want.max_scale_q8 = 1024;
  want.fit_mode = static_cast<std::uint8_t>(ksb::image_fit::contain);
  // `position_x` of 1 becomes 1 * 255 = 255.
  want.position_x = 255;
  // `position_y` is not given and defaults to 0.5: 127.5 rounds away from zero to 128.
  want.position_y = 128;
  want.state_slot = 0;
  EXPECT_EQ(result->commands[row.cmd_first + 1], (DrawItem{DrawBox{0, 0, 20, 20}, want}));
  // Stored at its own size: the runtime fits it into the box.
  ASSERT_EQ(project.pictures.requests.size(), 1u);
  EXPECT_EQ(project.pictures.requests[0].width, 40u);
  EXPECT_EQ(project.pictures.requests[0].height, 10u);
  ASSERT_EQ(project.pictures.asked.size(), 1u);
  EXPECT_TRUE(project.pictures.asked[0].runtime_placed);
  // The combined opacity is 255, so the picture is placed but not translucent.
  EXPECT_FALSE(project.pictures.asked[0].translucent_placed);
  ASSERT_EQ(row.slots.size(), 1u);
  EXPECT_EQ(row.slots[0].kind, kSlotResource);
}

// Checks sharing at two levels: two lists use one template, and two of its members use one
// picture.
TEST(TemplatePictures, TwoListsSharingATemplateRegisterThePictureOnce) {
  PictureProject project;
  project.opaque("icon.png", 16, 16);
  auto result = project.lower_with_images(lower_test::scene_of(R"([
      {"type":"list","x":0,"y":0,"w":100,"h":80,"item_height":40,"row_template":"row"},
      {"type":"list","x":0,"y":100,"w":100,"h":120,"item_height":40,"row_template":"row"},
      {"type":"container","template":"row","x":0,"y":0,"w":100,"h":40,"bg_color":"#000000"},
      {"type":"image","parent":2,"x":0,"y":0,"w":16,"h":16,"image":"icon.png"},
      {"type":"image","parent":2,"x":20,"y":0,"w":16,"h":16,"image":"icon.png"}])"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  ASSERT_EQ(result->templates.size(), 1u);
  // The row's fill and two blits. A template lowered once per list would give a second record or
  // more commands.
  EXPECT_EQ(result->templates[0].cmd_count, 3u);
  // Two members ask for the same picture; the scene stores it once and both draw it.
  EXPECT_EQ(project.pictures.requests.size(), 2u);
  EXPECT_EQ(result->res_refs,
            (std::vector<SceneResourceRef>{{1, static_cast<std::uint8_t>(ksb::resource_kind::image)}}));
  ASSERT_TRUE(result->image_member.has_value());
  EXPECT_EQ(result->image_member->image_ids, std::vector<std::uint32_t>{1});
  // Both blits name reference 0 but have slots 0 and 1, so an instance can still change one
  // picture without the other.
  for (std::uint32_t k = 0; k < 2; ++k) {
    const auto* blit = std::get_if<BlitOpaque>(&result->commands[result->templates[0].cmd_first + 1 + k].params);
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->res_ref, 0u);
    EXPECT_EQ(blit->state_slot, std::optional<std::uint16_t>(k));
  }
}

// Each case adds keys to the same member and expects exactly the findings listed, in order. The
// cases also pin which check wins, since lowering a picture stops at its first refusal.
TEST(TemplatePictures, WhatATemplateCannotCarryIsRefusedWithItsFinding) {
  struct Case {
    // Shown by the trace when a case fails.
    std::string name;
    std::string member_keys;  ///< added to a 16 x 16 image member (object 2)
    // Each line is the code, the message and the place after the @ sign; `@-` marks a finding
    // without a place. `{dir}` and `{notes}` are filled in while the test runs.
    std::vector<std::string> findings;
    // RGB888 unless a case says otherwise. Rotation is tried in both formats, since the same key
    // gives a different finding in an ARGB8888 scene.
    PixelFormat format = PixelFormat::Rgb888;
  };
  const Case cases[] = {
      {"a warp grid", R"("image":"icon.png","warp_grid":[[0,0],[1,1],[2,2],[3,3]])",
       {"KAVC-RS-IMAGE-WARP use a named scene image for a warp or alpha mask @-"}},
      {"an alpha mask", R"("image":"icon.png","alpha_mask":"icon.png")",
       {"KAVC-RS-IMAGE-WARP use a named scene image for a warp or alpha mask @-"}},
      {"a morph", R"("image":"shape.svg","morph_to":"shape.svg")",
       {"KAVC-RS-VECTOR-MORPH template SVG morphing and canvas layout are not supported; use a named scene image "
        "@-"}},
      {"a canvas layout", R"("image":"shape.svg","svg_layout":"canvas","svg_element":"dot")",
       {"KAVC-RS-VECTOR-MORPH template SVG morphing and canvas layout are not supported; use a named scene image "
        "@-"}},
      {"a baked SVG with a bad fit", R"("image":"shape.svg","svg_mode":"raster","fit":"zoom")",
       {"KAVC-RS-SVG-RASTER vector image: invalid SVG raster fit/alignment @$.objects[2].svg_mode"}},
      {"a rotation in a scene with alpha", R"("image":"icon.png","rotation":15)",
       {"KAVC-RS-IMAGE-ROTATION bitmap rotation requires an RGB565 or RGB888 scene @$.objects[2].rotation"},
       PixelFormat::Argb8888},
      {"an unknown fit", R"("image":"icon.png","fit":"zoom")",
       {"KAVC-RS-IMAGE-FIT unsupported image fit: zoom @$.objects[2].fit"}},
      {"a tinted SVG", R"("image":"shape.svg","tint":"#FF0000")",
       {"KAVC-RS-VECTOR-TINT template SVG images use source colors; use a named scene image for runtime tint "
        "updates @-"}},
      {"a tinted raster", R"("image":"icon.png","tint":"#FF0000")",
       {"KAVC-RS-VECTOR-TINT tint requires an SVG image @-"}},
      {"video options on a picture", R"("image":"icon.png","video_start_ms":5)",
       {"KAVC-RS-VIDEO video {dir}/icon.png: video_* options require a video input @$.objects[2].image"}},
      {"a declared alignment an instance cannot set",
       R"("image":"icon.png","fit":"contain","__kav_dynamic":{"position_y":{"min":0,"max":1,"default":0}})",
       {"KAVC-RS-IMAGE-DYNAMIC image.position_y: bounded dynamic declaration is unsupported in this template context "
        "(requirement: unsupported); use a literal value @$.objects[2].position_y"}},
      {"a scaled picture", R"("image":"icon.png","scale":2)",
       {"KAVC-RS-FEATURE-UNAVAILABLE $.objects[2].scale: template image scaling is not available in this build "
        "@$.objects[2].scale"}},
      {"a rotation where bitmaps can turn", R"("image":"icon.png","rotation":15)",
       {"KAVC-RS-FEATURE-UNAVAILABLE $.objects[2].rotation: template image rotation is not available in this build "
        "@$.objects[2].rotation"}},
      {"an image that is not text", R"("image":5)",
       {"KAVC-RS-IMAGE-SOURCE image object requires image @$.objects[2].image"}},
      {"an empty image path", R"("image":"")",
       {"KAVC-RS-IMAGE-SOURCE image path must not be empty @$.objects[2].image"}},
      {"a file that is no picture, placed by the runtime", R"("image":"notes.png","fit":"cover")",
       {"KAVC-RS-IMAGE {notes} @$.objects[2].image"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureProject project;
    // Must be set before lowering, because the pixel format decides between the two rotation
    // findings.
    project.profile = default_host_profile(c.format);
    project.opaque("icon.png", 16, 16);
    // Holds an element with the id "dot", so the canvas case names something that exists and is
    // refused for its layout alone.
    std::ofstream(project.dir / "project" / "shape.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect id="dot" width="8" height="8"/></svg>)";
    // Plain text under a PNG name: the extension passes, and the failure comes only when the
    // header is read for a runtime-placed fit.
    std::ofstream(project.dir / "project" / "notes.png") << "plain text";
    auto result = project.lower_with_images(picture_row_scene(
        R"({"type":"image","parent":1,"x":0,"y":0,"w":16,"h":16,)" + c.member_keys + "}"));
    ASSERT_FALSE(result.has_value());
    std::vector<std::string> want;
    const std::string folder = (project.dir / "project").string();
    // The expected text is taken from the same reader instead of being written out, so the case
    // checks that the message is passed on, not how it is worded.
    const std::string notes =
        read_image_dimensions(FileReads(), project.dir / "project" / "notes.png", nullptr).error().message();
    // A copy on purpose, because the placeholders are replaced in it and the case table is const.
    for (std::string line : c.findings) {
      if (const std::size_t at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, folder);
      if (const std::size_t at = line.find("{notes}"); at != std::string::npos) line.replace(at, 7, notes);
      want.push_back(line);
    }
    EXPECT_EQ(findings(result.error()), want);
    // Every refusal has to come before registration; a picture registered and then refused would
    // leave an unused resource in the scene.
    EXPECT_TRUE(project.pictures.requests.empty());
  }
}

// The scene may name a picture above its own folder, and the request must carry the resolved path.
TEST(TemplatePictures, APictureOutsideTheScenesFolderIsReadFromWhereTheSceneNamesIt) {
  // One spelling goes straight up, the other goes through a subfolder and up twice. Both must end
  // at the same file.
  for (const std::string authored : {"../outside.png", "art/../../outside.png"}) {
    SCOPED_TRACE(authored);
    PictureProject project;
    // Created so that the second spelling passes through a folder that exists.
    std::filesystem::create_directories(project.dir / "project" / "art");
    project.write(project.dir / "outside.png",
                  kav::testing::rgba_png(16, 16, kav::testing::solid_rgba(256, 1, 2, 3)));
    auto result = project.lower_with_images(picture_row_scene(
        R"({"type":"image","parent":1,"x":0,"y":0,"w":16,"h":16,"image":")" + authored + "\"}"));
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    ASSERT_EQ(project.pictures.requests.size(), 1u);
    // Paths compare part by part, so this holds only if the `..` parts were resolved and not just
    // appended.
    EXPECT_EQ(project.pictures.requests[0].source, project.dir / "outside.png");
  }
}

// Uses the harness's own `lower`, without the image services. No `icon.png` is written either, so
// the expected finding also shows that the refusal comes before the file is opened.
TEST(TemplatePictures, WithoutImageServicesATemplatePictureIsUnavailable) {
  PictureProject project;
  auto result = project.lower(picture_row_scene(
      R"({"type":"image","parent":1,"x":0,"y":0,"w":16,"h":16,"image":"icon.png"})"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(findings(result.error()),
            std::vector<std::string>{"KAVC-RS-FEATURE-UNAVAILABLE $.objects[2].image: template images is not available "
                                     "in this build @$.objects[2].image"});
}

// Calls the pruning step directly on hand-made tables. Slots that hold references must be
// renumbered together with the table, or an instance would start with the wrong picture.
TEST(TemplatePictures, ResourceSlotsFollowTheirReferencesWhenTheTableIsPruned) {
  TemplateRecord record;
  // The last field is the slot's value. The color slot also holds 2, to show that only resource
  // slots are renumbered; 0xFFFF means no reference, and 9 lies outside the table of three.
  record.slots = {TemplateSlot{"A_IMAGE", kSlotResource, 0, 0, 2}, TemplateSlot{"A_COLOR", kSlotColor, 0, 0, 2},
                  TemplateSlot{"B_IMAGE", kSlotResource, 1, 0, 0xFFFF}, TemplateSlot{"C_IMAGE", kSlotResource, 2, 0, 9}};
  const std::uint8_t image = static_cast<std::uint8_t>(ksb::resource_kind::image);
  const std::uint8_t font = static_cast<std::uint8_t>(ksb::resource_kind::font);
  std::vector<SceneResourceRef> refs{{10, image}, {11, image}, {12, image}};
  // The only draw item uses reference 1, and the first slot keeps reference 2 alive, which leaves
  // reference 0 without a user.
  std::vector<DrawItem> items{DrawItem{DrawBox{0, 0, 4, 4}, BlitOpaque{1, std::nullopt}}};
  std::vector<StateSlot> slots;
  const std::map<std::uint32_t, std::vector<PropertyBinding>> effects;
  const std::set<std::uint32_t> addressable;
  // Reference 0 nothing uses is dropped: 2 moves to 1; none stays none, and a reference
  // outside the old table is left for the slot-bound checks to report.
  (void)prune_res_refs(resolve_render_effect_kinds(),
                       ResRefTables{refs, items, slots, {&record.slots}, effects, image, font, addressable});
  std::vector<std::int32_t> values;
  for (const TemplateSlot& slot : record.slots) values.push_back(slot.value);
  // 2 becomes 1 because the entry before it is gone. The color 2, the 0xFFFF and the 9 are
  // unchanged.
  EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, 0xFFFF, 9}));
  // The two entries kept stay in their old order, with 11 now at index 0 and 12 at index 1.
  EXPECT_EQ(refs, (std::vector<SceneResourceRef>{{11, image}, {12, image}}));
}

// Checks that the slot starts at the bar's value as a percentage and that the fill is cut along
// the right axis.
TEST(TemplateProgressBars, ABarFillsFromItsValueSlot) {
  struct Case {
    std::string name;
    std::string keys;
    std::int32_t percent;
    // Selects height instead of width, both for the fill's value mode and for the slot's effect.
    bool vertical;
  };
  // 5 of 0..10 is 50; 1 of 0..8 is 12.5, and the tie goes to the even 12; 150 is held at 100. A
  // range whose minimum lies above its maximum gives 0. Cases without a range show that 25 reads
  // as 25 percent.
  const Case cases[] = {
      {"half way", R"("value":5,"min":0,"max":10)", 50, false},
      {"a half rounds to even", R"("value":1,"min":0,"max":8)", 12, false},
      {"past the end", R"("value":150)", 100, false},
      {"no value starts at the minimum", R"("min":0,"max":100)", 0, false},
      {"a reversed range starts empty", R"("value":5,"min":10,"max":0)", 0, false},
      {"upright", R"("value":25,"vertical":true)", 25, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureProject project;
    auto result = project.lower_with_images(picture_row_scene(
        R"({"type":"progress_bar","parent":1,"name":"LEVEL","x":0,"y":10,"w":100,"h":20,"fg_color":"#00FF00",)" +
        c.keys + "}"));
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
    const TemplateRecord& row = result->templates.at(0);
    ASSERT_EQ(row.cmd_count, 2u);
    // The codes come from a fresh scene context, so the expected values follow the same tables the
    // lowering uses.
    const auto& codes = scene_context_new(1).codes;
    // The box runs from y 10 to 10 + 20 = 30. The `false` is the opaque flag, which stays off for
    // a foreground even at opacity 255.
    EXPECT_EQ(result->commands[row.cmd_first + 1],
              (DrawItem{DrawBox{0, 10, 100, 30},
                        FillRect{0x00FF00, 0, false, 255, c.vertical ? codes.value_mode.height : codes.value_mode.width,
                                 0, 0}}));
    TemplateSlot slot{"LEVEL_VALUE", 2, row.cmd_first + 1,
                      c.vertical ? codes.render_effect.height : codes.render_effect.width};
    slot.value = c.percent;
    EXPECT_EQ(row.slots, std::vector<TemplateSlot>{slot});
  }
}

// A bar without a foreground color is still lowered: the missing color is a warning, so the result
// holds a scene and the finding sits in its diagnostics.
TEST(TemplateProgressBars, ABackgroundIsDrawnUnderTheBarAndAMissingForegroundWarns) {
  PictureProject project;
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"progress_bar","parent":1,"x":0,"y":0,"w":100,"h":40,"bg_color":"#112233"})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const TemplateRecord& row = result->templates.at(0);
  ASSERT_EQ(row.cmd_count, 2u);
  // The background fills its whole box at full opacity, so it is marked opaque, and it has no
  // value mode and no slot.
  EXPECT_EQ(result->commands[row.cmd_first + 1],
            (DrawItem{DrawBox{0, 0, 100, 40}, FillRect{0x112233, 0, true, 255, 0, 0, std::nullopt}}));
  // The value slot belongs to the foreground, so without one the template offers nothing to set.
  EXPECT_TRUE(row.slots.empty());
  EXPECT_EQ(findings(result->diagnostics),
            std::vector<std::string>{"KAVC-RS-MISSING-VISUAL-COLOR progress has no fg_color; its visual will not be "
                                     "rendered @$.objects[2].fg_color"});
}

// With both colors the bar needs two fills, and the slot must belong to the second. It also covers
// the type name "progress", where the cases above use "progress_bar".
TEST(TemplateProgressBars, AProgressMemberKeepsItsBackgroundAndStartsAtItsValue) {
  PictureProject project;
  auto result = project.lower_with_images(picture_row_scene(
      R"({"type":"progress","parent":1,"name":"LOAD","x":0,"y":0,"w":100,"h":40,"bg_color":"#112233",
          "fg_color":"#00FF00","value":40})"));
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(findings(result.error()));
  const TemplateRecord& row = result->templates.at(0);
  ASSERT_EQ(row.cmd_count, 3u);
  const auto& codes = scene_context_new(1).codes;
  EXPECT_EQ(result->commands[row.cmd_first + 1],
            (DrawItem{DrawBox{0, 0, 100, 40}, FillRect{0x112233, 0, true, 255, 0, 0, std::nullopt}}));
  // Same box as the background; the runtime shortens this fill through slot 0, while the
  // background has no slot and stays whole.
  EXPECT_EQ(result->commands[row.cmd_first + 2],
            (DrawItem{DrawBox{0, 0, 100, 40}, FillRect{0x00FF00, 0, false, 255, codes.value_mode.width, 0, 0}}));
  // Bound to `cmd_first + 2`. Binding it to `cmd_first + 1` would cut the background instead of
  // the bar.
  TemplateSlot slot{"LOAD_VALUE", 2, row.cmd_first + 2, codes.render_effect.width};
  slot.value = 40;
  EXPECT_EQ(row.slots, std::vector<TemplateSlot>{slot});
}

}  // namespace
}  // namespace kav
