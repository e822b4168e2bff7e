// The project tools end to end: migrate-scan on a small LVGL application of our own (two
// screens with buttons, labels, a slider, a switch, a timer and a canvas), its skeleton scenes
// checked by diagnose; image-audit on scenes with sized, unsized, repeated and missing images;
// and diagnose with the layout check on a screen whose boxes leave the screen and overlap.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// Goes to `--font` in the tests that want text-bearing skeletons to compile, so those tests need
// this font file on the machine that runs them. The test that leaves `--font` out checks that the
// scene then has no "font" key.
const std::string kToolsDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sets only the working directory and leaves the other run options at their defaults. Tests name
// inputs relative to it, such as "lvgl_app" or "home.json", so the paths a report repeats stay the
// same wherever the fixtures or the temporary folder lie.
RunOptions in_dir(const fs::path& dir) {
  RunOptions options;
  options.cwd = dir.string();
  return options;
}

// The file is compared whole with what kavc printed, so a change of wording, spacing or key order
// in a report has to be made in the matching fixture as well.
std::string expected(const std::string& name) { return read_file(fixture_path("tools/expected/" + name)); }

/// The code and message of every finding of a diagnose report.
std::vector<std::string> codes_and_messages(const std::string& report) {
  // Findings keep the order of the report, so a comparison with a literal vector checks their
  // order and number as well as their text. A report that is not valid JSON throws in the parse
  // and fails the test.
  std::vector<std::string> out;
  for (const nlohmann::json& d : nlohmann::json::parse(report))
    out.push_back(d["code"].get<std::string>() + ": " + d["message"].get<std::string>());
  return out;
}

// Runs the same scan three times, changing only the format, and compares each output whole with
// its fixture. Text is what comes out when no `--format` is given.
TEST(MigrateScanCommand, ReportsTheApplicationInEachFormat) {
  const RunOptions tools = in_dir(fixture_path("tools"));
  const RunResult text = run_kavc({"migrate-scan", "lvgl_app"}, tools);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_EQ(text.out, expected("lvgl_app.txt"));
  const RunResult json = run_kavc({"migrate-scan", "lvgl_app", "--format", "json"}, tools);
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, expected("lvgl_app.json"));
  const RunResult markdown = run_kavc({"migrate-scan", "lvgl_app", "--format", "markdown"}, tools);
  EXPECT_EQ(markdown.status, 0) << markdown.err;
  EXPECT_EQ(markdown.out, expected("lvgl_app.md"));

  // One file on its own is scanned whatever its name, and named by it.
  const RunResult single = run_kavc({"migrate-scan", "lvgl_app/ui/settings-screen.c", "--format", "json"}, tools);
  EXPECT_EQ(single.status, 0) << single.err;
  // The pattern spans two lines of the report, so it also fixes the key order and the six-space
  // indent. The file is told as "settings-screen.c", without the "lvgl_app/ui/" it was passed
  // with.
  EXPECT_NE(single.out.find("\"file\": \"settings-screen.c\",\n      \"line\": 20"), std::string::npos) << single.out;
}

// Follows one scan through its outputs: the two scenes, the report sent to a file, the manifest
// beside the scenes, and last a diagnose run that reads the scenes back.
TEST(MigrateScanCommand, SkeletonScenesComeOutWithTheirManifestAndPassDiagnose) {
  const kav::testing::TempDir temp;
  // Both outputs go below the temporary folder, so the fixture tree is left as it was. Neither
  // "scenes" nor "report" exists beforehand; the command has to create them.
  const RunResult scan = run_kavc({"migrate-scan", fixture_path("tools/lvgl_app"), "--emit-skeleton",
                                   (temp / "scenes").string(), "--font", kToolsDejaVu, "--format", "json", "-o",
                                   (temp / "report/scan.json").string()});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.out, "");  // the report went to its file
  EXPECT_EQ(read_file(temp / "scenes/main.json"), expected("main.json"));
  EXPECT_EQ(read_file(temp / "scenes/settings_screen.json"), expected("settings_screen.json"));
  const std::string report = read_file(temp / "report/scan.json");
  // With `--format json` the manifest beside the scenes and the report are the same text, so the
  // checks on `manifest` below hold for either file.
  EXPECT_EQ(read_file(temp / "scenes/migration_manifest.json"), report);
  const nlohmann::json manifest = nlohmann::json::parse(report);
  // The scenes are listed under the folder as it was passed to `--emit-skeleton`, with main.json
  // ahead of settings_screen.json.
  EXPECT_EQ(manifest["emitted_scenes"], nlohmann::json::array({(temp / "scenes/main.json").string(),
                                                                (temp / "scenes/settings_screen.json").string()}));
  // With a font there is no font recommendation; the canvas keeps the custom-tier one.
  EXPECT_EQ(manifest["recommendations"].size(), 1u);

  // Both scenes go into one run, which prints a single array of findings for the two together.
  const RunResult checked =
      run_kavc({"diagnose", "scenes/main.json", "scenes/settings_screen.json"}, in_dir(temp.root()));
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  // Warnings are allowed in a skeleton, since it is a starting point to be edited; one finding of
  // severity "error" fails the test. An empty array passes the loop, and the exit status above
  // covers the run itself.
  for (const nlohmann::json& d : nlohmann::json::parse(checked.out)) EXPECT_NE(d["severity"], "error") << d.dump();
}

