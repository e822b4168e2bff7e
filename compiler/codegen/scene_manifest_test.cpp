
/*
 * Checks the manifest text built by scene_report_markdown, using files in a temporary directory
 * because output sizes can come from the disk. A shared helper builds a small scene with no
 * resources. The first test compares its whole report, which fixes the section order and blank
 * lines. The second extends the same scene with data for the optional sections and with edge cases
 * such as missing files, zero sizes and absent JSON keys, then looks for fragments of the result.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/codegen/codegen.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::TempDir;

// The one output carries no planned size, so its size is read when the report is made: the five
// characters written here become `5 bytes`. The file must therefore still exist when
// scene_report_markdown runs.
SceneManifest bare_manifest(const TempDir& dir) {
  SceneManifest m;
  m.screen_name = "main";
  m.source = "scenes/main.json";
  m.compiler_version = "0.13.0";
  // Filled by position, so reordering the fields of ManifestProfile would change its meaning here.
  // The id 0x1234 is short on purpose of the padding check: it must print as `0x00001234`.
  m.profile = ManifestProfile{"default", 0, 4, 0x1234, 0, true};
  m.content_id = 0xBEEF;
  m.outputs = {{"ksb", dir.write("out/main.ksb", "12345"), std::nullopt}};
  m.commands = 12;
  m.state_slots = 3;
  m.binds = 2;
  m.width = 320;
  m.height = 240;
  m.scene_id = 1;
  return m;
}

TEST(SceneManifest, BareSceneHasOutputsTablesAndOptimisationNotes) {
  TempDir dir;
  const SceneManifest m = bare_manifest(dir);
  // A full comparison also proves what is absent: no templates, resource, bind, callback or
  // warning heading appears for empty data, and the text ends in a single newline.
  EXPECT_EQ(scene_report_markdown(m),
            "# main build manifest\n"
            "\n"
            "- source: `scenes/main.json`\n"
            "- kavc version: 0.13.0\n"
            "- profile: default (rgb565, resource_alignment=4, id=0x00001234)\n"
            "- content_id: 0x0000beef\n"
            "- screen: 320x240 scene_id=1\n"
            "\n"
            "## Outputs\n"
            "\n"
            "- ksb: `main.ksb` (5 bytes)\n"
            "\n"
            "## Tables\n"
            "\n"
            "- commands: 12\n"
            "- state slots: 3\n"
            "- binds: 2 (public: 0)\n"
            "- actions: 0\n"
            "- hits: 0\n"
            "- visibility groups: 0\n"
            "- resource refs: 0\n"
            "- glyph run pool: 0 bytes\n"
            "- text defaults pool: 0 bytes\n"
            "- tile index: disabled\n"
            "- templates: 0\n"
            "\n"
            "## Optimization notes\n"
            "\n"
            "- dead objects removed: 0\n"
            "- zero-area commands skipped: 0\n"
            "- occlusion cull removed: 0\n"
            "- background fills removed: 0\n"
            "- same-color rects merged: 0\n"
            "- static bake: none\n"
            "- animation players: 0\n"
            "- animation frame bytes: 0\n");
}

TEST(SceneManifest, FullSceneListsEverySection) {
  TempDir dir;
  SceneManifest m = bare_manifest(dir);
  // Nothing is written under this name, so the failed size lookup must show as 0 bytes. The next
  // entry ends in a slash and has no file name, which must give `?`.
  m.outputs.push_back({"missing", dir / "out/none.bin", std::nullopt});
  m.outputs.push_back({"folder", dir / "out/", std::nullopt});
  // A file not yet written shows the size it will be written with, even over an older file.
  m.outputs.push_back({"planned", dir / "out/later.ksb", 42});
  m.outputs.push_back({"replaced", dir / "out/main.ksb", 7});
  // Zero columns by 4 rows make 0 cells while there are 10 references, so the average must come
  // out as 0.0 and not as a division by zero.
  m.tile_index = ManifestTileIndex{32, 32, 0, 4, 10};
  // `text_slot` is left unset to get `none`, and the negative `viewport_x` checks that the sign
  // survives printing.
  m.templates = {TemplateHeaderInfo{.name = "row",
                                    .id = 1,
                                    .width = 100,
                                    .height = 20,
                                    .max_instances = 4,
                                    .viewport_x = -2,
                                    .viewport_y = 3,
                                    .viewport_w = 90,
                                    .viewport_h = 60,
                                    .row_height = 20,
                                    .item_count = 10}};
  // Encoded larger than decoded, 300 against 200: the ratio is 1.50 and the savings are negative,
  // -100 bytes or -50.0%.
  ManifestImage big{7, "img/big.png", 10, 10, "qoi", "rgb565", "preload", "auto", "smallest", "none", 300, 200,
                    0xCAFE, true, true};
  // With 0 decoded bytes the ratio falls back to 1.00 and the percentage to 0.0, although the byte
  // savings still read -100. The image after it has the same encoded size, so the two form a tie
  // for the sort.
  ManifestImage small{8, "small.png", 2, 2, "raw", "rgb565", "none", "raw", "authored", "none", 100, 0, 1, false, false};
  ManifestImage same{9, "x/same.png", 2, 2, "raw", "rgb565", "none", "raw", "authored", "none", 100, 100, 2, true, false};
  // The images are given as 8, 7, 9 and must be listed as 7, 8, 9: the largest moves to the front
  // and the tied pair keeps its order. The last font has pixel size 12 but is of the `Member`
  // kind, so its line must show 0.
  m.resources = {ManifestResourceMember{"main.krb", 512, {small, big, same}, ManifestFontKind::Glyphs, 0, "", 0},
                 ManifestResourceMember{"font.kfb", 0, {}, ManifestFontKind::Glyphs, 0x21, "fonts/Inter.ttf", 16},
                 ManifestResourceMember{"vector.kfb", 0, {}, ManifestFontKind::Member, 0x22, "fonts/x.ttf", 12}};
  // Just two keys are present; the figures for the others must read `null`. Both JSON objects are
  // locals whose addresses go into the manifest, so they have to live until the report is made.
  const nlohmann::json usage = {{"registered_images", 3}, {"draw_referenced_images", 2}};
  // The number 5 among the notes is not text and must leave an empty bullet. The extra braces
  // around the variant entry make `source_variants` an array holding one object.
  const nlohmann::json notes = {{"resource_blob_bytes", 900}, {"image_payload_bytes", 500}, {"font_blob_bytes", 400},
                                {"notes", {"keep it small", 5}}, {"initial_static_set_exceeds_cache_budget", true},
                                {"source_variants", {{{"source", "img/big.png"}, {"variants", {1, 2}},
                                                      {"encoded_bytes", 300}}}}};
  m.image_usage = &usage;
  m.budget_notes = &notes;
  // The ids run against the name order, so the expected rows show that sorting goes by name:
  // `Alpha` with 2 comes before `speed-gauge` with 4.
  m.public_binds = {{"speed-gauge", 4}, {"Alpha", 2}};
  m.callbacks = {{"on.tap", 1}};
  m.static_bake = "background";
  m.warnings = {"text clipped"};
  const std::string text = scene_report_markdown(m);
  const auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has("- missing: `none.bin` (0 bytes)\n- folder: `?` (0 bytes)\n- planned: `later.ksb` (42 bytes)\n"
                  "- replaced: `main.ksb` (7 bytes)\n\n## Tables\n"));
  EXPECT_TRUE(has("- tile index: 0x4 grid of 32x32px, 10 refs, avg 0.0 cmds/tile\n- templates: 1\n\n"));
  EXPECT_TRUE(has("## Templates\n\n- `row` (id=1): 100x20 px, viewport (-2, 3, 90, 60), max_instances=4, "
                  "row_height=20, item_count=10, text_slot=none\n\n"));
  EXPECT_TRUE(has("## Scene resource budget\n\n- reachable resource blobs: 900 bytes\n- image payloads: 500 bytes\n"
                  "- font blobs: 400 bytes\n\n- keep it small\n- \n- Budget hint: the estimated initial static decode "
                  "set exceeds the explicit image cache budget; review cache churn before increasing the budget.\n"
                  "- Variant hint: `img/big.png` has 2 compiled variants (300 encoded bytes); these are not "
                  "necessarily redundant.\n\n## Scene image usage\n\n- cache enabled by default: true\n"
                  "- compiler cache budget: 0 bytes (0 = automatic)\n- registered images: 3\n"
                  "- images referenced by scene draw commands: 2\n- registered static decode bytes: null\n"));
  EXPECT_TRUE(has("- images with unresolved initial procedural selection: null\n\nRegistered images are addressable"));
  // The fragment runs from the closing usage text into the second image, so it checks the order
  // and the spacing as well as the figures. The payload is 100 + 300 + 100 = 500, of which image 7
  // has 60.0%.
  EXPECT_TRUE(has("runtime_peak_bytes is measured at runtime.\n\n## Image resources (500 bytes payload, 512 bytes "
                  "container)\n\n"
                  "- id 7: 10x10 qoi bytes=300 (60.0% of images, 1.50x raw) fmt=rgb565 cache=preload dither=none "
                  "requested=auto selected_by=smallest hash=0x0000cafe `big.png` scene_referenced=true "
                  "initially_visible=true\n"
                  "  - candidate qoi: eligible, encoded=300, decoded=200, savings=-100 (-50.0%), reason=selected\n"
                  "- id 8: 2x2 raw bytes=100 (20.0% of images, 1.00x raw)"));
  // Image 9 directly after image 8 shows that equal sizes were not swapped.
  EXPECT_TRUE(has("  - candidate raw: eligible, encoded=100, decoded=0, savings=-100 (0.0%), reason=selected\n"
                  "- id 9: 2x2 raw"));
  EXPECT_TRUE(has("## Fonts\n\n- resource_id 0x0021: `Inter.ttf` @16px\n- resource_id 0x0022: `vector.kfb` @0px\n\n"));
  EXPECT_TRUE(has("## Binds\n\n- KAV_BIND_ALPHA = 2\n- KAV_BIND_SPEED_GAUGE = 4\n\n## Callbacks\n\n"
                  "- KAV_ACT_ID_ON_TAP = 1\n\n## Optimization notes\n"));
  EXPECT_TRUE(has("- static bake: background\n"));
  // Anchored at the end, because warnings must be the last section and be followed by one newline
  // only.
  EXPECT_TRUE(text.ends_with("\n## Warnings\n\n- text clipped\n"));
}

}  // namespace
}  // namespace kav
