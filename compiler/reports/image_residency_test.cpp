// The image rows of the reports follow the first frame of the compiled scene: an image on a
// later page of a page flow, in a hidden container or beside the screen is not initially
// visible.

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/pipeline/pipeline.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/reports/reports.h"
#include "compiler/reports/scene_reports.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

// Encodes a solid-colour picture of w by h pixels as a PNG at the given path. The width is widened
// to size_t before the multiplication, so the pixel count is not computed in 32 bits.
void write_residency_picture(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
  const kav::testing::Bytes bytes =
      kav::testing::rgba_png(w, h, kav::testing::solid_rgba(std::size_t{w} * h, 20, 120, 220));
  // Binary mode keeps the PNG bytes free of line-end translation. The stream is a temporary, so it
  // is flushed and closed at the end of this statement, before a scene that names the picture is
  // compiled.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/// Each image's uses, by the name of the first object that draws it.
std::map<std::string, nlohmann::json> residency_uses_by_name(const std::vector<ResourceReportRecord>& records) {
  std::map<std::string, nlohmann::json> out;
  // A variant with no uses, or whose first use has no object name, leaves no entry. If two
  // variants share a first name, the later one replaces the earlier.
  for (const ResourceReportRecord& record : records)
    for (const auto& [id, variant] : record.variants) {
      nlohmann::json uses = nlohmann::json::array();
      for (const ImageUseRow& use : variant.uses) uses.push_back(image_use_row_json(use));
      // The key is only the first user's name, but the value holds the rows of all users: two
      // objects drawing one picture appear together under the first object's name.
      if (!variant.uses.empty() && variant.uses.front().object_name) out[*variant.uses.front().object_name] = uses;
    }
  return out;
}

// Compiles the same scene once per case, changing only the flow's keys, and compares the use rows
// and the totals with what that starting page should show.
TEST(ImageResidency, TheFirstFrameDecidesWhichImagesAreInitiallyVisible) {
  struct Case {
    const char* name;
    const char* flow;  ///< the page flow's own keys
    // The expected "initially_visible" of the picture on each page; exactly one of the two is true
    // in every case.
    bool first_visible;
    bool second_visible;
  };
  const Case cases[] = {
      {"the first page selected", R"("page_count":2)", true, false},
      {"the second page selected", R"("page_count":2,"selected":1)", false, true},
      // The wrap copies of a cyclic flow sit a whole cycle away: off screen too.
      {"a cyclic flow", R"("page_count":2,"cyclic":true)", true, false},
      {"a cyclic flow on its second page", R"("page_count":2,"cyclic":true,"selected":1)", false, true},
  };
  for (const Case& c : cases) {
    // All cases share the same assertions, so the case name is what tells a failure's origin.
    SCOPED_TRACE(c.name);
    const kav::testing::TempDir dir;
    // The colour is the same in all five files, so the differing sizes keep the pictures distinct.
    // The total of five images below relies on that.
    write_residency_picture(dir / "a.png", 8, 6);
    write_residency_picture(dir / "b.png", 6, 4);
    write_residency_picture(dir / "c.png", 4, 4);
    write_residency_picture(dir / "d.png", 5, 3);
    write_residency_picture(dir / "e.png", 7, 7);
    // "parent" is an index into this array: 1 and 2 are the two tabs, 5 is the box. Inserting an
    // object shifts these numbers and the indices expected below. The box lies within the 64 by 96
    // screen, so only its hidden flag conceals "in_box", whereas "beside" starts at x 300, past
    // the right edge.
    const std::string text = R"({"screen":"main","w":64,"h":96,"objects":[
      {"type":"page_flow","name":"flow","w":64,"h":96,)" + std::string(c.flow) + R"(},
      {"type":"container","parent":0,"name":"flow_tab0","w":64,"h":48},
      {"type":"container","parent":0,"name":"flow_tab1","x":64,"w":64,"h":48},
      {"type":"image","parent":1,"name":"first_page","w":8,"h":6,"image":"a.png","codec":"qoi"},
      {"type":"image","parent":2,"name":"second_page","w":6,"h":4,"image":"b.png"},
      {"type":"container","name":"box","hidden":true,"x":10,"y":10,"w":20,"h":20},
      {"type":"image","parent":5,"name":"in_box","w":4,"h":4,"image":"c.png"},
      {"type":"image","name":"beside","x":300,"w":5,"h":3,"image":"d.png"},
      {"type":"image","name":"plain","x":40,"y":30,"w":7,"h":7,"image":"e.png"}]})";
    std::vector<Diagnostic> diagnostics;
    const std::optional<CompiledScene> scene =
        compile_scene(SceneSource{text, dir / "main.json", std::nullopt}, {},
                      pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
    ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].code + " " + diagnostics[0].message);
    const std::vector<ResourceReportRecord> records = scene_resource_records(*scene);
    auto row = [](std::uint64_t index, const char* name, const char* codec, bool visible) {
      nlohmann::json out{
          {"object_index", index}, {"object_name", name}, {"template", false}, {"initially_visible", visible}};
      // A codec the scene text does not name is expected as an explicit null, not as a missing
      // key.
      out["authored_codec"] = codec != nullptr ? nlohmann::json(codec) : nlohmann::json(nullptr);
      return nlohmann::json::array({out});
    };
    // One row per object, even where wrap copies draw the same picture again.
    const std::map<std::string, nlohmann::json> expected{
        {"first_page", row(3, "first_page", "qoi", c.first_visible)},
        {"second_page", row(4, "second_page", nullptr, c.second_visible)},
        {"in_box", row(6, "in_box", nullptr, false)},
        {"beside", row(7, "beside", nullptr, false)},
        {"plain", row(8, "plain", nullptr, true)}};
    // Comparing whole maps also catches an image that is missing or one that should not be there.
    EXPECT_EQ(residency_uses_by_name(records), expected);
    const nlohmann::json usage = image_usage_json(records);
    EXPECT_EQ(usage["draw_referenced_images"], 5);
    // One page picture plus "plain" gives two, whichever page is selected.
    EXPECT_EQ(usage["initial_visible_images"], 2);
    EXPECT_EQ(usage["initial_visibility_unknown_images"], 0);
  }
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