// Overrides the width alone, so the two halves of the size come from different places: 480 from
// the switch and 240 from the application's own `lv_display_create(320, 240)`.
TEST(MigrateScanCommand, OverridesTheScreenSizeAndAsksForAFontWithoutOne) {
  const kav::testing::TempDir temp;
  const RunResult scan = run_kavc({"migrate-scan", fixture_path("tools/lvgl_app"), "--emit-skeleton",
                                   (temp / "scenes").string(), "--screen-width", "480"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("screen=480x240\n"), std::string::npos) << scan.out;
  // One search string runs from the font advice through the blank line to the first emitted scene.
  // It therefore also checks that this advice is the last recommendation and that the scene list
  // follows it directly.
  EXPECT_NE(scan.out.find("  - Set --font to a TTF or OTF file before compiling skeleton scenes that contain text.\n"
                          "\nEmitted Skeleton Scenes:\n  - " + (temp / "scenes/main.json").string()),
            std::string::npos)
      << scan.out;
  const nlohmann::json main = nlohmann::json::parse(read_file(temp / "scenes/main.json"));
  // The override has to reach the written scene, not just the size line of the report.
  EXPECT_EQ(main["w"], 480);
  EXPECT_FALSE(main.contains("font"));
}

// Each case is refused with nothing on stdout. After the loop the scanned tree is checked for
// traces of the cases that aimed an output at it.
TEST(MigrateScanCommand, RefusesBadArgumentsAndWritesNothingIntoTheScannedTree) {
  struct Case {
    std::vector<std::string> args;
    // 2 for arguments the command line parser turns down, 1 for those that parse but that the
    // command then refuses. The messages differ in the same way, starting with "error:" or
    // "Error:".
    int status;
    // Compared as a prefix of stderr, so a case may stop before the usage text that follows the
    // parser's messages.
    std::string err_start;
  };
  const std::string app = fixture_path("tools/lvgl_app");
  // The last three cases use paths that exist: a folder without C or C++ sources, the scanned
  // folder as its own skeleton folder, and a scanned source as the report file. The last two would
  // mix output with input.
  const Case cases[] = {
      {{"migrate-scan"}, 2, "error: the following required arguments were not provided"},
      {{"migrate-scan", app, "--format", "yaml"}, 2, "error: invalid value 'yaml' for '--format <FORMAT>'"},
      {{"migrate-scan", app, "--screen-width", "70000"}, 2, "error: invalid value '70000' for '--screen-width"},
      {{"migrate-scan", app + "/none"}, 1, "Error: input path does not exist: " + app + "/none\n"},
      {{"migrate-scan", fixture_path("tools/audit_project/images")}, 1,
       "Error: no C/C++ source files found under " + fixture_path("tools/audit_project/images") + "\n"},
      {{"migrate-scan", app, "--emit-skeleton", app}, 1,
       "Error: skeleton directory " + app + " is the scanned directory itself; choose a folder inside it, such as " +
           app + "/kav_scenes\n"},
      {{"migrate-scan", app, "-o", app + "/main.c"}, 1,
       "Error: output " + app + "/main.c is the input " + app + "/main.c; choose another output path\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = run_kavc(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // `rfind` with position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
  }
  // The refusal only suggests this folder in its message; it must not create it.
  EXPECT_FALSE(fs::exists(app + "/kav_scenes"));
  // Shows that the refused `-o` left main.c with its contents rather than a report. The line
  // looked for is also the one that gives the application its 320x240 screen.
  EXPECT_NE(read_file(app + "/main.c").find("lv_display_create(320, 240)"), std::string::npos);
  // A zero screen size is a value like any other.
  EXPECT_EQ(run_kavc({"migrate-scan", app, "--screen-height", "0"}).status, 0);
}

// Three screens of a small application, with every widget the scan turns into a skeleton
// object, among them a roller and a spinner.
const std::string kDashboardSource = R"(#include "lvgl.h"
void dashboard(void) {
  lv_obj_t *scr = lv_obj_create(NULL);
  lv_obj_set_style_bg_color(scr, lv_color_hex(0x101820), 0);
  lv_obj_t *title = lv_label_create(scr);
  lv_label_set_text(title, "Dashboard");
  lv_obj_set_pos(title, 10, 8);
  lv_obj_t *go = lv_btn_create(scr);
  lv_obj_set_pos(go, 10, 200);
  lv_obj_add_event_cb(go, on_go, LV_EVENT_CLICKED, NULL);
  lv_obj_t *go_text = lv_label_create(go);
  lv_label_set_text(go_text, "Go");
  lv_obj_t *level = lv_slider_create(scr);
  lv_slider_set_range(level, 0, 50);
  lv_obj_set_pos(level, 10, 60);
  lv_obj_t *power = lv_switch_create(scr);
  lv_obj_set_pos(power, 200, 60);
  lv_obj_t *charge = lv_bar_create(scr);
  lv_obj_set_pos(charge, 10, 100);
  lv_obj_t *logo = lv_img_create(scr);
  lv_obj_set_pos(logo, 200, 120);
}
)";
// The widgets get a position but no size, so the skeleton's boxes cannot be copied from the source
// and still have to make a scene that builds.
const std::string kSettingsSource = R"(#include "lvgl.h"
void settings(void) {
  lv_obj_t *scr = lv_obj_create(NULL);
  lv_obj_t *hour = lv_roller_create(scr);
  lv_obj_set_pos(hour, 10, 10);
  lv_obj_t *mode = lv_dropdown_create(scr);
  lv_obj_set_pos(mode, 150, 10);
  lv_obj_t *beep = lv_checkbox_create(scr);
  lv_obj_set_pos(beep, 150, 60);
  lv_obj_t *dial = lv_arc_create(scr);
  lv_obj_set_pos(dial, 150, 100);
  lv_obj_t *name = lv_textarea_create(scr);
  lv_obj_set_pos(name, 10, 150);
}
)";
// Only the button matrix has a size here, 200x40 at (10, 200), which ends exactly at 240, the
// bottom of a screen 240 high. The same text serves later as a stray source inside the skeleton
// folder.
const std::string kLoadingSource = R"(#include "lvgl.h"
void loading(void) {
  lv_obj_t *scr = lv_obj_create(NULL);
  lv_obj_t *wait = lv_spinner_create(scr);
  lv_obj_set_pos(wait, 136, 20);
  lv_obj_t *trend = lv_chart_create(scr);
  lv_obj_set_pos(trend, 10, 80);
  lv_obj_t *items = lv_list_create(scr);
  lv_obj_set_pos(items, 240, 80);
  lv_obj_t *lamp = lv_led_create(scr);
  lv_obj_set_pos(lamp, 10, 10);
  lv_obj_t *keys = lv_btnmatrix_create(scr);
  lv_obj_set_size(keys, 200, 40);
  lv_obj_set_pos(keys, 10, 200);
}
)";

