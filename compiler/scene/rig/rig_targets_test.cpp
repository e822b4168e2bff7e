/*
 * Checks the three steps that prepare rig targets: giving positions a movable range, computing the
 * box that holds a turned picture, and rewriting image objects to use that box. Scenes are written
 * as JSON literals and the rewritten objects are compared with expected values. Planning gets its
 * picture sizes from a fake source that answers by file name, so the tests need no image files and
 * the expected numbers can be worked out by hand.
 */
#include "compiler/scene/rig/rig_targets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"

namespace kav {
namespace {

using testing::json_of;

// The label "arm" shows both limits on a 320 x 240 screen: its width 100 doubles to less than the
// screen, so x reaches 320 beyond it, while y falls back to the 256 floor. "head" is wide enough
// for its own size to win, with 2000 on either side.
TEST(ScanRigTargets, TargetsBecomeMovableBeyondTheScreen) {
  nlohmann::json objects = json_of(R"([
      {"type":"label","name":"arm","w":100,"h":60,"x":10,"y":20},
      {"type":"image","name":"hand","x":{"default":1,"min":0,"max":9}},
      {"type":"image","name":"head","rotation":15,"w":1000},
      {"type":"label","name":"idle","x":5},
      {"type":"label","x":7}])");
  // The numeric target, the bare string among the joints and the two malformed rigs must be passed
  // over without losing the three valid targets.
  const nlohmann::json rigs = json_of(R"({"body":{"joints":[{"name":"j1","target":"arm"},
      {"name":"j2","target":"hand"},{"name":"j3","target":"head"},{"name":"j4","target":7},"skip"]},
      "broken":{"joints":"x"},"other":5})");
  scan_rig_targets(objects, &rigs, 320, 240);
  // "hand" keeps its authored x range and gains a y range around 0 and a rotation, "head" keeps
  // its rotation of 15, and the label "arm" gets none. The last two objects are no targets and
  // stay as written.
  EXPECT_EQ(write_json(objects, JsonStyle::Compact),
            write_json(json_of(R"([
      {"type":"label","name":"arm","w":100,"h":60,"x":{"default":10,"min":-320,"max":640},
       "y":{"default":20,"min":-256,"max":496}},
      {"type":"image","name":"hand","x":{"default":1,"min":0,"max":9},
       "y":{"default":0,"min":-256,"max":496},"rotation":0},
      {"type":"image","name":"head","rotation":15,"w":1000,"x":{"default":0,"min":-2000,"max":2320},
       "y":{"default":0,"min":-256,"max":496}},
      {"type":"label","name":"idle","x":5},
      {"type":"label","x":7}])"),
                       JsonStyle::Compact));
}

// Covers the early returns: rigs of the wrong kind, a rig whose joint has no target, and a null
// pointer, which is a separate case from a JSON null.
TEST(ScanRigTargets, NothingWithoutRigObjectsOrTargets) {
  const nlohmann::json before = json_of(R"([{"type":"label","name":"arm","x":1}])");
  for (std::string_view rigs : {"null", "[]", R"({"r":{"joints":[{"name":"j"}]}})"}) {
    SCOPED_TRACE(rigs);
    nlohmann::json objects = before;
    const nlohmann::json value = json_of(rigs);
    scan_rig_targets(objects, &value, 320, 240);
    EXPECT_EQ(objects, before);
  }
  nlohmann::json objects = before;
  scan_rig_targets(objects, nullptr, 320, 240);
  EXPECT_EQ(objects, before);
}

