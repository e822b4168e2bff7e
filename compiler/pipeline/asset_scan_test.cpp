/*
 * Checks which files a scene is reported to depend on, from the bare object walk and key walk up
 * to whole scenes with components expanded and video tools added. The fixture keeps an in-memory
 * workspace holding one logo, and the expected strings show its effect: a reference that exists
 * there comes back as an absolute /project path, while one that doesn't is just joined to the
 * scene's directory. The on-disk test uses a real temporary directory, because an in-memory
 * workspace lists no tools.
 */
#include "compiler/pipeline/asset_scan.h"

#include <cstdlib>
#include <fstream>
#include <memory>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/workspace.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Dereferences the parse result without a check, so the text has to be valid JSON.
nlohmann::json json_of(std::string_view text) { return *parse_json(text); }

const RigTargetScan& services() { return production_rig_target_scan(); }

class AssetScan : public ::testing::Test {
 protected:
  // Scenes placed in ui/ reach this entry with the reference img/logo.png.
  void SetUp() override { workspace_->inputs["/project/ui/img/logo.png"] = bytes("png"); }
  void add(std::string_view path, std::string_view text) { workspace_->inputs[std::string(path)] = bytes(text); }

  std::shared_ptr<VirtualWorkspace> workspace_ = std::make_shared<VirtualWorkspace>();
  // Has to be declared after workspace_, since members initialise in declaration order and this
  // one takes the pointer. Files put in later by SetUp() and add() are still seen, because both
  // sides share one workspace.
  FileReads reads_{workspace_};
};

TEST_F(AssetScan, ReferencesResolveAgainstTheScenesDirectory) {
  add("/project/ui/main.json", R"({"objects":[{"type":"image","image":"img/logo.png"},
      {"type":"image","image":"img/missing.png"}]})");
  EXPECT_EQ(scene_file_asset_references(reads_, "ui/main.json", nullptr, services()),
            (AssetReferenceList{"/project/ui/img/logo.png", "ui/img/missing.png"}));
  // A scene file that can't be read, like text that isn't JSON, gives an empty list and not an
  // error.
  EXPECT_TRUE(scene_file_asset_references(reads_, "ui/nothing.json", nullptr, services()).empty());
  EXPECT_TRUE(list_scene_asset_references(reads_, "{not json", std::nullopt, nullptr, services()).empty());
}

TEST_F(AssetScan, ObjectWalkOrderAndTypeConditions) {
  // The first object mixes in values of the wrong kind: the "x" among the sets and the 3 among the
  // icons are skipped without stopping the walk. The second is a plain image, so its image_sets
  // and front are ignored, and its morph_to is a number and names nothing.
  const nlohmann::json value = json_of(R"([{"type":"flip_card","image_sets":[["s1","s2"],"x",["s3"]],
      "icons":["i1",3,"i2"],"front":"f","back":"b","font":"font.ttf","image":"im",
      "nested":{"type":"image","image":"deep"}},
      {"type":"image","image_sets":[["no"]],"front":"no","morph_to":5}])");
  AssetReferenceList references;
  scene_object_asset_references(reads_, value, std::filesystem::path("d/s.json"), references);
  // The order is fixed by the walk, not by the JSON: icons, sets, front, back, image, font, and
  // nested objects last.
  EXPECT_EQ(references, (AssetReferenceList{"d/i1", "d/i2", "d/s1", "d/s2", "d/s3", "d/f", "d/b", "d/im",
                                            "d/font.ttf", "d/deep"}));
}

TEST_F(AssetScan, KeyWalkSkipsParameterPlaceholdersAndMergesUncanonicalised) {
  const nlohmann::json value = json_of(R"({"objects":[{"type":"button","pressed_image":"img/logo.png",
      "ok_icon":"$icon"}],"components":{"k":{"objects":[{"type":"image","image":"$pic"}]}}})");
  AssetReferenceSet set;
  scene_asset_references(reads_, value, std::filesystem::path("ui/main.json"), set);
  // One reference to an existing file leaves two entries, the resolved path and the path as
  // joined. The values starting with $ leave none.
  EXPECT_EQ(set, (AssetReferenceSet{"/project/ui/img/logo.png", "ui/img/logo.png"}));
}