// Scans a project from inside it, builds each skeleton, then scans again with the skeleton folder
// already in place. The order matters, because the second scan checks what the first one left
// behind.
TEST(MigrateScanCommand, EverySkeletonOfAnApplicationBuildsFromAFolderBesideItsSources) {
  const kav::testing::TempDir temp;
  write_file(temp / "app/main.c", kDashboardSource);
  write_file(temp / "app/ui/settings.c", kSettingsSource);
  write_file(temp / "app/ui/loading.c", kLoadingSource);
  const RunOptions app = in_dir(temp / "app");
  // The most natural run: the skeletons go into a folder of the project itself.
  const RunResult scan =
      run_kavc({"migrate-scan", ".", "--emit-skeleton", "kav_scenes", "--font", kToolsDejaVu, "--format", "json"}, app);
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("\"files_scanned\": 3,"), std::string::npos) << scan.out;
  const std::set<std::string> written = files_below(temp / "app/kav_scenes");
  // Scenes take their names from the source files and not from the functions in them: `dashboard`
  // in main.c comes out as main.json. The set comparison also rules out extra files.
  EXPECT_EQ(written, (std::set<std::string>{"loading.json", "main.json", "migration_manifest.json", "settings.json"}));
  for (const char* scene : {"main", "settings", "loading"}) {
    SCOPED_TRACE(scene);
    // The output goes to a sibling of "app", so nothing a build writes can add to the file count
    // of the second scan.
    const RunResult built =
        run_kavc({"build", std::string("kav_scenes/") + scene + ".json", "-o", std::string("../out/") + scene}, app);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    // Warnings may appear on stderr, but the word "error" may not, even when the exit status is 0.
    EXPECT_EQ(built.err.find("error"), std::string::npos) << built.err;
  }
  // A second run leaves the skeleton folder out of its walk and writes over its own scenes.
  write_file(temp / "app/kav_scenes/notes.c", kLoadingSource);
  const RunResult again =
      run_kavc({"migrate-scan", ".", "--emit-skeleton", "kav_scenes", "--font", kToolsDejaVu, "--format", "json"}, app);
  ASSERT_EQ(again.status, 0) << again.err;
  // The count would be 4 if the walk entered kav_scenes, because notes.c was put there just before
  // this run.
  EXPECT_NE(again.out.find("\"files_scanned\": 3,"), std::string::npos) << again.out;
  // Neither scan may alter the sources it reads.
  EXPECT_EQ(read_file(temp / "app/main.c"), kDashboardSource);
}