// The 64 x 64 case at scale 2 works on sides of 128: 30 degrees gives 174.9, rounded up to 175,
// evened to 176 against the original 64, and 180 with the margin.
TEST(RotatedExtent, HoldsTheTurnedBox) {
  struct Case {
    std::int64_t a, b;
    double c, d, s;
    std::int64_t w, h;
  };
  const std::vector<Case> cases{
      {100, 50, -10, 10, 1, 112, 72},   // the turn never reaches the diagonal
      {100, 50, -180, 180, 1, 116, 116},
      {100, 50, 0, 90, 1, 116, 116},    // the diagonal direction lies in the range
      {64, 64, -30, 30, 2, 180, 180},
      {100, 50, 0, 0, 1, 104, 54},      // no turn still gets the margin
      {100, 50, 10, -10, 1, 112, 72},   // bounds in either order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "x" + std::to_string(c.b) + " " + std::to_string(c.c) + ".." + std::to_string(c.d));
    EXPECT_EQ(rotated_extent(c.a, c.b, c.c, c.d, c.s), (std::pair<std::int64_t, std::int64_t>{c.w, c.h}));
  }
}

/// Pictures by file name; "*.svg" and "*.mp4" are vector and video sources.
class FakeTargetImages final : public RigTargetImages {
 public:
  // The checks look at the path alone, so the files need not exist.
  bool is_svg(const std::filesystem::path& path) const override { return path.extension() == ".svg"; }
  bool is_video(const FileReads&, const std::filesystem::path& path) const override {
    return path.extension() == ".mp4";
  }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> decoded_size(
      const FileReads&, const std::filesystem::path& path) const override {
    // Stands for a picture that cannot be decoded; both probes refuse it, as the interface asks.
    if (path.filename() == "broken.png") return std::nullopt;
    return std::pair<std::uint32_t, std::uint32_t>{100, 50};
  }
  std::optional<Probe> opaque_bounds(const FileReads&, const std::filesystem::path& path) const override {
    if (path.filename() == "broken.png") return std::nullopt;
    // Equal sides put the corner direction at 45 degrees, outside the 30 degree turn that t4
    // makes.
    if (path.filename() == "square.png") return Probe{64, 64, 0, 0, 64, 64};
    return Probe{100, 50, 0, 0, 100, 50};
  }
  // The made-up key "fine" selects tenths; no object in these tests has it, so planning rounds
  // their bounds to whole degrees.
  bool rotation_uses_deci_degrees(const nlohmann::json& object) const override { return object.contains("fine"); }
};

