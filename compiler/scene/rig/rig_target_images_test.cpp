#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image_fixtures.h"
#include "compiler/scene/rig/rig_targets.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

/// An RGBA picture of `w` x `h` whose pixels inside (bx, by, bw, bh) are opaque red and the
/// rest fully transparent.
testing::Bytes boxed_picture(std::uint32_t w, std::uint32_t h, std::uint32_t bx, std::uint32_t by, std::uint32_t bw,
                             std::uint32_t bh) {
  testing::Bytes rgba(static_cast<std::size_t>(w) * h * 4, 0);
  for (std::uint32_t y = by; y < by + bh; ++y)
    for (std::uint32_t x = bx; x < bx + bw; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
      rgba[at] = 255;
      rgba[at + 3] = 255;
    }
  return testing::rgba_png(w, h, rgba);
}

void write_picture(const std::filesystem::path& path, const testing::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(FileRigTargetImages, ProbesPicturesOnDisk) {
  const testing::TempDir dir;
  write_picture(dir / "opaque.png", boxed_picture(100, 50, 0, 0, 100, 50));
  write_picture(dir / "border.png", boxed_picture(10, 8, 2, 1, 4, 3));
  testing::Bytes cut = boxed_picture(10, 8, 2, 1, 4, 3);
  cut.resize(cut.size() / 2);
  write_picture(dir / "cut.png", cut);
  const RigTargetImages& images = file_rig_target_images();

  const auto border = images.opaque_bounds(FileReads(), dir / "border.png");
  ASSERT_TRUE(border.has_value());
  EXPECT_EQ((std::vector<std::uint32_t>{border->width, border->height, border->x, border->y, border->w, border->h}),
            (std::vector<std::uint32_t>{10, 8, 2, 1, 4, 3}));
  EXPECT_EQ(images.decoded_size(FileReads(), dir / "border.png"), (std::pair<std::uint32_t, std::uint32_t>{10, 8}));
  // Damaged and missing files come back empty: preparation leaves their objects alone.
  for (const char* name : {"cut.png", "missing.png"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(images.opaque_bounds(FileReads(), dir / name).has_value());
    EXPECT_FALSE(images.decoded_size(FileReads(), dir / name).has_value());
  }
  EXPECT_TRUE(images.is_svg(dir / "arm.svg"));
  EXPECT_FALSE(images.is_svg(dir / "opaque.png"));
  EXPECT_TRUE(images.is_video(FileReads(), dir / "clip.mp4"));
  EXPECT_FALSE(images.is_video(FileReads(), dir / "opaque.png"));
}

TEST(FileRigTargetImages, RotationUnitFollowsTheObjectKeys) {
  struct Case {
    const char* object;
    bool deci;
  };
  const Case cases[] = {
      {R"({})", false},
      {R"({"smooth_rotation":true})", true},
      {R"({"smooth_rotation":false,"rotation_precision":"deci_deg"})", true},
      {R"({"smooth_rotation":"yes"})", false},
      {R"({"rotation_precision":"deg"})", false},
      {R"({"rotation_precision":"DECI_DEG"})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    const nlohmann::json object = testing::json_of(c.object);
    EXPECT_EQ(rotation_uses_deci_degrees(object), c.deci);
    EXPECT_EQ(file_rig_target_images().rotation_uses_deci_degrees(object), c.deci);
  }
}

TEST(FileRigTargetImages, PlanningReadsTheScenesPictures) {
  const testing::TempDir dir;
  write_picture(dir / "opaque.png", boxed_picture(100, 50, 0, 0, 100, 50));
  write_picture(dir / "border.png", boxed_picture(10, 8, 2, 1, 4, 3));
  testing::Bytes cut = boxed_picture(100, 50, 0, 0, 100, 50);
  cut.resize(cut.size() / 2);
  write_picture(dir / "cut.png", cut);
  nlohmann::json document = testing::json_of(R"({
      "objects":[
        {"type":"image","name":"arm","image":"opaque.png","w":100,"h":50,"x":3,"y":4,"trim_transparent":true},
        {"type":"image","name":"badge","image":"border.png","fit":"native","trim_transparent":true,"x":10,"y":10},
        {"type":"image","name":"broken","image":"cut.png","trim_transparent":true,"w":100,"h":50},
        {"type":"image","name":"gone","image":"nowhere.png","trim_transparent":true,"w":100,"h":50}],
      "rigs":{"body":{"joints":[{"name":"shoulder","target":"arm","rotation":{"min":-10,"max":10}},
                               {"name":"wrist","target":"broken"},{"name":"tip","target":"gone"}]}}})");
  plan_rig_target_images(document, dir.root() / "main.json", FileReads(), file_rig_target_images());
  // The arm turns through -10..10 degrees: 112 x 72, its opaque box the whole picture, and
  // (being a target) its position left to the rig.
  // The badge is no target, so it takes the full turn of its 4 x 3 opaque box (diagonal 5:
  // 10 x 9 with the margins) and is moved to keep that box's centre in place.
  // The damaged and the missing picture leave their objects as written.
  EXPECT_EQ(write_json(document["objects"], JsonStyle::Compact),
            write_json(testing::json_of(R"([
        {"type":"image","name":"arm","image":"opaque.png","w":112,"h":72,"x":3,"y":4,"trim_transparent":true,
         "fit":"native","__kav_trim":[0,0,100,50],"__kav_trim_src":[100,50]},
        {"type":"image","name":"badge","image":"border.png","fit":"native","trim_transparent":true,"x":9,"y":8,
         "w":10,"h":9,"__kav_trim":[2,1,4,3],"__kav_trim_src":[10,8]},
        {"type":"image","name":"broken","image":"cut.png","trim_transparent":true,"w":100,"h":50},
        {"type":"image","name":"gone","image":"nowhere.png","trim_transparent":true,"w":100,"h":50}])"),
                       JsonStyle::Compact));
}

}  // namespace
}  // namespace kav