// "again" points back to the folder that holds it, so a walk that followed it blindly would meet
// main.c once more as again/main.c, then as again/again/main.c, and so on. A count of 1 shows that
// the walk ends and counts the file a single time.
TEST(MigrateScanCommand, WalksADirectoryLinkLoopOnce) {
  const kav::testing::TempDir temp;
  write_file(temp / "app/main.c", "lv_obj_t *b = lv_btn_create(scr);\n");
  fs::create_directory_symlink(temp / "app", temp / "app/again");
  const RunResult scan = run_kavc({"migrate-scan", "app", "--format", "json"}, in_dir(temp.root()));
  EXPECT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("\"files_scanned\": 1,"), std::string::npos) << scan.out;
}

// A missing image makes the exit status 1, but only after the report is complete. Stdout, and the
// file given by `-o`, are therefore compared whole despite the failure.
TEST(ImageAuditCommand, EstimatesTheProjectImagesAndFailsAfterReportingMissingOnes) {
  const RunOptions project = in_dir(fixture_path("tools/audit_project"));
  const RunResult json = run_kavc({"image-audit", "home.json", "gallery.json"}, project);
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.out, expected("audit_project.json"));
  EXPECT_EQ(json.err, "Error: image-audit found missing referenced image files\n");
  const RunResult text = run_kavc({"image-audit", "home.json", "gallery.json", "--format", "text"}, project);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, expected("audit_project.txt"));

  const kav::testing::TempDir temp;
  const RunResult written = run_kavc(
      {"image-audit", "home.json", "gallery.json", "-o", (temp / "reports/audit.json").string()}, project);
  EXPECT_EQ(written.status, 1);
  EXPECT_EQ(written.out, "");
  // The report file is written in full although the run fails, and its "reports" folder is made on
  // the way.
  EXPECT_EQ(read_file(temp / "reports/audit.json"), expected("audit_project.json"));

  // home.json on its own succeeds, so it is gallery.json that brings in the missing images. The
  // expected start stops after the counts and leaves the size estimates open.
  const RunResult clean = run_kavc({"image-audit", "home.json", "--format", "text"}, project);
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_TRUE(clean.out.starts_with("Profile: host_rgb565 (rgb565) | Images: 3 | Missing: 0 |")) << clean.out;
}

