/*
 * Runs the asset scan over scenes held in an in-memory workspace and checks which file references
 * come back, in which order and in which path form. The fixture puts one image in the workspace
 * and makes the workspace current through a scope; tests add files or fake tool services as they
 * need. Most tests go through the whole listing call, while two call the object walk and the key
 * walk directly.
 */
#include "compiler/project/asset_scan.h"

#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"

namespace kav {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Only for text known to parse: the result is dereferenced without a check.
nlohmann::json json_of(std::string_view text) { return *parse_json(text); }

// The scope and the fixture share one workspace, so files added after SetUp are still seen by the
// scan.
class AssetScan : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_->inputs["/project/ui/img/logo.png"] = bytes("png");
    scope_ = std::make_unique<WorkspaceScope>(workspace_);
  }
  void TearDown() override {
    scope_.reset();
    // Installed services outlast the test that set them, so they are replaced with empty ones to
    // keep the fake video tools out of later tests.
    install_asset_scan_services({});
  }
  void add(std::string_view path, std::string_view text) { workspace_->inputs[std::string(path)] = bytes(text); }

  std::shared_ptr<VirtualWorkspace> workspace_ = std::make_shared<VirtualWorkspace>();
  std::unique_ptr<WorkspaceScope> scope_;
};

TEST_F(AssetScan, ReferencesResolveAgainstTheScenesDirectory) {
  add("/project/ui/main.json", R"({"objects":[{"type":"image","image":"img/logo.png"},
      {"type":"image","image":"img/missing.png"}]})");
  // The file that exists comes back as its full path, while the absent one keeps the joined
  // relative form. An absent scene or malformed JSON gives an empty list instead of an error.
  EXPECT_EQ(scene_file_asset_references("ui/main.json", std::nullopt),
            (AssetReferenceList{"/project/ui/img/logo.png", "ui/img/missing.png"}));
  EXPECT_TRUE(scene_file_asset_references("ui/nothing.json", std::nullopt).empty());
  EXPECT_TRUE(list_scene_asset_references("{not json", std::nullopt, std::nullopt).empty());
}

TEST_F(AssetScan, ObjectWalkOrderAndTypeConditions) {
  // The expected order is fixed by the walk, not by the order of keys in the text: icons, image
  // sets, front, back, image, font, then nested objects. Elements of the wrong type (3 and "x")
  // are skipped, and the second object adds nothing because image sets and "front" do not count
  // for type "image".
  const nlohmann::json value = json_of(R"([{"type":"flip_card","image_sets":[["s1","s2"],"x",["s3"]],
      "icons":["i1",3,"i2"],"front":"f","back":"b","font":"font.ttf","image":"im",
      "nested":{"type":"image","image":"deep"}},
      {"type":"image","image_sets":[["no"]],"front":"no","morph_to":5}])");
  AssetReferenceList references;
  scene_object_asset_references(value, "d", references);
  EXPECT_EQ(references, (AssetReferenceList{"d/i1", "d/i2", "d/s1", "d/s2", "d/s3", "d/f", "d/b", "d/im",
                                            "d/font.ttf", "d/deep"}));
}

TEST_F(AssetScan, KeyWalkSkipsParameterPlaceholdersAndMergesUncanonicalised) {
  const nlohmann::json value = json_of(R"({"objects":[{"type":"button","pressed_image":"img/logo.png",
      "ok_icon":"$icon"}],"components":{"k":{"objects":[{"type":"image","image":"$pic"}]}}})");
  AssetReferenceSet set;
  scene_asset_references(value, "ui", set);
  // The key walk records an existing file in both its full and its joined form. The "$" values are
  // parameters still to be filled in, not file names.
  EXPECT_EQ(set, (AssetReferenceSet{"/project/ui/img/logo.png", "ui/img/logo.png"}));
}

TEST_F(AssetScan, ComponentUsesAreExpandedAndDefinitionsNotWalked) {
  // Expansion puts "img/logo.png" in place of "$pic". Walking the definition as well would add a
  // bogus "ui/$pic" entry.
  const std::string scene = R"({"components":{"logo":{"params":["pic"],"objects":[{"type":"image","image":"$pic"}]}},
      "objects":[{"use":"logo","pic":"img/logo.png"}]})";
  EXPECT_EQ(list_scene_asset_references(scene, std::filesystem::path("ui/main.json"), std::nullopt),
            (AssetReferenceList{"/project/ui/img/logo.png"}));
  // Without a scene path the base is the current directory.
  EXPECT_EQ(list_scene_asset_references(R"({"objects":[{"type":"image","image":"a.png"}]})", std::nullopt,
                                        std::nullopt),
            (AssetReferenceList{"./a.png"}));
}

TEST_F(AssetScan, AVideoAddsTheToolsOnce) {
  // Fakes keep the test independent of installed tools. The tools follow both videos and appear
  // once; a bare "s.json" has no directory part, so the names get no "./" prefix.
  install_asset_scan_services({
      .is_video_file = [](const std::filesystem::path& path) { return path.extension() == ".mp4"; },
      .find_ffmpeg_tools = [] { return std::vector<std::filesystem::path>{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"}; },
  });
  EXPECT_EQ(list_scene_asset_references(R"({"objects":[{"type":"video","image":"a.mp4"},
      {"type":"video","image":"b.mp4"}]})",
                                        std::filesystem::path("s.json"), std::nullopt),
            (AssetReferenceList{"a.mp4", "b.mp4", "/usr/bin/ffmpeg", "/usr/bin/ffprobe"}));
}

TEST_F(AssetScan, ComponentsComeFromTheComponentsDirectory) {
  // The file's stem, "logo", is the component name that "use" refers to. The scene itself is
  // passed as text, so "ui/main.json" needs no file and only supplies the base directory.
  add("/project/comps/logo.json", R"({"params":["pic"],"objects":[{"type":"image","image":"$pic"}]})");
  const std::string scene = R"({"objects":[{"use":"logo","pic":"img/logo.png"}]})";
  EXPECT_EQ(list_scene_asset_references(scene, std::filesystem::path("ui/main.json"),
                                        std::filesystem::path("comps")),
            (AssetReferenceList{"/project/ui/img/logo.png"}));
  // A directory that cannot be read merges nothing: the scene is scanned as written.
  EXPECT_TRUE(list_scene_asset_references(scene, std::filesystem::path("ui/main.json"),
                                          std::filesystem::path("other"))
                  .empty());
}

}  // namespace
}  // namespace kav
