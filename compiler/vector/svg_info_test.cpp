/*
 * Checks the svg-info report as a whole and the element rows it carries. The report tests place
 * SVG text in an SvgProject, pass its reads to svg_info_report and compare the JSON or the error
 * text that comes back. The row test skips the file step and hands a parsed tree straight to
 * svg_element_row. Together they show the split between failures that end the report and
 * unsupported drawings, which still produce a row with a reason.
 */
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "compiler/filesystem/filesystem.h"
#include "compiler/support/json.h"
#include "compiler/vector/vector.h"
#include "compiler/vector/vector_test_support.h"

namespace kav {
namespace {

using kav::testing::SvgProject;
using kav::testing::tree_of;
using nlohmann::json;

// The unnamed path is missing from the id list but still counts towards paths. Each path has three
// points, since Z adds none, which gives 3 * 3 = 9. The cache sizes are 24 * 24 = 576 bytes at one
// byte a pixel and 576 * 4 = 2304 at four.
TEST(SvgInfoReport, ThreePathIcon) {
  SvgProject project({{"icon.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'>"
                                   "<path id='a' d='M1 1H5V5Z'/><path d='M6 6H9V9Z'/><g id='g'><path d='M10 10H20V20Z'/></g>"
                                   "</svg>"}});
  auto report = svg_info_report(project.reads(), "icon.svg", std::nullopt);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  const json want = json::parse(R"({
    "cache_estimate_note": "intrinsic size only; actual cache size depends on target dimensions",
    "canvas_px": [24.0, 24.0],
    "elements": ["a", "g"],
    "elements_truncated": false,
    "image": {"bounds_px": [0.0, 0.0, 24.0, 24.0], "encoded_bytes": 158, "id": null,
              "intrinsic_cache_bytes": {"a8": 576, "argb8888": 2304}, "paths": 3, "points": 9, "supported": true},
    "schema_version": 1,
    "source": "icon.svg"})");
  // Both sides go through the same writer, so a mismatch prints as readable text.
  EXPECT_EQ(write_json(*report, JsonStyle::Pretty), write_json(want, JsonStyle::Pretty));
}

TEST(SvgInfoReport, ListsAtMost256IdsInDocumentOrder) {
  std::string body;
  // Ids run from p0 to p299, so a list cut at 256 ends with p255. The 300 paths also pass the
  // limit of 128 painted paths, so one drawing covers both the cut list and the unsupported row.
  for (int i = 0; i < 300; ++i) body += "<path id='p" + std::to_string(i) + "' d='M0 0H1V1Z'/>";
  SvgProject project({{"many.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>" + body + "</svg>"}});
  auto report = svg_info_report(project.reads(), "many.svg", std::nullopt);
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ((*report)["elements"].size(), 256u);
  EXPECT_EQ((*report)["elements"][255], "p255");
  EXPECT_EQ((*report)["elements_truncated"], true);
  EXPECT_EQ((*report)["image"]["reason"], "vector image: SVG exceeds 128 painted paths");
  EXPECT_EQ((*report)["image"]["supported"], false);
  // Asking for an id replaces the list with that id alone, so nothing counts as truncated even
  // though the file has 300.
  auto named = svg_info_report(project.reads(), "many.svg", "nope");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ((*named)["elements"], json::array({"nope"}));
  EXPECT_EQ((*named)["elements_truncated"], false);
  // The row is the named element's, here one the drawing does not have.
  EXPECT_EQ((*named)["image"]["id"], "nope");
  EXPECT_EQ((*named)["image"]["supported"], false);
}

TEST(SvgInfoReport, ReadAndParseFailuresFailTheReport) {
  SvgProject project({{"text.svg", "<svg xmlns='http://www.w3.org/2000/svg'><text/></svg>"}});
  // The opening svg tag takes 40 characters, which puts the text element at column 41.
  EXPECT_EQ(svg_info_report(project.reads(), "text.svg", std::nullopt).error().message(),
            "vector image: text.svg:1:41 <text>: unsupported SVG element <text>; convert text to paths in the "
            "editor, or use a KAV Label");
}

TEST(SvgElementRows, SupportedUnsupportedAndMissing) {
  const SvgTree tree = tree_of(
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
      "<linearGradient id='g'><stop offset='0'/><stop offset='1' stop-color='red'/></linearGradient>"
      "<path id='box' d='M5 5H15V25H5Z'/><path id='shade' d='M20 20H30V30Z' fill='url(#g)'/></svg>");
  // Width is 15 - 5 = 10 and height 25 - 5 = 20, because bounds hold origin and size, not the far
  // corner. The cache sizes follow as 10 * 20 = 200 and 200 * 4 = 800.
  const json box = svg_element_row(FileReads(), "r.svg", tree, "box");
  EXPECT_EQ(box["supported"], true);
  EXPECT_EQ(box["bounds_px"], json::array({5.0, 5.0, 10.0, 20.0}));
  EXPECT_EQ(box["intrinsic_cache_bytes"], json::parse(R"({"a8": 200, "argb8888": 800})"));
  // The gradient fill makes this row unsupported. Its bounds are still reported, while the path
  // count is left out.
  const json shade = svg_element_row(FileReads(), "r.svg", tree, "shade");
  EXPECT_EQ(shade["supported"], false);
  EXPECT_TRUE(shade.contains("bounds_px"));
  EXPECT_FALSE(shade.contains("paths"));
  // An unknown id has no bounds either. Comparing the whole object proves that no further keys
  // appear.
  const json missing = svg_element_row(FileReads(), "r.svg", tree, "nope");
  EXPECT_EQ(missing, json::parse(R"({"id": "nope", "supported": false,
      "reason": "vector image: SVG element 'nope' was not found or has no visible geometry"})"));
}

}  // namespace
}  // namespace kav