// An image that a layout sizes (it grows in a row) has no w and h of its own: the audit warns,
// in the same words as for one in no layout, which is not drawn at all, and leaves it out, and
// still succeeds. A size the object writes is compiled as written, so
// one the image compiler refuses fails the audit before anything is written.
TEST(ImageAuditCommand, WarnsAboutASizeLeftToALayoutAndFailsOnAWrittenSizeOutOfRange) {
  const kav::testing::TempDir temp;
  fs::copy(fixture_path("tools/audit_project/images"), temp / "images", fs::copy_options::recursive);
  // The badge's size is spliced in as raw JSON text, so a case can write values out of range, such
  // as a width of 70000. The logo never has a w or h: it sits in container 0 and takes its size
  // from `grow` and `align_cross`.
  const auto scene = [](const std::string& badge_size) {
    return R"({"screen":"s","w":320,"h":240,"objects":[
        {"type":"container","name":"bar","x":0,"y":0,"w":320,"h":48,"layout":"row","align_cross":"stretch"},
        {"type":"image","name":"logo","parent":0,"image":"images/icon.png","grow":1},
        {"type":"image","name":"badge","x":100,"y":100,)" + badge_size + R"(,"image":"images/logo.png"}]})";
  };
  write_file(temp / "bar.json", scene(R"("w":32,"h":32)"));
  // The scene itself builds: the layout gives the picture its size.
  const RunResult built = run_kavc({"build", "bar.json", "-o", "out"}, in_dir(temp.root()));
  ASSERT_EQ(built.status, 0) << built.err;
  // No finding code on stderr means that the build accepts the unsized logo without even a
  // warning.
  EXPECT_EQ(built.err.find("KAVC-"), std::string::npos) << built.err;

  const RunResult audit = run_kavc({"image-audit", "bar.json"}, in_dir(temp.root()));
  EXPECT_EQ(audit.status, 0) << audit.err;
  EXPECT_EQ(audit.err, "");
  const nlohmann::json report = nlohmann::json::parse(audit.out);
  EXPECT_EQ(report.at("status"), "ok");
  // Counts the badge alone. The logo is listed under `unsized_images` instead, with null for both
  // w and h.
  EXPECT_EQ(report.at("summary").at("image_count"), 1);
  EXPECT_EQ(report.at("images").at(0).at("path"), "images/logo.png");
  EXPECT_EQ(report.at("unsized_images"),
            nlohmann::json::parse(R"([{"h":null,"path":"images/icon.png","scene":"bar.json","w":null}])"));
  ASSERT_EQ(report.at("diagnostics").size(), 1u);
  EXPECT_EQ(report.at("diagnostics").at(0).at("code"), "KAVC-RS-IMAGE-AUDIT-UNSIZED");
  EXPECT_EQ(report.at("diagnostics").at(0).at("severity"), "warning");
  const std::string unsized = "referenced image 'images/icon.png' is not estimated: its object has no w and h of its "
                              "own, and unless a layout sizes it, it is not rendered; give the object a w and h "
                              "from 1 to 65535 to audit it";
  EXPECT_EQ(report.at("diagnostics").at(0).at("message"), unsized);

  // The same picture in no layout: the audit says the same, and the scene's own check says it is
  // not drawn, where the row above drew it.
  write_file(temp / "alone.json", R"({"screen":"alone","w":320,"h":240,"objects":[
      {"type":"image","name":"logo","x":0,"y":0,"image":"images/icon.png"}]})");
  const RunResult alone = run_kavc({"image-audit", "alone.json"}, in_dir(temp.root()));
  EXPECT_EQ(alone.status, 0) << alone.err;
  // Equal text here and above shows that the audit does not look at the layout; its message covers
  // both outcomes with "unless a layout sizes it".
  EXPECT_EQ(nlohmann::json::parse(alone.out).at("diagnostics").at(0).at("message"), unsized);
  const RunResult diagnosed = run_kavc({"diagnose", "alone.json"}, in_dir(temp.root()));
  const nlohmann::json findings = nlohmann::json::parse(diagnosed.out);
  ASSERT_EQ(findings.size(), 1u) << diagnosed.out;
  EXPECT_EQ(findings.at(0).at("message"), "image has non-positive width or height; it will not be rendered");

  struct Case {
    std::string size;
    std::string err;
  };
  // One value on each side of the accepted range of 1 to 65535: 70000 does not fit in 16 bits, and
  // 0 leaves nothing to draw. Both sizes belong to the badge, so the message names logo.png.
  const Case refused[] = {
      {R"("w":70000,"h":32)", "Error: images/logo.png: target size exceeds u16\n"},
      {R"("w":32,"h":0)", "Error: images/logo.png: zero target size\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.size);
    write_file(temp / "bar.json", scene(c.size));
    const RunResult failed = run_kavc({"image-audit", "bar.json", "-o", "audit.json"}, in_dir(temp.root()));
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, c.err);
    // The size is refused before the report file is opened, so a failure of this kind leaves no
    // report, unlike a missing image.
    EXPECT_FALSE(fs::exists(temp / "audit.json"));
  }
}

