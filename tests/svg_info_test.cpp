// The svg-info command run end to end on the fixtures in fixtures/svg.
#include <gtest/gtest.h>

#include <string>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

// The report is compared as one whole string, so key order, two-space indents, one-decimal numbers
// and the final newline are all part of what is checked. The cache sizes follow from the canvas:
// 24 x 24 = 576 bytes at one byte per pixel for a8, and 576 x 4 = 2304 for argb8888.
TEST(SvgInfoCommand, ReportsAVectorIcon) {
  RunResult r = run_kavc({"svg-info", fixture_path("svg/icon.svg")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "{\n"
            "  \"cache_estimate_note\": \"intrinsic size only; actual cache size depends on target dimensions\",\n"
            "  \"canvas_px\": [\n    24.0,\n    24.0\n  ],\n"
            "  \"elements\": [\n    \"frame\",\n    \"needle\",\n    \"hub\"\n  ],\n"
            "  \"elements_truncated\": false,\n"
            "  \"image\": {\n"
            "    \"bounds_px\": [\n      0.0,\n      0.0,\n      24.0,\n      24.0\n    ],\n"
            "    \"encoded_bytes\": 328,\n"
            "    \"id\": null,\n"
            "    \"intrinsic_cache_bytes\": {\n      \"a8\": 576,\n      \"argb8888\": 2304\n    },\n"
            "    \"paths\": 3,\n"
            "    \"points\": 23,\n"
            "    \"supported\": true\n"
            "  },\n"
            "  \"schema_version\": 1,\n"
            "  \"source\": \"" + fixture_path("svg/icon.svg") + "\"\n"
            "}\n");
}

TEST(SvgInfoCommand, AnElementNameIsListedAloneWithoutLookup) {
  // The icon's own elements are frame, needle and hub. A name outside that list still gives status
  // 0 and replaces the list in the report.
  RunResult r = run_kavc({"svg-info", fixture_path("svg/icon.svg"), "--element", "nowhere"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"elements\": [\n    \"nowhere\"\n  ],\n  \"elements_truncated\": false"), std::string::npos)
      << r.out;
}

TEST(SvgInfoCommand, UnsupportedDrawingsAreReportedNotRefused) {
  // A drawing that cannot be compiled still gives status 0; the verdict is in the report's reason
  // and supported keys. The reason is matched up to its semicolon, leaving the advice after it
  // free to change.
  RunResult gradient = run_kavc({"svg-info", fixture_path("svg/gradient.svg")});
  EXPECT_EQ(gradient.status, 0) << gradient.err;
  EXPECT_NE(gradient.out.find("\"reason\": \"vector image: SVG path 'box': only solid SVG fills and strokes are "
                              "supported (linear gradient); "),
            std::string::npos)
      << gradient.out;
  EXPECT_NE(gradient.out.find("\"supported\": false"), std::string::npos);

  RunResult outside = run_kavc({"svg-info", fixture_path("svg/outside.svg")});
  EXPECT_EQ(outside.status, 0) << outside.err;
  // With paint outside the viewport the report leaves the bounds key out altogether.
  EXPECT_EQ(outside.out.find("bounds_px"), std::string::npos) << outside.out;
  EXPECT_NE(outside.out.find("paints outside its viewport; offending element big;"), std::string::npos)
      << outside.out;
  // The escapes stand for a backslash and a quote, because the suggestion's quotes are themselves
  // escaped inside a JSON string. The suggested box starts at x = -2 and is 12 wide, so it ends at
  // x = 10.
  EXPECT_NE(outside.out.find("suggested viewBox=\\\"-2.000 0.000 12.000 10.000\\\""), std::string::npos)
      << outside.out;
}

TEST(SvgInfoCommand, UnreadableSourcesFailWithStatusOne) {
  const std::string text = fixture_path("svg/text.svg");
  RunResult r = run_kavc({"svg-info", text});
  EXPECT_EQ(r.status, 1);
  // On failure standard output stays empty, so a caller never reads half a report.
  EXPECT_EQ(r.out, "");
  const std::string reason = text +
                             ":2:3 <text>: unsupported SVG element <text>; convert text to paths in the editor, or "
                             "use a KAV Label";
  // The vector error holds only its reason, which its text already shows: no "Caused by" list.
  EXPECT_EQ(r.err, "Error: vector image: " + reason + "\n");

  // A new temporary folder ensures that none.svg does not exist.
  const kav::testing::TempDir temp;
  const std::string dir = temp.root().string();
  RunResult missing = run_kavc({"svg-info", dir + "/none.svg"});
  EXPECT_EQ(missing.status, 1);
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test; text after the system's message is allowed.
  EXPECT_EQ(missing.err.rfind("Error: vector image: " + dir + "/none.svg: No such file or directory", 0), 0u)
      << missing.err;
}

}  // namespace
}  // namespace kav::e2e