// Objects t1 to t6 are joint targets, each with a different reason for its size; the rest have no
// name and so count as free-standing. No object is called t7, so the joint "bad" only has to leave
// the others undisturbed.
TEST(PlanRigTargetImages, GrowsTurningTargetsAndTrimmedImages) {
  nlohmann::json document = json_of(R"({"rigs": {
      "r": {"joints": [{"name": "arm", "rotation": {"min": -30, "max": 30}},
                       {"name": "hand", "parent": "arm", "target": "t1", "rotation": {"min": -45, "max": 45}},
                       {"name": "j2", "target": "t2", "rotation": {"min": -10, "max": 10}},
                       {"name": "j3", "target": "t3"},
                       {"name": "j4", "target": "t4", "rotation": {"min": -30, "max": 30}},
                       {"name": "j5", "target": "t5", "rotation": {"min": 0, "max": 0}},
                       {"name": "j6", "target": "t6", "rotation": {"min": -10, "max": 10}},
                       {"name": "bad", "target": "t7", "rotation": {"min": "a"}}]},
      "skip": 5},
    "objects": [
      {"type": "image", "name": "t1", "image": "a.png", "trim_transparent": true, "x": 5},
      {"type": "image", "name": "t2", "image": "a.png", "fit": "native", "x": 5},
      {"type": "image", "name": "t3", "image": "a.png"},
      {"type": "image", "name": "t4", "image": "square.png", "trim_transparent": true, "scalable": true, "max_scale": 2},
      {"type": "image", "name": "t5", "image": "a.png", "trim_transparent": true},
      {"type": "image", "name": "t6", "image": "a.png", "trim_transparent": true, "warp_grid": {}},
      {"type": "image", "image": "a.png", "fit": "native", "trim_transparent": true, "x": 10, "y": 0, "w": 100, "h": 50},
      {"type": "image", "image": "a.png", "fit": "native", "trim_transparent": true, "dynamic_image": true},
      {"type": "image", "image": "a.png", "fit": "native", "trim_transparent": true, "canvas": {}},
      {"type": "image", "image": "v.svg", "fit": "native", "trim_transparent": true},
      {"type": "image", "image": "v.mp4", "fit": "native", "trim_transparent": true},
      {"type": "image", "image": "broken.png", "fit": "native", "trim_transparent": true},
      {"type": "image", "image": "a.png", "trim_transparent": true}]})");
  // The copy is needed because planning rewrites the document in place.
  const nlohmann::json before = document;
  plan_rig_target_images(document, std::filesystem::path("/scenes/main.json"), FileReads(), FakeTargetImages{});
  const nlohmann::json& objects = document["objects"];
  // t1 turns -75..75 along its chain; targets keep their position.
  EXPECT_EQ(objects[0], json_of(R"({"type": "image", "name": "t1", "image": "a.png", "trim_transparent": true, "x": 5,
      "fit": "native", "w": 116, "h": 116, "__kav_trim": [0, 0, 100, 50], "__kav_trim_src": [100, 50]})"));
  // Native fit alone is enough for a target. Its chain is one joint of -10 to 10 degrees, giving
  // the same 112 x 72 as the direct test of rotated_extent.
  EXPECT_EQ(objects[1]["w"], 112);
  EXPECT_EQ(objects[1]["h"], 72);
  EXPECT_EQ(objects[1]["x"], 5);
  EXPECT_EQ(objects[2], before["objects"][2]);  // neither trimmed nor native
  // max_scale 2 doubles the 64 pixel sides before the turn.
  EXPECT_EQ(objects[3]["w"], 180);
  EXPECT_EQ(objects[3]["h"], 180);
  // A joint fixed at 0 degrees still adds the margin of two pixels per side.
  EXPECT_EQ(objects[4]["w"], 104);
  EXPECT_EQ(objects[4]["h"], 54);
  // The warp grid keeps the whole picture, so only the source size is recorded.
  EXPECT_FALSE(objects[5].contains("__kav_trim"));
  EXPECT_EQ(objects[5]["__kav_trim_src"], json_of("[100, 50]"));
  // Not a target: the full turn, and the picture stays centred where it was.
  EXPECT_EQ(objects[6]["w"], 116);
  // The old centre is 10 + 50 = 60 across and 25 down; taking off half of 116 leaves 2 and -33.
  EXPECT_EQ(objects[6]["x"], 2);
  EXPECT_EQ(objects[6]["y"], -33);
  // Each of these is skipped for its own reason: a dynamic image, a canvas, an SVG, a video, a
  // picture that fails to decode, and trimming without native fit.
  for (std::size_t i = 7; i < 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objects[i], before["objects"][i]);
  }
}

// The two joints name each other as parent, so the walk ends only at the chain cap. Summing 65
// joints of one degree would give 65 degrees either way; the cap replaces that with the full turn.
// The 116 x 116 box is the diagonal of 100 x 50, 111.8, rounded up to 112 plus the margin.
TEST(PlanRigTargetImages, CyclicChainsTakeAFullTurn) {
  nlohmann::json document = json_of(R"({"rigs": {"r": {"joints": [
      {"name": "a", "parent": "b", "target": "t", "rotation": {"min": -1, "max": 1}},
      {"name": "b", "parent": "a", "rotation": {"min": -1, "max": 1}}]}},
    "objects": [{"type": "image", "name": "t", "image": "a.png", "trim_transparent": true}]})");
  plan_rig_target_images(document, std::filesystem::path("/scenes/main.json"), FileReads(), FakeTargetImages{});
  EXPECT_EQ(document["objects"][0]["w"], 116);
  EXPECT_EQ(document["objects"][0]["h"], 116);
}

}  // namespace
}  // namespace kav