// The format name is case-sensitive. A wrong one ends with status 1 here, where migrate-scan ends
// with 2, so the two commands cannot share one expectation.
TEST(ImageAuditCommand, RefusesAFormatAndAMissingInputBeforeWriting) {
  const RunOptions project = in_dir(fixture_path("tools/audit_project"));
  const RunResult upper = run_kavc({"image-audit", "home.json", "--format", "JSON"}, project);
  EXPECT_EQ(upper.status, 1);
  EXPECT_EQ(upper.out, "");
  EXPECT_EQ(upper.err, "Error: unsupported image-audit format JSON; expected json or text\n");
  const RunResult none = run_kavc({"image-audit"}, project);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: provide scene JSON files or --context <PATH>\n");
  // Scene files and `--context` exclude each other, and this clash ends with status 2, unlike the
  // two refusals above.
  const RunResult both = run_kavc({"image-audit", "home.json", "--context", "app.context.json"}, project);
  EXPECT_EQ(both.status, 2);
}

TEST(ImageAuditCommand, TakesScenesAndProfileFromACompileContext) {
  const kav::testing::TempDir temp;
  const fs::path source = fixture_path("tools/audit_project");
  fs::copy(source, temp.root(), fs::copy_options::recursive);
  const RunResult packed = run_kavc({"pack", "home.json", "-o", "out/app.kavb", "--api-header", "include/app.h"},
                                    in_dir(temp.root()));
  ASSERT_EQ(packed.status, 0) << packed.err;
  const RunResult audit = run_kavc({"image-audit", "--context", "include/app.context.json", "--format", "text"},
                                   in_dir(temp.root()));
  EXPECT_EQ(audit.status, 0) << audit.err;
  // The report tells these images by absolute path. The root is made canonical so that the
  // comparison still holds when the temporary folder is reached through a symbolic link.
  const std::string root = fs::canonical(temp.root()).string();
  EXPECT_NE(audit.out.find("Images: 3 | Missing: 0 |"), std::string::npos) << audit.out;
  EXPECT_NE(audit.out.find("  " + root + "/images/banner.png (200x120, alpha=false)"), std::string::npos) << audit.out;
}

