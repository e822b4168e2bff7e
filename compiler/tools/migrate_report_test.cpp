/*
 * Feeds hand-built scan states through the report builder and checks the score, the row order, the
 * advice and the three written forms. Helpers fill the usage map with rows from the real mapping
 * table, so the expected tiers, targets and notes follow that table and change with it. The writer
 * tests compare exact text, which makes spacing, key order and final newlines part of what is
 * checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "compiler/tools/lvgl_migration.h"

namespace kav {
namespace {

// An unknown name records a failure without stopping the test, then falls back to the first row so
// that the caller still gets a valid reference. This needs a table with at least one row.
const LvglApiMapping& row_named(std::string_view api) {
  for (const LvglApiMapping& row : lvgl_api_mappings())
    if (row.api == api) return row;
  ADD_FAILURE() << "no row " << api;
  return lvgl_api_mappings().front();
}

// Repeated use of one API adds to its calls and collects its files in the same entry, as one name
// has one entry in the map.
void use(MigrateScanState& state, std::string_view api, std::uint64_t calls, std::string file = "main.c") {
  MigrateApiUsage& usage = state.api_usage[std::string(api)];
  // Only the address is stored, so the table row must outlive the state and every report built
  // from it.
  usage.mapping = &row_named(api);
  usage.calls += calls;
  usage.files.insert(std::move(file));
}

// Fixes the input name, file counts and screen size, leaving the state and the two font-advice
// flags as the only things a test varies.
MigrateScanReport report_of(const MigrateScanState& state, bool emit = false, bool font = false) {
  return build_migrate_scan_report(state, "app", 2, 1, {480, 320}, emit, font);
}

TEST(MigrateScanReport, ScoresReadinessFromTheCallsOfEachTier) {
  struct Case {
    std::uint64_t direct, assisted, custom;
    unsigned want;
  };
  // The third case is 4 * 20 / 4 = 20, the floor for a scan with only Custom calls. The fourth is
  // 165 / 2 = 82.5 and expects 82, which pins the rounding down.
  const Case cases[] = {{0, 0, 0, 100}, {3, 1, 1, 77}, {0, 0, 4, 20}, {1, 1, 0, 82}, {10, 0, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.direct << "/" << c.assisted << "/" << c.custom);
    MigrateScanState state;
    // A zero count adds no entry at all, so the first case reaches the score with an empty usage
    // map.
    if (c.direct) use(state, "lv_label_create", c.direct);
    if (c.assisted) use(state, "lv_timer_create", c.assisted);
    if (c.custom) use(state, "lv_canvas_create", c.custom);
    EXPECT_EQ(report_of(state).readiness_score_percent, c.want);
  }
}

TEST(MigrateScanReport, ListsApisByTierThenUseKeepingNameOrderForTies) {
  MigrateScanState state;
  // Added in an order unlike the expected one, and with the highest count on a Custom API, so the
  // test fails if use were to outrank tier.
  use(state, "lv_canvas_create", 5);
  use(state, "lv_label_create", 1);
  use(state, "lv_btn_create", 3);
  // Ties with lv_btn_create at three calls in the same tier, so only the name order can put it
  // first.
  use(state, "lv_arc_create", 3, "b.c");
  use(state, "lv_timer_create", 2);
  const MigrateScanReport report = report_of(state);
  std::vector<std::string> order;
  for (const MigrateApiEntry& api : report.apis) order.push_back(api.api);
  EXPECT_EQ(order, (std::vector<std::string>{"lv_arc_create", "lv_btn_create", "lv_label_create", "lv_timer_create",
                                             "lv_canvas_create"}));
  // The three Direct entries give 1 + 3 + 3 = 7 calls.
  EXPECT_EQ(report.summary.direct_calls, 7u);
  EXPECT_EQ(report.summary.direct_apis, 3u);
  EXPECT_EQ(report.summary.assisted_calls, 2u);
  EXPECT_EQ(report.summary.custom_apis, 1u);
}

TEST(MigrateScanReport, RecommendsByThresholdInAFixedOrder) {
  MigrateScanState quiet;
  // Nine images and three fonts sit exactly on the limits, where no advice is due yet.
  for (int i = 0; i < 9; ++i) quiet.images.insert("img" + std::to_string(i));
  for (int i = 0; i < 3; ++i) quiet.fonts.insert("font" + std::to_string(i));
  EXPECT_TRUE(report_of(quiet).recommendations.empty());
  // A font given without a skeleton request must not bring up the font advice either.
  EXPECT_TRUE(report_of(quiet, false, true).recommendations.empty());

  // One more image and one more font than the quiet state cross both limits.
  MigrateScanState busy = quiet;
  busy.images.insert("img9");
  busy.fonts.insert("font3");
  busy.rtl_detected = true;
  // This single call has to trigger two pieces of advice: the animation one by its name, with no
  // .oxa reference present, and the custom one by the tier of its row.
  use(busy, "lv_gif_create", 1);
  const std::vector<std::string> advice = report_of(busy, true, false).recommendations;
  // An assertion rather than an expectation, because the lines below index up to five and would
  // read past a shorter list.
  ASSERT_EQ(advice.size(), 6u);
  EXPECT_TRUE(advice[0].starts_with("Animations/OXA detected"));
  EXPECT_TRUE(advice[1].starts_with("Large static image inventory"));
  EXPECT_TRUE(advice[2].starts_with("Multiple font declarations"));
  EXPECT_TRUE(advice[3].starts_with("RTL layout detected"));
  EXPECT_TRUE(advice[4].starts_with("Custom draw/canvas/meter calls found"));
  EXPECT_EQ(advice[5], "Set --font to a TTF or OTF file before compiling skeleton scenes that contain text.");
}

// Covers the smallest report: the JSON keeps its keys with empty arrays, while markdown and text
// drop their optional sections entirely.
TEST(MigrateScanReport, AnEmptyScanStillWritesEveryKey) {
  const MigrateScanReport report = build_migrate_scan_report({}, "src", 1, 0, {480, 320}, false, false);
  EXPECT_EQ(migrate_scan_report_json(report),
            "{\n"
            "  \"input\": \"src\",\n"
            "  \"files_scanned\": 1,\n"
            "  \"lvgl_files\": 0,\n"
            "  \"detected_screen_size\": [\n    480,\n    320\n  ],\n"
            "  \"readiness_score_percent\": 100,\n"
            "  \"summary\": {\n"
            "    \"direct_calls\": 0,\n    \"assisted_calls\": 0,\n    \"custom_calls\": 0,\n"
            "    \"direct_apis\": 0,\n    \"assisted_apis\": 0,\n    \"custom_apis\": 0\n"
            "  },\n"
            "  \"apis\": [],\n  \"images\": [],\n  \"fonts\": [],\n  \"callbacks\": [],\n"
            "  \"rtl_detected\": false,\n"
            "  \"oxa_references\": [],\n  \"recommendations\": [],\n  \"emitted_scenes\": []\n"
            "}");
  EXPECT_EQ(migrate_scan_markdown(report),
            "# MUB-KAV Migration Report: `src`\n\n"
            "- **Files scanned**: 1 (0 LVGL files)\n"
            "- **Screen size**: 480\u00d7320\n"
            "- **Readiness score**: **100%**\n"
            "- **Call breakdown**: Direct 0 (0 APIs) / Assisted 0 (0 APIs) / Custom 0 (0 APIs)\n"
            "- **Assets**: 0 images, 0 fonts, 0 event callbacks\n\n");
  EXPECT_EQ(migrate_scan_text(report),
            "MUB-KAV Migration Scan: src\n"
            "  Files scanned : 1 (0 with LVGL APIs), screen=480x320\n"
            "  Readiness     : 100% (Direct: 0 calls/0 APIs, Assisted: 0 calls/0 APIs, Custom: 0 calls/0 APIs)\n"
            "  Inventory     : 0 images, 0 fonts, 0 event callbacks, RTL=false\n");
}

TEST(MigrateScanReport, WritesApiRowsCallbacksAndScenesInEachForm) {
  MigrateScanState state;
  // Five digits overflow the four-character count column, so the expected row below shows the
  // overflow without any cut.
  use(state, "lv_btnmatrix_create", 12345);
  use(state, "lv_canvas_create", 1, "ui/draw.c");
  state.callbacks.push_back({"on_ok", "LV_EVENT_CLICKED", "main.c", 7});
  // Passing a font keeps the font advice out, which leaves the custom advice as the first
  // recommendation that the markdown check expects.
  MigrateScanReport report = report_of(state, true, true);
  // Set by hand because the builder leaves this list empty; in a real run it is filled while the
  // skeleton files are planned.
  report.emitted_scenes = {"out/main.json"};

  const std::string text = migrate_scan_text(report);
  // The canvas target is 28 characters long in a 26-character column, so it is followed by just
  // the single separating space.
  EXPECT_NE(text.find("\nAPI Mapping Summary:\n"
                      "  [DIRECT  ] lv_btnmatrix_create          x12345 -> grid + button              "
                      "(Compile-time grid layout of buttons)\n"
                      "  [CUSTOM  ] lv_canvas_create             x1    -> canvas (external frame sink) "
                      "(Map procedural pixel writes to mub_kav_canvas_push())\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("\nEmitted Skeleton Scenes:\n  - out/main.json\n")) << text;

  const std::string markdown = migrate_scan_markdown(report);
  EXPECT_NE(markdown.find("## API Mapping\n\n"
                          "| Tier | LVGL API | Calls | MUB-KAV Target | Guidance |\n"
                          "|---|---|---:|---|---|\n"
                          "| Direct | `lv_btnmatrix_create` | 12345 | `grid + button` | Compile-time grid layout of "
                          "buttons |\n"
                          "| Custom | `lv_canvas_create` | 1 | `canvas (external frame sink)` | Map procedural pixel "
                          "writes to mub_kav_canvas_push() |\n\n"
                          "## Recommendations\n\n- Custom draw/canvas/meter calls found:"),
            std::string::npos)
      << markdown;

  const std::string json = migrate_scan_report_json(report);
  // The closing brace has no comma after it, so this match also proves that the Custom entry comes
  // last in the array.
  EXPECT_NE(json.find("    {\n"
                      "      \"api\": \"lv_canvas_create\",\n"
                      "      \"tier\": \"custom\",\n"
                      "      \"kav_target\": \"canvas (external frame sink)\",\n"
                      "      \"note\": \"Map procedural pixel writes to mub_kav_canvas_push()\",\n"
                      "      \"occurrences\": 1,\n"
                      "      \"files\": [\n        \"ui/draw.c\"\n      ]\n"
                      "    }\n"),
            std::string::npos)
      << json;
  // The line number is expected as a bare number, unlike the quoted fields around it.
  EXPECT_NE(json.find("  \"callbacks\": [\n    {\n      \"callback\": \"on_ok\",\n      \"event\": "
                      "\"LV_EVENT_CLICKED\",\n      \"file\": \"main.c\",\n      \"line\": 7\n    }\n  ],\n"),
            std::string::npos)
      << json;
  // Ending on the brace confirms that the writer itself adds no final newline.
  EXPECT_TRUE(json.ends_with("  \"emitted_scenes\": [\n    \"out/main.json\"\n  ]\n}")) << json;
}

}  // namespace
}  // namespace kav
