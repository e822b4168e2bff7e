/*
 * Feeds small hand-written scenes to check_scene_layout and compares the codes, paths, severities
 * and full message texts of what comes back. A test builds a scene with scene(), which advice_on()
 * parses and passes on with the image records and switches, so no scene file has to be on disk.
 * Many scenes mix objects that must be reported with near misses that must stay silent, and so the
 * exact count of findings matters as much as their wording. The tests share no mutable state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "compiler/filesystem/filesystem.h"
#include "compiler/tools/tools.h"

namespace kav {
namespace {

/// The pictures a compile stored, as the check is handed them.
struct CompiledPictures {
  // Empty in all tests but the image one. advice_on() takes it as a span, which borrows the
  // elements, so the vector must outlive the call.
  std::vector<LayoutImageRecord> images;
};

/// The code and path of each finding, as "CODE $.objects[i]".
std::vector<std::string> codes_and_paths(const std::vector<Diagnostic>& found) {
  std::vector<std::string> out;
  // A finding without a path shows as "-", so a missing path appears as a plain mismatch in the
  // compared list instead of reading an empty optional.
  for (const Diagnostic& d : found) out.push_back(d.code + " " + d.path.value_or("-"));
  return out;
}

// Pastes `objects` unchanged between the brackets, so the caller writes the commas between objects
// and none after the last. The default 240x240 screen gives an inscribed circle of radius 120.
std::string scene(std::string_view objects, int w = 240, int h = 240) {
  return R"({"screen":"s","w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h) + R"(,"objects":[)" +
         std::string(objects) + "]}";
}

/// The advice on the scene written as `text`, judged as its load parses it.
std::vector<Diagnostic> advice_on(std::string_view text, const std::optional<std::filesystem::path>& path,
                                  std::span<const LayoutImageRecord> images, LayoutSwitches switches) {
  // parse() throws on malformed JSON, so a typing mistake in a test scene fails that test instead
  // of looking like a scene without findings.
  return check_scene_layout(FileReads(), nlohmann::json::parse(text), path, images, switches);
}

// The first switch brings the bounds, overlap and skipped-object findings, the second the
// inscribed-circle ones. Setting one at a time keeps the expected counts exact: a box at (0,0)
// lies inside the screen but outside the circle.
constexpr LayoutSwitches kLayout{true, false};
constexpr LayoutSwitches kRound{false, true};

// The label covers x from -10 to -10 + 50 = 40 and the button x from 30 to 50. One scene thus
// gives both a bounds finding and an overlap, the bounds finding first.
TEST(LayoutCheck, ReportsABoxOutsideTheScreenAndClipsItForTheReview) {
  const CompiledPictures compiler;
  const auto found = advice_on(scene(R"({"type":"label","x":-10,"y":0,"w":50,"h":20},)"
                                              R"({"type":"button","x":30,"y":0,"w":20,"h":20})"),
                                        std::filesystem::path("ui/s.json"), compiler.images, kLayout);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].code, "KAVC-LAYOUT-BOUNDS");
  EXPECT_EQ(found[0].severity, Severity::Warning);
  EXPECT_EQ(found[0].message,
            "Authored box (-10,0,50,20) extends beyond the 240x240 screen; verify whether clipping is intentional.");
  EXPECT_EQ(found[0].file, "ui/s.json");
  EXPECT_EQ(found[0].path, "$.objects[0]");
  EXPECT_TRUE(found[0].suggestions.empty());
  // Clipped to x0 = 0, the label reaches x = 40 and so meets the button at 30.
  EXPECT_EQ(found[1].code, "KAVC-LAYOUT-OVERLAP");
  // The two messages write boxes differently: the bounds text gives x, y, width and height, while
  // this one gives the left, top, right and bottom edges. The probe point is the middle of the
  // intersection: (30 + 40) / 2 = 35 and (0 + 20) / 2 = 10.
  EXPECT_EQ(found[1].message,
            "Static foreground boxes $.objects[0] and $.objects[1] intersect at [30,0,40,20] (10x20 px). Review the "
            "intended layering and probe (35,10) through real input.");
}

// The full-screen rect has corners about 170 from the centre, beyond the radius of 120. The inner
// rect runs from 40 to 200, so its corners are 80 off on both axes, about 113 away, and pass. The
// 10x10 case has corner offsets of 3 and 4, hence a distance of exactly 5.
TEST(LayoutCheck, TestsCornersAgainstTheInscribedCircle) {
  const CompiledPictures compiler;
  const auto found = advice_on(
      scene(R"({"type":"rect","x":0,"y":0,"w":240,"h":240},{"type":"rect","x":40,"y":40,"w":160,"h":160})"),
      std::nullopt, compiler.images, kRound);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code, "KAVC-LAYOUT-ROUND-SAFE");
  EXPECT_EQ(found[0].message,
            "Authored box (0,0,240,240) corners extend outside the screen's inscribed circle (radius 120).");
  EXPECT_EQ(found[0].file, std::nullopt);
  // Every corner exactly on the circle of radius 5 stays inside.
  EXPECT_TRUE(advice_on(scene(R"({"type":"rect","x":2,"y":1,"w":6,"h":8})", 10, 10), std::nullopt,
                                 compiler.images, kRound)
                  .empty());
  // Numbers are written in their shortest form.
  const auto half = advice_on(scene(R"({"type":"rect","x":0,"y":0,"w":9,"h":9})", 9, 9),
                                       std::nullopt, compiler.images, kRound);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].message,
            "Authored box (0,0,9,9) corners extend outside the screen's inscribed circle (radius 4.5).");
}

// Each object varies one property. Objects 3, 4 and 11 must yield nothing: a parent of -1 counts
// as root, dynamic_text false counts as static, and a zero width is dropped without a note. Object
// 4 stands at x = 20 to stay clear of the label at index 3, since two overlapping labels would add
// a finding.
TEST(LayoutCheck, NotesObjectsItCannotJudgeStatically) {
  const CompiledPictures compiler;
  const auto found = advice_on(scene(R"({"type":"rect","name":"root","x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"label","parent":0,"x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"container","x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"label","parent":-1,"x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"label","dynamic_text":false,"x":20,"y":0,"w":10,"h":10},)"
            R"({"type":"label","dynamic_text":true,"x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"label","dynamic_text":"yes","x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"image","image":"a.png","rotation":10,"x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"rect","bg_color":{"theme":"accent"},"x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"rect","parent_name":"root","x":0,"y":0,"w":10,"h":10},)"
            R"({"type":"rect","x":0,"y":0,"h":10},)"
            R"({"type":"rect","x":0,"y":0,"w":0,"h":10})"),
      std::nullopt, compiler.images, kLayout);
  // The whole list is compared, so an extra finding fails the test too. Object 10 has no "w" and
  // is noted as skipped, unlike object 11, whose width is present but zero.
  EXPECT_EQ(codes_and_paths(found),
            (std::vector<std::string>{"KAVC-LAYOUT-SKIPPED $.objects[1]", "KAVC-LAYOUT-SKIPPED $.objects[2]",
                                      "KAVC-LAYOUT-SKIPPED $.objects[5]", "KAVC-LAYOUT-SKIPPED $.objects[6]",
                                      "KAVC-LAYOUT-SKIPPED $.objects[7]", "KAVC-LAYOUT-SKIPPED $.objects[8]",
                                      "KAVC-LAYOUT-SKIPPED $.objects[9]", "KAVC-LAYOUT-SKIPPED $.objects[10]"}));
  EXPECT_EQ(found[0].severity, Severity::Information);
  EXPECT_EQ(found[0].message,
            "Layout advice skipped: only explicit static root x/y/w/h boxes are supported; dynamic geometry, parent "
            "transforms, component viewports and visibility require runtime inspection.");
}

// The first button covers x 10 to 60 and y 10 to 40, the second x 40 to 90 and y 20 to 50, which
// leaves 40 to 60 by 20 to 40. The toggle starts at x = 90, where the second button ends, and
// sharing an edge is no overlap.
TEST(LayoutCheck, LabelsOverlapsWithNamesAndCallbacksAndIgnoresTouchingBoxes) {
  const CompiledPictures compiler;
  const auto found = advice_on(scene(R"({"type":"rect","x":0,"y":0,"w":240,"h":240},)"
            R"({"type":"button","name":"ok","callback":"on_ok","x":10,"y":10,"w":50,"h":30},)"
            R"({"type":"button","name":"cancel","callback":"on_cancel","x":40,"y":20,"w":50,"h":30},)"
            R"({"type":"toggle","x":90,"y":20,"w":20,"h":20},)"
            R"({"type":"label","hidden":true,"x":40,"y":20,"w":50,"h":30})"),
      std::nullopt, compiler.images, kLayout);
  // One finding also shows that the full-screen rect is not treated as foreground, and that the
  // hidden label produces neither an overlap nor a skipped note.
  ASSERT_EQ(found.size(), 1u);
  // An overlap is filed under the later object of the pair; the message names both.
  EXPECT_EQ(found[0].path, "$.objects[2]");
  EXPECT_EQ(found[0].severity, Severity::Information);
  EXPECT_EQ(found[0].message,
            "Static foreground boxes $.objects[1] (name=ok, callback=on_ok) and $.objects[2] (name=cancel, "
            "callback=on_cancel) intersect at [40,20,60,40] (20x20 px). Review the intended layering and probe "
            "(50,30) through real input.");
  ASSERT_EQ(found[0].suggestions.size(), 1u);
  // The suggestion is advice in words only and carries no replacement text to apply.
  EXPECT_EQ(found[0].suggestions[0].replacement, std::nullopt);
}

// Forty identical buttons make 780 overlapping pairs, far more than the budget of 32. The first
// object is paired with 1, 2, 3 and so on, so the 32nd overlap is (0, 32) and the next pair yields
// the limit notice instead.
TEST(LayoutCheck, StopsTheOverlapReviewAtItsBudget) {
  const CompiledPictures compiler;
  std::string objects;
  for (int i = 0; i < 40; ++i) objects += std::string(i ? "," : "") + R"({"type":"button","x":0,"y":0,"w":50,"h":50})";
  const auto found = advice_on(scene(objects), std::nullopt, compiler.images, kLayout);
  ASSERT_EQ(found.size(), 33u);
  EXPECT_EQ(found[31].code, "KAVC-LAYOUT-OVERLAP");
  EXPECT_EQ(found[32].code, "KAVC-LAYOUT-OVERLAP-LIMIT");
  EXPECT_EQ(found[32].path, "$.objects[33]");  // the 33rd pair is (0, 33)
  EXPECT_EQ(found[32].message,
            "Overlap review reached its diagnostic budget; remaining boxes require inspection and runtime probes.");
}

// Object 4 hangs under the page at index 0, which precedes the drawer at index 2, yet it sits
// between the drawer's children at 3 and 5. This finding appears with the layout switch off.
TEST(LayoutCheck, FindsBranchesInterleavedWithADrawer) {
  const CompiledPictures compiler;
  const std::string interleaved = scene(
      R"({"type":"container","name":"page","x":0,"y":0,"w":10,"h":10},{"type":"rect","x":0,"y":0,"w":10,"h":10},)"
      R"({"type":"drawer","name":"menu","x":0,"y":0,"w":10,"h":10},{"type":"rect","parent":2,"x":0,"y":0,"w":5,"h":5},)"
      R"({"type":"rect","parent":0,"x":0,"y":0,"w":5,"h":5},{"type":"rect","parent":2,"x":0,"y":0,"w":5,"h":5})");
  const auto found = advice_on(interleaved, std::nullopt, compiler.images, kRound);
  // Only the first finding is examined, because boxes at the screen's corner may bring circle
  // findings after it.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].code, "KAVC-LAYOUT-DRAWER-ORDER");
  EXPECT_EQ(found[0].path, "$.objects[4]");
  EXPECT_EQ(found[0].message,
            "A branch under an earlier object is interleaved with drawer menu and its children. Paint order follows "
            "objects[], so this branch may cover the drawer background while later drawer controls remain above it.");
  ASSERT_EQ(found[0].suggestions.size(), 1u);

  std::string root_only = interleaved;
  // The 11 characters are exactly the text of the parent entry, which makes object 4 a root
  // object. If the scene text changed so that find() missed it, replace() would throw instead of
  // leaving the scene unaltered.
  root_only.replace(root_only.find(R"("parent":0,)"), 11, "");
  for (const Diagnostic& d : advice_on(root_only, std::nullopt, compiler.images, kRound))
    EXPECT_NE(d.code, "KAVC-LAYOUT-DRAWER-ORDER");
}

TEST(LayoutCheck, SuggestsAStorageScaleForOversizedRuntimeFitImages) {
  CompiledPictures compiler;
  // The record's path is the scene's folder joined with the image name: "ui" and "img/big.png".
  // The raw size is 400 * 400 * 2 = 320000 bytes.
  compiler.images = {LayoutImageRecord{"ui/img/big.png", "qoi", 400, 400, 90000, 320000, false, 0}};
  // Captures by reference and makes a new span on each call, so later edits to the records are
  // seen, even after push_back has moved them.
  const auto run = [&](std::string_view extra) {
    return advice_on(scene(R"({"type":"image","image":"img/big.png","x":0,"y":0,"w":100,"h":80)" +
                                    std::string(extra) + "}"),
                              std::filesystem::path("ui/s.json"), compiler.images, LayoutSwitches{});
  };
  const auto found = run(R"(,"fit":"contain")");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].code, "KAVC-IMAGE-STORAGE-SCALE");
  EXPECT_EQ(found[0].severity, Severity::Warning);
  // The scale is the larger of the two ratios, 100/400 = 0.250 and 80/400 = 0.200, so the reduced
  // picture still covers the box in both directions.
  EXPECT_EQ(found[0].message,
            "Runtime-fit image retains 400x400 pixels for a 100x80 display box (90000 encoded bytes, 320000 raw pixel "
            "bytes). Consider store_scale around 0.250 with a compatible qoi/jpeg codec after checking zoom and visual "
            "quality.");
  EXPECT_TRUE(run("").empty());                                      // stretch by default
  EXPECT_TRUE(run(R"(,"fit":"contain","store_scale":0.5)").empty());  // already reduced
  compiler.images[0].stored_width = compiler.images[0].stored_height = 150;
  EXPECT_TRUE(run(R"(,"fit":"contain")").empty());  // less than twice the box
  // Restores the size that triggered the advice, so the silence below can only come from the
  // second record with the same path.
  compiler.images[0].stored_width = compiler.images[0].stored_height = 400;
  compiler.images.push_back({"ui/img/big.png", "png", 400, 400, 70000, 320000, false, 0});
  EXPECT_TRUE(run(R"(,"fit":"contain")").empty());  // the file stored two ways
}

// The box starts one pixel left of the screen, which is enough for a bounds finding. It is the
// only entry expected in the returned list.
TEST(LayoutCheck, GivesTheAdviceAloneForTheBuildToAddToTheCompilesFindings) {
  const CompiledPictures compiler;
  const std::string text = scene(R"({"type":"rect","x":-1,"y":0,"w":10,"h":10})");
  EXPECT_EQ(codes_and_paths(advice_on(text, std::nullopt, compiler.images, kLayout)),
            (std::vector<std::string>{"KAVC-LAYOUT-BOUNDS $.objects[0]"}));
  // A scene without its size gets no advice.
  EXPECT_TRUE(advice_on(R"({"screen":"s","objects":[]})", std::nullopt, compiler.images, kLayout)
                  .empty());
}

}  // namespace
}  // namespace kav