TEST(DiagnoseLayoutCheck, ReportsBoxesOutsideTheScreenOverlapsAndOversizedImages) {
  const RunOptions layout = in_dir(fixture_path("tools/layout"));
  const RunResult checked = run_kavc({"diagnose", "--layout-check", "screen.json"}, layout);
  EXPECT_EQ(checked.status, 0) << checked.err;
  // The findings on single objects come first and the overlap of a pair last. The overlap's
  // figures are left, top, right and bottom: [100,160,120,190] is 20 wide and 30 high, and the
  // suggested probe (110,175) is its middle. The footer leaves the screen on two sides, as 0+260
  // and 220+30 both pass 240.
  EXPECT_EQ(codes_and_messages(checked.out),
            (std::vector<std::string>{
                "KAVC-LAYOUT-BOUNDS: Authored box (-10,4,120,24) extends beyond the 240x240 screen; verify whether "
                "clipping is intentional.",
                "KAVC-IMAGE-STORAGE-SCALE: Runtime-fit image retains 400x400 pixels for a 100x80 display box (332800 "
                "encoded bytes, 332800 raw pixel bytes). Consider store_scale around 0.250 with a compatible qoi/jpeg "
                "codec after checking zoom and visual quality.",
                "KAVC-LAYOUT-BOUNDS: Authored box (0,220,260,30) extends beyond the 240x240 screen; verify whether "
                "clipping is intentional.",
                "KAVC-LAYOUT-OVERLAP: Static foreground boxes $.objects[3] (name=ok, callback=on_ok) and $.objects[4] "
                "(name=cancel, callback=on_cancel) intersect at [100,160,120,190] (20x30 px). Review the intended "
                "layering and probe (110,175) through real input."}));
  const nlohmann::json findings = nlohmann::json::parse(checked.out);
  EXPECT_EQ(findings[0]["path"], "$.objects[1]");
  EXPECT_EQ(findings[0]["file"], "screen.json");
  EXPECT_EQ(findings[0]["severity"], "warning");
  EXPECT_EQ(findings[0]["range"]["start"]["line"], 7);  // placed in the file like every finding

  // The round screen alone: corners instead of bounds, and still the image advice.
  const RunResult round = run_kavc({"diagnose", "--round-safe-area", "screen.json"}, layout);
  EXPECT_EQ(round.status, 0) << round.err;
  std::vector<std::string> codes;
  for (const nlohmann::json& d : nlohmann::json::parse(round.out)) codes.push_back(d["code"]);
  // The backdrop, the title, the OK button and the footer reach past the circle; the cancel
  // button and the poster stay inside it.
  EXPECT_EQ(codes, (std::vector<std::string>{"KAVC-LAYOUT-ROUND-SAFE", "KAVC-LAYOUT-ROUND-SAFE",
                                             "KAVC-IMAGE-STORAGE-SCALE", "KAVC-LAYOUT-ROUND-SAFE",
                                             "KAVC-LAYOUT-ROUND-SAFE"}));
  // Without a switch, no advice at all.
  const RunResult plain = run_kavc({"diagnose", "screen.json"}, layout);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("KAVC-LAYOUT"), std::string::npos) << plain.out;
}

TEST(DiagnoseLayoutCheck, AddsAdviceToACleanContextOnly) {
  const kav::testing::TempDir temp;
  fs::copy(fixture_path("tools/layout"), temp.root(), fs::copy_options::recursive);
  const RunOptions here = in_dir(temp.root());
  // Packing succeeds although the screen has boxes that overlap and leave the screen: these are
  // matters of advice and do not stop a build.
  ASSERT_EQ(run_kavc({"pack", "screen.json", "-o", "out/app.kavb", "--api-header", "include/app.h"}, here).status, 0);
  const RunResult checked = run_kavc({"diagnose", "--context", "include/app.context.json", "--layout-check"}, here);
  EXPECT_EQ(checked.status, 0) << checked.err;
  std::vector<std::string> codes;
  for (const nlohmann::json& d : nlohmann::json::parse(checked.out)) codes.push_back(d["code"]);
  // The same codes in the same order as when screen.json is diagnosed directly, so going through a
  // context neither drops nor repeats advice.
  EXPECT_EQ(codes, (std::vector<std::string>{"KAVC-LAYOUT-BOUNDS", "KAVC-IMAGE-STORAGE-SCALE", "KAVC-LAYOUT-BOUNDS",
                                             "KAVC-LAYOUT-OVERLAP"}));

  // A scene that no longer compiles gets its error and no advice.
  write_file(temp / "screen.json",
             R"({"screen":"panel","w":240,"h":240,"objects":[{"type":"blob","x":-5,"y":0,"w":9,"h":9}]})");
  // The context was written for the earlier scene and is not packed again, so the failure shows
  // that diagnose reads screen.json afresh.
  const RunResult broken = run_kavc({"diagnose", "--context", "include/app.context.json", "--layout-check"}, here);
  EXPECT_EQ(broken.status, 1);
  // The box starts at x = -5, outside the screen, and would be a candidate for bounds advice. Its
  // absence shows that the layout check is skipped once the scene has an error.
  EXPECT_EQ(broken.out.find("KAVC-LAYOUT"), std::string::npos) << broken.out;
}

}  // namespace
}  // namespace kav::e2e