TEST_F(AssetScan, ComponentUsesAreExpandedAndDefinitionsNotWalked) {
  // The only image key sits in the definition and holds a parameter, so the path can be found only
  // by expanding the use with its own pic.
  const std::string scene = R"({"components":{"logo":{"params":["pic"],"objects":[{"type":"image","image":"$pic"}]}},
      "objects":[{"use":"logo","pic":"img/logo.png"}]})";
  EXPECT_EQ(list_scene_asset_references(reads_, scene, std::filesystem::path("ui/main.json"), nullptr, services()),
            (AssetReferenceList{"/project/ui/img/logo.png"}));
  // Without a scene path the base is the current directory.
  EXPECT_EQ(list_scene_asset_references(reads_, R"({"objects":[{"type":"image","image":"a.png"}]})", std::nullopt,
                                        nullptr, services()),
            (AssetReferenceList{"./a.png"}));
}

TEST_F(AssetScan, AVideoInsideAWorkspaceAddsNoTools) {
  // Video import needs the real system, so an in-memory project lists no tools.
  EXPECT_EQ(list_scene_asset_references(reads_, R"({"objects":[{"type":"image","image":"a.mp4"}]})",
                                        std::filesystem::path("s.json"), nullptr, services()),
            (AssetReferenceList{"./a.mp4"}));
}

TEST_F(AssetScan, ComponentsComeFromTheComponentsDirectory) {
  add("/project/comps/logo.json", R"({"params":["pic"],"objects":[{"type":"image","image":"$pic"}]})");
  const std::string scene = R"({"objects":[{"use":"logo","pic":"img/logo.png"}]})";
  // The file holds just params and objects, so the component's name, logo, comes from the file
  // name.
  const ComponentFolder comps = load_component_folder(reads_, "comps");
  EXPECT_EQ(list_scene_asset_references(reads_, scene, std::filesystem::path("ui/main.json"), &comps, services()),
            (AssetReferenceList{"/project/ui/img/logo.png"}));
  // A directory that cannot be read merges nothing: the scene is scanned as written.
  const ComponentFolder other = load_component_folder(reads_, "other");
  EXPECT_TRUE(list_scene_asset_references(reads_, scene, std::filesystem::path("ui/main.json"), &other, services())
                  .empty());
}

TEST(AssetScanOnDisk, AVideoAddsTheToolsOnceAfterTheReferences) {
  const testing::TempDir scratch;
  const std::filesystem::path& dir = scratch.root();
  scratch.write("ffmpeg", "#!/bin/sh\n");
  scratch.write("ffprobe", "#!/bin/sh\n");
  // The literal is split because \x18 followed directly by the f of ftyp would be read as one
  // longer hex escape. The length 12 is given because the text starts with NUL bytes, which would
  // otherwise end it at once.
  scratch.write("b.bin", std::string("\0\0\0\x18" "ftypisom", 12));  // a video by its bytes
  testing::EnvironmentScope env;
  env.set("KAVC_FFMPEG", dir / "ffmpeg").set("KAVC_FFPROBE", dir / "ffprobe");

  const std::string scene = R"({"objects":[{"type":"image","image":"a.png"},{"type":"image","image":"b.bin"},
      {"type":"image","image":"c.mp4"}]})";
  // Files that exist are reported by canonical path, which differs from dir when the temporary
  // directory is reached through a symlink. Here a.png and c.mp4 were never written, so they keep
  // dir as their prefix.
  const std::filesystem::path base = std::filesystem::canonical(dir);
  EXPECT_EQ(list_scene_asset_references(FileReads(), scene, dir / "s.json", nullptr, services()),
            (AssetReferenceList{(dir / "a.png").string(), (base / "b.bin").string(), (dir / "c.mp4").string(),
                                (base / "ffmpeg").string(), (base / "ffprobe").string()}));
  // Without a video the tools are not dependencies.
  EXPECT_EQ(list_scene_asset_references(FileReads(), R"({"objects":[{"type":"image","image":"a.png"}]})",
                                        dir / "s.json", nullptr, services()),
            (AssetReferenceList{(dir / "a.png").string()}));
}

}  // namespace
}  // namespace kav