// Visibility is judged per drawing object: both objects use logo.png, and only the second is
// hidden.
TEST(ImageResidency, AHiddenObjectDrawingAVisiblePictureIsNotInitiallyVisible) {
  const kav::testing::TempDir dir;
  write_residency_picture(dir / "logo.png", 8, 6);
  const std::string text = R"({"screen":"main","w":64,"h":48,"objects":[
    {"type":"image","name":"logo","x":4,"y":5,"w":8,"h":6,"image":"logo.png"},
    {"type":"image","name":"later","x":20,"y":5,"w":8,"h":6,"image":"logo.png","hidden":true}]})";
  std::vector<Diagnostic> diagnostics;
  const std::optional<CompiledScene> scene =
      compile_scene(SceneSource{text, dir / "main.json", std::nullopt}, {},
                    pipeline_test::services_without_passes(PixelFormat::Rgb888), diagnostics);
  ASSERT_TRUE(scene.has_value()) << (diagnostics.empty() ? "" : diagnostics[0].code + " " + diagnostics[0].message);
  // The hidden object is drawn, but inside a visibility group that starts hidden.
  ASSERT_EQ(scene->lowered.vis_groups.size(), 1u);
  // The size assertion above must come first, since it guards this index. The group's slot is the
  // key to its starting state.
  const RenderEffect& group = scene->lowered.vis_groups[0];
  EXPECT_EQ(scene->lowered.state_defaults.at(group.slot).visible, 0);
  const auto uses = residency_uses_by_name(scene_resource_records(*scene));
  const auto expected = parse_json(R"([
    {"authored_codec":null,"initially_visible":true,"object_index":0,"object_name":"logo","template":false},
    {"authored_codec":null,"initially_visible":false,"object_index":1,"object_name":"later","template":false}])");
  ASSERT_TRUE(expected.has_value());
  // Both rows sit under "logo" because that object is the picture's first user; there is no
  // separate "later" entry to look up.
  EXPECT_EQ(uses.at("logo"), *expected);
}

}  // namespace
}  // namespace kav
