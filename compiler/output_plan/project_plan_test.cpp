#include "compiler/output_plan/output_plan.h"

#include <gtest/gtest.h>

#include "compiler/pipeline/pipeline_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include "compiler/output_plan/plan_internal.h"
#include "compiler/codec/codec.h"
#include "compiler/context/context.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/i18n/i18n_codes.h"
#include "compiler/i18n/localization.h"
#include "compiler/pipeline/generated_outputs.h"
#include "compiler/pipeline/pipeline_codes.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "compiler/support/test_support.h"
#include "format/kavb.h"

namespace kav {
namespace {

namespace fs = std::filesystem;

std::string rect_scene(std::string_view screen) {
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,)"
         R"("objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})";
}

/// A grid of 3 columns, 200 high, whose 60-high cells (6 apart) each show a picture: the
/// runtime keeps 3 x (4 visible rows + 3) = 21 picture targets for it.
std::string picture_grid_scene(const fs::path& picture) {
  return R"({"screen":"apps","w":320,"h":240,"objects":[
      {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
       "row_gap":6,"item_count":9},
      {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
      {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":")" +
         picture.string() + R"("}]})";
}

void write_picture(const fs::path& path) {
  const ByteBuffer pixels(4 * 4 * 3, 0x80);
  const ByteBuffer png = encode_png_smallest(pixels, 4, 4, 3, false);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
}

/// Scene a's slider b_x and scene a_b's slider x: both give the C name kav_a_b_x_get_info.
const std::pair<const char*, const char*> kCollidingScenes[] = {
    {"a", R"({"screen":"a","w":320,"h":240,"objects":[
        {"type":"slider","name":"b_x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"},
    {"a_b", R"({"screen":"a_b","w":320,"h":240,"objects":[
        {"type":"slider","name":"x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"},
};

struct BuildFixture {
  kav::testing::TempDir temp;
  std::vector<fs::path> scenes;
  TargetProfile profile = default_host_profile(PixelFormat::Rgb565);

  void add(std::string_view name, std::string_view text) {
    scenes.push_back(temp.write(std::string(name) + ".json", text));
  }
  ProjectPlanInputs inputs(PlanLayout layout) const {
    return plan_inputs(scenes, profile, BuildOptions{}, BuildRunner{.images = pipeline_test::production_images()},
                       std::move(layout));
  }
};

std::vector<std::string> codes_of(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> codes;
  for (const Diagnostic& d : diagnostics) codes.push_back(d.code);
  return codes;
}

/// Every header of `headers` is among the build's files, at its path with its text.
void expect_planned_files(const ProjectPlan& build, std::span<const GeneratedFile> headers) {
  for (const GeneratedFile& header : headers) {
    SCOPED_TRACE(header.path.string());
    const auto placed = std::find_if(build.files.begin(), build.files.end(),
                                     [&](const PlannedFile& file) { return file.path == header.path; });
    ASSERT_NE(placed, build.files.end());
    EXPECT_EQ(std::string(placed->bytes.begin(), placed->bytes.end()), header.text);
  }
}

std::vector<fs::path> paths_of(const ProjectPlan& build) {
  std::vector<fs::path> paths;
  for (const PlannedFile& file : build.files) paths.push_back(file.path);
  return paths;
}

// One check of the whole project: both findings come back, in this order, and stop the build
// with its findings (the command line's status 2, the daemon's failed reply).
TEST(ProjectPlan, ConflictsAndCapacityAreReportedTogetherInOrder) {
  BuildFixture p;
  p.add("a", rect_scene("home"));
  p.add("b", rect_scene("home"));
  ProjectPlanInputs in = p.inputs(NoFilesLayout{});
  in.options.project_limits.scene_count = 1;
  auto built = plan_project(in);
  ASSERT_FALSE(built.plan.has_value());
  EXPECT_EQ(built.plan.error().stop, PlanStop::Findings);
  EXPECT_EQ(codes_of(built.findings),
            (std::vector<std::string>{"KAVC-RS-SCENE-NAME-CONFLICT", "KAVC-RS-PROJECT-CAPACITY"}));
  const Diagnostic& capacity = built.findings.back();
  EXPECT_EQ(capacity.severity, Severity::Error);
  EXPECT_FALSE(capacity.file.has_value());
  EXPECT_FALSE(capacity.path.has_value());
  EXPECT_NE(capacity.message.find("MUB_KAV_MAX_SCENES"), std::string::npos) << capacity.message;
}

// A project over a limit alone is refused with the limit's text, which is also its last finding.
TEST(ProjectPlan, ALimitAloneRefusesTheProjectWithItsText) {
  BuildFixture p;
  p.add("a", rect_scene("home"));
  p.add("b", rect_scene("menu"));
  ProjectPlanInputs in = p.inputs(NoFilesLayout{});
  in.options.project_limits.scene_count = 1;
  auto built = plan_project(in);
  ASSERT_FALSE(built.plan.has_value());
  EXPECT_EQ(built.plan.error().stop, PlanStop::Refused);
  ASSERT_FALSE(built.findings.empty());
  EXPECT_EQ(built.findings.back().code, "KAVC-RS-PROJECT-CAPACITY");
  EXPECT_EQ(built.plan.error().message, built.findings.back().message);
  EXPECT_TRUE(built.plan.error().message.starts_with("Scene capacity check failed:")) << built.plan.error().message;
}

TEST(ProjectPlan, AProjectThatFitsIsReturnedWithItsWarnings) {
  BuildFixture p;
  p.add("a", R"({"screen":"home","w":160,"h":120,"objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,)"
             R"("bg_color":"#00FF00","events":[{"action":"goto","scene":5}]}]})");
  p.add("b", rect_scene("menu"));
  ProjectPlanInputs in = p.inputs(NoFilesLayout{});  // every limit 0: nothing is limited
  auto built = plan_project(in);
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  EXPECT_EQ(built.plan->project.scenes.size(), 2u);
  EXPECT_EQ(codes_of(built.findings), std::vector<std::string>{"KAVC-RS-GOTO-SCENE-UNKNOWN"});
  EXPECT_TRUE(built.plan->files.empty());
  in.options.project_limits.scene_count = 2;
  EXPECT_TRUE(plan_project(in).plan.has_value());
}

/// A catalog in which "title" has no Arabic text: localising a scene that names it to "ar"
/// warns once and falls back to English.
Localization arabic_falling_back(const BuildFixture& p) {
  const fs::path catalog =
      p.temp.write("cat.json", R"({"_meta":{"fallback_locale":"en"},"en":{"title":"Settings"},"ar":{}})");
  return Localization{catalog, "ar", std::nullopt, false};
}

// The build localises the scenes itself; its one outcome tells the localisation's warnings
// first, passed or stopped, each of its stage, for a road that prints them apart.
TEST(ProjectPlan, TheOutcomeTellsTheLocalisationsWarningsFirst) {
  BuildFixture fits;
  fits.add("a", R"({"screen":"home","w":160,"h":120,"objects":[{"type":"rect","name":"$i18n:title","x":0,"y":0,)"
                R"("w":16,"h":16,"bg_color":"#00FF00","events":[{"action":"goto","scene":5}]}]})");
  const Localization localization = arabic_falling_back(fits);
  ProjectPlanInputs in = fits.inputs(NoFilesLayout{});
  in.options.localization = &localization;
  auto built = plan_project(in);
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  EXPECT_EQ(codes_of(built.findings),
            (std::vector<std::string>{"KAVC-RS-I18N-MISSING", "KAVC-RS-GOTO-SCENE-UNKNOWN"}));
  EXPECT_EQ(built.findings.front().stage, FindingStage::Localization);
  // The compiled screen is the localised one: its object carries the English name.
  EXPECT_EQ(built.plan->project.scenes.front().document["objects"][0]["name"], "Settings");

  BuildFixture broken;
  broken.add("a", R"({"screen":"home","w":160,"h":120,"objects":[{"type":"no-such-widget","name":"$i18n:title"}]})");
  const Localization broken_localization = arabic_falling_back(broken);
  ProjectPlanInputs failing = broken.inputs(NoFilesLayout{});
  failing.options.localization = &broken_localization;
  auto failed = plan_project(failing);
  ASSERT_FALSE(failed.plan.has_value());
  EXPECT_EQ(failed.plan.error().stop, PlanStop::Findings);
  EXPECT_TRUE(failed.plan.error().stopped_on_findings());
  ASSERT_GE(failed.findings.size(), 2u);
  EXPECT_EQ(failed.findings.front().code, "KAVC-RS-I18N-MISSING");
  EXPECT_EQ(failed.findings.front().stage, FindingStage::Localization);
  EXPECT_TRUE(has_error(failed.findings));
}

// However many screens a build compiles, each file of its components folder is read once: by
// the folder's one load, which every screen's load, the localisation (or the warning that
// there is none) and the placing of findings in the files as written take.
TEST(ComponentsFolderReads, EachFileIsReadOncePerBuild) {
  const struct {
    const char* label;
    bool localized;
  } cases[] = {{"as written", false}, {"localised", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BuildFixture p;
    p.temp.write("comp/card.json", R"({"objects": [
  {"type": "label", "w": 100, "h": 20, "text": "$i18n:card.missing", "fg_color": "#FFFFFF"}
 ]})");
    p.temp.write("comp/badge.json", R"({"objects": [{"type": "rect", "w": 8, "h": 8, "bg_color": "#FF0000"}]})");
    for (const std::string screen : {"home", "settings", "about"})
      p.add(screen, R"({"screen":")" + screen +
                        R"(","w":160,"h":120,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                        R"("objects":[{"use":"card","x":0,"y":0},{"use":"badge","x":20,"y":40}]})");
    const Localization localization{p.temp.write("cat.json", R"({"en":{"other":"Other"}})"), "en", std::nullopt,
                                    false};
    BuildOptions options{.components_dir = p.temp / "comp"};
    if (c.localized) options.localization = &localization;
    const FileReads reads = FileReads().recorded();
    const BuildRunner runner{.images = pipeline_test::production_images(), .reads = reads};
    auto built = plan_project(plan_inputs(p.scenes, p.profile, options, runner, NoFilesLayout{}));
    ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
    // The definition's "$i18n:" text is told in its own file, placed there from the one load.
    std::vector<Diagnostic> told = built.findings;
    const std::vector<Diagnostic> warnings = take_localization_warnings(told);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].code, c.localized ? "KAVC-RS-I18N-MISSING" : "KAVC-RS-I18N-NO-CATALOG");
    EXPECT_EQ(warnings[0].file, (p.temp / "comp/card.json").string());
    EXPECT_TRUE(warnings[0].range.has_value());
    for (const char* file : {"card.json", "badge.json"})
      EXPECT_EQ(dependency_whole_reads(reads, p.temp / "comp" / file), 1u) << file;
    for (const fs::path& scene : p.scenes) EXPECT_EQ(dependency_whole_reads(reads, scene), 1u) << scene;
  }
}

// A build reads each scene file once, whatever it does with it: the scan for "$i18n:" texts of
// a build given no catalog (or the localisation), the load, the seed and the ranges of its
// findings all take that one text. Pack, the one screen of compile, and diagnose's report alike.
TEST(SceneReads, EachSceneFileIsReadOncePerBuild) {
  const auto report = [](ProjectCompileResult) -> std::expected<PlannedReport, std::string> {
    return PlannedReport{"report"};
  };
  const struct {
    const char* label;
    PlanLayout layout;
    bool localized;
  } cases[] = {
      {"pack", NoFilesLayout{}, false},
      {"pack, localised", NoFilesLayout{}, true},
      {"one screen", OneScreenLayout{}, false},
      {"one screen, localised", OneScreenLayout{}, true},
      {"a report", ReportLayout{.report = report}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    BuildFixture p;
    // A label too narrow for its text and a key the catalog lacks: findings placed in the text.
    p.add("home", R"({"screen":"home","w":160,"h":120,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                  R"("objects":[{"type":"label","x":0,"y":0,"w":8,"h":20,"text":"$i18n:home.title",)"
                  R"("fg_color":"#FFFFFF"}]})");
    const Localization localization{p.temp.write("cat.json", R"({"en":{"other":"Other"}})"), "en", std::nullopt,
                                    false};
    BuildOptions options;
    if (c.localized) options.localization = &localization;
    const FileReads reads = FileReads().recorded();
    const BuildRunner runner{.images = pipeline_test::production_images(), .reads = reads};
    BuildOutcome built = plan_project(plan_inputs(p.scenes, p.profile, options, runner, c.layout));
    ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
    ASSERT_FALSE(built.findings.empty());
    for (const Diagnostic& d : built.findings) EXPECT_TRUE(d.range.has_value()) << d.code;
    EXPECT_EQ(dependency_whole_reads(reads, p.scenes.front()), 1u);
  }
}

// A compile context is one more source of a build's options: the build it asks for localises
// the context's scenes and the definitions of its components folder itself, so their missing
// keys are placed where they are written; a scene that cannot be read stops it with that alone.
TEST(ContextBuildOptions, AContextsBuildLocalisesAndPlacesAsTheOptionsWrittenOut) {
  BuildFixture p;
  p.temp.write("comp/card.json", R"({"objects": [
  {"type": "label", "w": 100, "h": 20, "text": "$i18n:card.missing", "fg_color": "#FFFFFF"}
 ]})");
  p.add("home", R"({"screen":"home","w":160,"h":120,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                R"("objects":[{"type":"label","x":0,"y":0,"w":100,"h":20,"text":"$i18n:home.missing",)"
                R"("fg_color":"#FFFFFF"},{"use":"card","x":20,"y":40}]})");
  CompileContext context;
  context.scenes = p.scenes;
  context.components_dir = p.temp / "comp";
  const fs::path catalog = p.temp.write("cat.json", R"({"en":{"other":"Other"}})");
  context.localization = Localization{catalog, "en", std::nullopt, false};
  context.slot_limits.max_font_packs = 3;
  context.project_limits.scene_count = 4;
  context.passes.rect_merge = false;
  context.deployable = true;

  OpenedContext opened{.context = context, .profile = p.profile, .file = p.temp / "app.context.json"};
  const BuildOptions options = context_build_options(opened);
  EXPECT_EQ(options.components_dir, context.components_dir);
  EXPECT_EQ(options.localization, &*opened.context.localization);
  EXPECT_EQ(options.slot_limits, context.slot_limits);
  EXPECT_EQ(options.project_limits, context.project_limits);
  EXPECT_EQ(options.passes, context.passes);
  EXPECT_TRUE(options.deployable);
  // The context file is a file the build read: no output may replace it.
  EXPECT_EQ(options.read_files, std::vector<fs::path>{p.temp / "app.context.json"});

  const BuildRunner runner{.images = pipeline_test::production_images()};
  auto built = plan_project(plan_inputs(p.scenes, p.profile, options, runner, NoFilesLayout{}));
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  std::map<std::string, const Diagnostic*> missing;
  for (const Diagnostic& d : built.findings)
    if (d.code == "KAVC-RS-I18N-MISSING" && d.file) missing[fs::path(*d.file).filename().string()] = &d;
  ASSERT_EQ(missing.size(), 2u);
  // The scene's key on its object, the definition's in the definition's own file.
  EXPECT_EQ(missing.at("home.json")->object_index, 0u);
  EXPECT_EQ(missing.at("home.json")->screen, "home");
  EXPECT_TRUE(missing.at("home.json")->range.has_value());
  EXPECT_EQ(missing.at("card.json")->path, "$.objects[0].text");
  ASSERT_TRUE(missing.at("card.json")->range.has_value());
  EXPECT_EQ(missing.at("card.json")->range->start.line, 1u);

  // A scene of the context that cannot be read: its one finding, no localisation warning.
  opened.context.scenes.push_back(p.temp / "gone.json");
  auto unreadable = plan_project(plan_inputs(opened.context.scenes, p.profile, context_build_options(opened), runner,
                                             NoFilesLayout{}));
  ASSERT_FALSE(unreadable.plan.has_value());
  EXPECT_EQ(codes_of(unreadable.findings), std::vector<std::string>{"KAVC-RS-I18N-SOURCE"});
}

/// `count` screens, each showing a picture of its own beside a rectangle.
void add_picture_screens(BuildFixture& p, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = "s" + std::to_string(i);
    write_picture(p.temp / (name + ".png"));
    p.add(name, R"({"screen":")" + name + R"(","w":160,"h":120,"objects":[)"
                R"({"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"},)"
                R"({"type":"image","x":20,"y":20,"w":4,"h":4,"image":")" + name + R"(.png"}]})");
  }
}

// pack compiles its scenes on the jobs it is given, and every file it plans (scene members,
// reports, headers, sidecars, bundle, dependency file) has the bytes of a one-job pack.
TEST(ProjectPlan, APackCompilesOnTheJobsItIsGivenWithTheBytesOfOneJob) {
  BuildFixture p;
  add_picture_screens(p, 6);
  const fs::path out = p.temp / "out";
  const SceneFoldersLayout layout{out / "app.kavb", out, out / "app.d", out / "app_kav.h", "app"};
  std::map<unsigned, BuildOutcome> plans;
  for (const unsigned jobs : {1u, 4u}) {
    ProjectPlanInputs in = p.inputs(layout);
    in.runner.jobs = jobs;
    plans.emplace(jobs, plan_project(in));
  }
  ASSERT_TRUE(plans.at(1).plan.has_value()) << plans.at(1).plan.error().message;
  ASSERT_TRUE(plans.at(4).plan.has_value()) << plans.at(4).plan.error().message;
  const ProjectPlan& one = *plans.at(1).plan;
  const ProjectPlan& four = *plans.at(4).plan;
  ASSERT_EQ(paths_of(one), paths_of(four));
  for (std::size_t i = 0; i < one.files.size(); ++i) {
    SCOPED_TRACE(one.files[i].path.string());
    EXPECT_TRUE(one.files[i].bytes == four.files[i].bytes);
  }
  ASSERT_TRUE(one.depfile.has_value() && four.depfile.has_value());
  EXPECT_EQ(one.depfile->dependencies, four.depfile->dependencies);
  EXPECT_EQ(plans.at(1).findings, plans.at(4).findings);
}

// The scenes of a parallel compile read through one record: the output check refuses a bundle
// over a picture whichever thread read it.
TEST(ProjectPlan, TheOutputCheckSeesThePicturesEveryWorkerRead) {
  BuildFixture p;
  add_picture_screens(p, 4);
  for (int i = 0; i < 4; ++i) {
    const fs::path picture = p.temp / ("s" + std::to_string(i) + ".png");
    SCOPED_TRACE(picture.string());
    ProjectPlanInputs in = p.inputs(BundleFileLayout{picture});
    in.runner.jobs = 4;
    auto built = plan_project(in);
    ASSERT_FALSE(built.plan.has_value());
    EXPECT_EQ(built.plan.error().stop, PlanStop::OutputOverInput);
    EXPECT_EQ(built.plan.error().message,
              "output " + picture.string() + " is the input " + picture.string() + "; choose another output path");
  }
}

// Grid and image targets are one figure, checked against the runtime's pool by the compile
// itself: every layout stops on the same finding, a header asked for or not.
TEST(ProjectPlan, ImageTargetsOverThePoolStopTheCompileOnEveryLayout) {
  BuildFixture p;
  const fs::path picture = p.temp / "photo.png";
  write_picture(picture);
  p.add("apps", picture_grid_scene(picture));
  const struct {
    const char* name;
    PlanLayout layout;
  } cases[] = {
      {"check only", NoFilesLayout{}},
      {"daemon build without a header", BundleFolderLayout{p.temp / "out", std::nullopt}},
      {"daemon build with a header", BundleFolderLayout{p.temp / "out", "app"}},
      {"pack without a header", SceneFoldersLayout{p.temp / "app.kavb"}},
      {"pack with a header", SceneFoldersLayout{p.temp / "app.kavb", std::nullopt, std::nullopt, p.temp / "app.h"}},
      {"one scene's files", FlatSceneLayout{p.temp / "flat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectPlanInputs in = p.inputs(c.layout);
    in.options.slot_limits.max_dynamic_image_targets = 20;
    auto built = plan_project(in);
    ASSERT_FALSE(built.plan.has_value());
    EXPECT_EQ(built.plan.error().stop, PlanStop::Findings);
    ASSERT_FALSE(built.findings.empty());
    const Diagnostic& last = built.findings.back();
    EXPECT_EQ(last.code, "KAVC-RS-DYNAMIC-IMAGE-CAPACITY");
    EXPECT_EQ(last.message, "dynamic image targets exceed runtime capacity: required=21 max=20");
    EXPECT_EQ(last.severity, Severity::Error);
    in.options.slot_limits.max_dynamic_image_targets = 21;
    EXPECT_TRUE(plan_project(in).plan.has_value());
  }
}

// The generated C names are planned on every road, whether or not a header is written.
TEST(ProjectPlan, GeneratedCNamesThatCollideRefuseEveryLayout) {
  BuildFixture p;
  for (const auto& [name, text] : kCollidingScenes) p.add(name, text);
  const struct {
    const char* name;
    PlanLayout layout;
  } cases[] = {
      {"check only", NoFilesLayout{}},
      {"daemon pack", BundleFileLayout{p.temp / "out.kavb"}},
      {"daemon build", BundleFolderLayout{p.temp / "out", std::nullopt}},
      {"pack", SceneFoldersLayout{p.temp / "app.kavb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = plan_project(p.inputs(c.layout));
    ASSERT_FALSE(built.plan.has_value());
    // A finding like every other refusal of the compile, on the object the user named.
    EXPECT_EQ(built.plan.error().stop, PlanStop::Findings);
    ASSERT_FALSE(built.findings.empty());
    const Diagnostic& clash = built.findings.back();
    EXPECT_EQ(clash.code, "KAVC-RS-C-NAME-COLLISION");
    EXPECT_EQ(clash.message,
              "generated C name kav_a_b_x_get_info of slider \"x\" in scene \"a_b\" collides with the one of "
              "slider \"b_x\" in scene \"a\"; rename one of them");
    EXPECT_TRUE(clash.file.has_value());
  }
}

TEST(ProjectPlan, AFileOverAnInputIsRefusedBeforeAnythingIsWritten) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  auto built = plan_project(p.inputs(BundleFileLayout{p.scenes.front()}));
  ASSERT_FALSE(built.plan.has_value());
  EXPECT_EQ(built.plan.error().stop, PlanStop::OutputOverInput);
  EXPECT_EQ(built.plan.error().message, "output " + p.scenes.front().string() + " is the input " +
                                       p.scenes.front().string() + "; choose another output path");
}

// The layouts place the same bundle and api document; each in its own order of files.
TEST(ProjectPlan, TheLayoutsPlaceTheSameBytesInTheirOwnOrder) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  p.add("menu", rect_scene("menu"));
  const fs::path out = p.temp / "out";
  auto daemon = plan_project(p.inputs(BundleFolderLayout{out, "app"}));
  ASSERT_TRUE(daemon.plan.has_value()) << daemon.plan.error().message;
  std::vector<fs::path> expected{out / "bundle.kavb", out / "bundle.api.json"};
  for (const char* scene : {"scene0/home", "scene1/menu"})
    for (const char* kind : {"_binds.h", "_actions.h", "_objects.h", "_templates.h"})
      expected.push_back(out / (std::string(scene) + kind));
  expected.push_back(out / "app_kav.h");
  EXPECT_EQ(paths_of(*daemon.plan), expected);

  auto pack = plan_project(p.inputs(SceneFoldersLayout{out / "app.kavb", out, std::nullopt, out / "app_kav.h", "app"}));
  ASSERT_TRUE(pack.plan.has_value()) << pack.plan.error().message;
  ASSERT_FALSE(pack.plan->files.empty());
  EXPECT_EQ(pack.plan->files.back().path, out / "app.kavb");
  EXPECT_EQ(pack.plan->files.back().bytes, daemon.plan->files.front().bytes);
  const auto find = [&](const fs::path& path) -> const ByteBuffer* {
    for (const PlannedFile& file : pack.plan->files)
      if (file.path == path) return &file.bytes;
    return nullptr;
  };
  ASSERT_NE(find(out / "app_kav.api.json"), nullptr);
  EXPECT_EQ(*find(out / "app_kav.api.json"), daemon.plan->files[1].bytes);
  for (std::size_t i = 2; i < daemon.plan->files.size(); ++i) {
    SCOPED_TRACE(daemon.plan->files[i].path.string());
    ASSERT_NE(find(daemon.plan->files[i].path), nullptr);
    EXPECT_EQ(*find(daemon.plan->files[i].path), daemon.plan->files[i].bytes);
  }
}

// A lone screen's headers are the ones its name check planned, placed in its output folder:
// the same paths and bytes as planning them there, whether or not the scene is linked.
TEST(ProjectPlan, ALoneScreenPlacesTheHeadersItsNameCheckPlanned) {
  BuildFixture p;
  p.add("a", kCollidingScenes[0].second);
  const fs::path out = p.temp / "out";
  for (const FlatSceneLayout& layout : {FlatSceneLayout{out}, FlatSceneLayout{out, p.temp / "app.kavb"}}) {
    SCOPED_TRACE(layout.bundle ? "linked" : "member");
    auto build = plan_project(p.inputs(layout));
    ASSERT_TRUE(build.plan.has_value()) << build.plan.error().message;
    Result<std::vector<GeneratedFile>> planned = plan_compiled_scene_headers(build.plan->project.scenes.front(), out);
    ASSERT_TRUE(planned.has_value());
    ASSERT_EQ(planned->size(), 4u);
    expect_planned_files(*build.plan, *planned);
  }
}

// A project's screen headers are the ones its name check planned, placed beside the
// application header: the same paths and bytes as planning every header afresh.
TEST(ProjectPlan, AProjectPlacesTheHeadersItsNameCheckPlanned) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  p.add("a", kCollidingScenes[0].second);
  const fs::path out = p.temp / "out";
  auto build = plan_project(p.inputs(BundleFolderLayout{out, "app"}));
  ASSERT_TRUE(build.plan.has_value()) << build.plan.error().message;
  BundleApiHeaderInput api;
  api.symbol = "app";
  api.image_cache_disabled = !build.plan->profile.image_cache_enabled;
  api.dynamic_image_slots = build.plan->project.requirements.dynamic_image_slots;
  Result<std::vector<GeneratedFile>> afresh =
      plan_compiled_project_headers(build.plan->project.scenes, out, out / "app_kav.h", std::move(api));
  ASSERT_TRUE(afresh.has_value()) << afresh.error().message;
  ASSERT_EQ(afresh->size(), 9u);
  expect_planned_files(*build.plan, *afresh);
}

// The committed files are the plan's, folders made; a folder in the way names its file.
TEST(ProjectPlan, ACommitWritesThePlanOrNamesTheFileItCouldNotPlace) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  const fs::path out = p.temp / "deep" / "out";
  auto built = plan_project(p.inputs(BundleFolderLayout{out, std::nullopt}));
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  ASSERT_TRUE(commit_plan(*built.plan).has_value());
  for (const PlannedFile& file : built.plan->files) {
    std::ifstream in(file.path, std::ios::binary);
    EXPECT_EQ(ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), file.bytes)
        << file.path;
  }
  fs::remove(out / "bundle.api.json");
  fs::create_directories(out / "bundle.api.json" / "inner");
  fs::remove(out / "bundle.kavb");
  auto blocked = commit_plan(*built.plan);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().step, AtomicCommitFailure::Step::InTheWay);
  EXPECT_EQ(blocked.error().path, out / "bundle.api.json");
  EXPECT_FALSE(fs::exists(out / "bundle.kavb"));
}

// The dependency file is the plan's last file, after the bundle it names, and is written with
// the rest: always, never kept as it was, so a build system sees its target made.
TEST(ProjectPlan, TheDependencyFileIsTheLastFileOfTheBatch) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  const fs::path out = p.temp / "out";
  auto built = plan_project(p.inputs(SceneFoldersLayout{out / "app.kavb", out / "gen", out / "app.d"}));
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  ASSERT_GE(built.plan->files.size(), 2u);
  const PlannedFile& rule = built.plan->files.back();
  EXPECT_EQ(rule.path, out / "app.d");
  EXPECT_FALSE(rule.keep_if_unchanged);
  EXPECT_EQ(built.plan->files[built.plan->files.size() - 2].path, out / "app.kavb");
  EXPECT_EQ(std::string(rule.bytes.begin(), rule.bytes.end()),
            (out / "app.kavb").string() + ": " + fs::canonical(p.temp / "home.json").string() + "\n");
  ASSERT_TRUE(commit_plan(*built.plan).has_value());
  EXPECT_TRUE(fs::is_regular_file(out / "app.d"));
}

// A scene's manifest whose folder is taken by a file is reported, and nothing of the plan
// is written, the bundle included.
TEST(ProjectPlan, AManifestThatCannotBePlacedIsReportedAndNothingIsWritten) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  const fs::path out = p.temp / "out";
  auto built = plan_project(p.inputs(SceneFoldersLayout{out / "app.kavb", out / "gen"}));
  ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
  const auto manifest = std::find_if(built.plan->files.begin(), built.plan->files.end(), [](const PlannedFile& file) {
    return file.path.filename().string().ends_with(".manifest.md");
  });
  ASSERT_NE(manifest, built.plan->files.end());
  p.temp.write(fs::relative(manifest->path.parent_path(), p.temp.root()).string(), "a file where a folder should be");
  auto blocked = commit_plan(*built.plan);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().error.kind, ErrorKind::Io);
  EXPECT_FALSE(fs::exists(out / "app.kavb"));
}

TEST(ProjectPlan, InputsThatCannotBuildAreRefusedInPacksOrder) {
  BuildFixture p;
  p.add("home", rect_scene("home"));
  TargetProfile uncached = p.profile;
  uncached.image_cache_enabled = false;
  const struct {
    const char* name;
    bool no_scene;
    std::optional<std::uint32_t> cache_bytes;
    SceneFoldersLayout layout;
    std::string message;
  } cases[] = {
      {"no scene, no output", true, std::nullopt, SceneFoldersLayout{}, "bundle compilation requires at least one scene"},
      {"cache conflict before the symbol", false, 4096, SceneFoldersLayout{std::nullopt, {}, {}, {}, "1x"},
       "disabled image cache conflicts with a positive --image-cache-bytes; select cached or region decoding"},
      {"symbol before the output", false, 0, SceneFoldersLayout{std::nullopt, {}, {}, {}, "1x"},
       "--symbol must be a C identifier"},
      {"no output", false, std::nullopt, SceneFoldersLayout{}, "bundle compilation requires -o/--output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectPlanInputs in = plan_inputs(c.no_scene ? std::span<const fs::path>() : std::span<const fs::path>(p.scenes),
                                       uncached, BuildOptions{.image_cache_bytes = c.cache_bytes},
                                       BuildRunner{.images = pipeline_test::production_images()}, c.layout);
    auto built = plan_project(in);
    ASSERT_FALSE(built.plan.has_value());
    EXPECT_EQ(built.plan.error().stop, PlanStop::Invalid);
    EXPECT_EQ(built.plan.error().message, c.message);
  }
}

// A road that compiles without writing reads a build's outcome as one result: a build stopped
// otherwise than by the scenes keeps the warnings it has and says why after them, causes
// included; a stop on the scenes' findings is told by the findings alone.
TEST(CompileResultOf, AStopNotAboutTheScenesEndsTheFindingsAsOne) {
  const std::vector<Diagnostic> warnings{make_diagnostic(kI18nNoCatalog, "scenes hold texts")};
  std::vector<Diagnostic> refused = warnings;
  refused.push_back(make_diagnostic(kBinaryCode, "bundle is over the profile's limit"));
  const struct {
    const char* name;
    PlanStop stop;
    std::string message;
    std::vector<std::string> causes;
    std::vector<Diagnostic> findings;
    std::vector<std::string> messages;
  } cases[] = {
      {"findings", PlanStop::Findings, "", {}, refused, {"scenes hold texts", "bundle is over the profile's limit"}},
      {"refused", PlanStop::Refused, "bundle is over the profile's limit", {}, refused,
       {"scenes hold texts", "bundle is over the profile's limit"}},
      {"invalid", PlanStop::Invalid, "bundle compilation requires at least one scene", {}, warnings,
       {"scenes hold texts", "bundle compilation requires at least one scene"}},
      {"failed, with causes", PlanStop::Failed, "failed to write app.d", {"disk full", "EIO"}, {},
       {"failed to write app.d: disk full: EIO"}},
      {"output over input", PlanStop::OutputOverInput, "output is an input", {}, warnings,
       {"scenes hold texts", "output is an input"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanFailure failure{.stop = c.stop, .message = c.message, .causes = c.causes};
    ProjectCompileResult result = compile_result_of(BuildOutcome{.findings = c.findings, .plan = std::unexpected(failure)});
    ASSERT_FALSE(result.has_value());
    std::vector<std::string> messages;
    for (const Diagnostic& d : result.error()) messages.push_back(d.message);
    EXPECT_EQ(messages, c.messages);
    if (!failure.stopped_on_findings()) {
      EXPECT_EQ(result.error().back().code, "KAVC-RS-BINARY");
    }
  }

  // A build that passed hands its project on with its findings.
  BuildFixture p;
  p.add("home", R"({"screen":"home","w":160,"h":120,"objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,)"
                R"("bg_color":"#00FF00","events":[{"action":"goto","scene":5}]}]})");
  ProjectCompileResult passed = compile_result_of(plan_project(p.inputs(NoFilesLayout{})));
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(passed->scenes.size(), 1u);
  EXPECT_EQ(codes_of(passed->diagnostics), std::vector<std::string>{"KAVC-RS-GOTO-SCENE-UNKNOWN"});
}

// compile writes the single scene's files for one scene with none of a project's outputs and
// an output that is no bundle file; anything else takes pack's files.
TEST(CompileCommandLayout, OnlyOneSceneWithoutProjectOutputsTakesTheSingleScenesFiles) {
  struct Case {
    std::string_view name;
    std::size_t scenes = 1;
    SceneFoldersLayout asked{};
    bool disable_cache = false;
    bool single = false;
  };
  const Case cases[] = {
      {"one scene", 1, {}, false, true},
      {"a member output", 1, {.output = fs::path("out/a.ksb")}, false, true},
      {"KAVB is another extension", 1, {.output = fs::path("out/a.KAVB")}, false, true},
      {"a bundle output", 1, {.output = fs::path("out/a.kavb")}},
      {"two scenes", 2},
      {"no scene", 0},
      {"a generated-files folder", 1, {.gen_dir = fs::path("gen")}},
      {"a dependency file", 1, {.depfile = fs::path("a.d")}},
      {"an application header", 1, {.api_header = fs::path("api.h")}},
      {"a dynamic font symbol", 1, {.dynamic_font_symbol = "font"}},
      {"the image cache turned off", 1, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanLayout layout = compile_command_layout(c.scenes, c.asked, c.disable_cache);
    ASSERT_EQ(std::holds_alternative<FlatSceneLayout>(layout), c.single);
    if (c.single) EXPECT_EQ(std::get<FlatSceneLayout>(layout).output, c.asked.output);
    else EXPECT_EQ(std::get<SceneFoldersLayout>(layout).output, c.asked.output);
  }
}

// A scene's stored bytes by what they hold, read from its records: a picture whose file name
// says "bake" is a picture, and only the tiles the static bake made are baked.
TEST(SceneStorage, CountsFontsPicturesAndBakedTilesByWhatTheyAre) {
  BuildFixture p;
  write_picture(p.temp / "bakery.png");
  // A static background of many small shapes, which the bake turns into one tile, under a
  // picture and a label.
  std::string objects = R"([{"type":"rect","w":64,"h":48,"bg_color":"#203040"})";
  for (int i = 0; i < 24; ++i)
    objects += R"(,{"type":"rect","x":)" + std::to_string(2 * i) + R"(,"y":)" + std::to_string(i) +
               R"(,"w":5,"h":3,"radius":1,"bg_color":"#)" + (i % 2 ? "FF0000" : "00FF00") + "\"}";
  objects += R"(,{"type":"image","x":30,"y":20,"w":4,"h":4,"image":"bakery.png"})";
  objects += R"(,{"type":"label","x":0,"y":30,"w":40,"h":16,"text":"Hi","fg_color":"#FFFFFF"}])";
  p.add("home", R"({"screen":"home","w":64,"h":48,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
                R"("objects":)" + objects + "}");
  p.profile.static_bake_min_commands = 4;
  for (const bool bake : {true, false}) {
    SCOPED_TRACE(bake ? "baked" : "not baked");
    ProjectPlanInputs in = p.inputs(NoFilesLayout{});
    in.options.passes.static_bake = bake;
    auto built = plan_project(in);
    ASSERT_TRUE(built.plan.has_value()) << built.plan.error().message;
    const SceneIr& ir = built.plan->project.scenes.front().lowered;
    ASSERT_TRUE(ir.image_member.has_value());
    ASSERT_EQ(ir.font_members.size(), 1u);
    std::uint64_t tiles = 0;
    for (const auto& [id, plan] : ir.image_plans)
      if (plan.source == "<static bake>") tiles += plan.payload_bytes;
    EXPECT_EQ(tiles > 0, bake);
    const SceneStorage storage = scene_storage(built.plan->project.scenes.front());
    EXPECT_EQ(storage.font_bytes, ir.font_members.front().bytes.size());
    EXPECT_EQ(storage.image_bytes, ir.image_member->bytes.size());
    EXPECT_EQ(storage.baked_bytes, tiles);
    EXPECT_EQ(storage.other_bytes, 0u);
  }
}

// A member counts by its name's ending, whatever kind of member holds it: ".krb" as images,
// ".kfb" as fonts, any other ending, or a name too short for one, as other resources.
TEST(SceneStorage, SortsAMemberByItsNamesEnding) {
  struct Case {
    std::string name;
    std::uint64_t image, font, other;
  };
  const Case cases[] = {
      {"images.krb", 7, 0, 0}, {"sheet.kfb", 0, 7, 0}, {"tiles.bin", 0, 0, 7},
      {"images.KRB", 0, 0, 7}, {"krb", 0, 0, 7},       {"", 0, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompiledScene scene;
    scene.lowered.image_member = SceneImageMember{c.name, std::vector<std::uint8_t>(7, 0xAB), {}};
    const SceneStorage storage = scene_storage(scene);
    EXPECT_EQ(storage.image_bytes, c.image);
    EXPECT_EQ(storage.font_bytes, c.font);
    EXPECT_EQ(storage.other_bytes, c.other);
    EXPECT_EQ(storage.baked_bytes, 0u);
  }
}

// ---- The whole compile, through the plan -----------------------------------------------------

/// The project of `in` built with no file on `jobs`: its linked bundle, or the findings that
/// stopped it.
std::expected<LinkedBundle, std::vector<Diagnostic>> linked_project(ProjectPlanInputs in, unsigned jobs,
                                                                    bool deployable = false) {
  in.runner.jobs = jobs;
  in.options.deployable = deployable;
  BuildOutcome built = plan_project(in);
  if (!built.plan) return std::unexpected(std::move(built.findings));
  built.plan->project.diagnostics = std::move(built.findings);
  return std::move(built.plan->project);
}

// The parallel compile gives the bytes and the findings of one thread.
TEST(ProjectCompile, SerialAndParallelGiveTheSameBytes) {
  BuildFixture p;
  for (int i = 0; i < 6; ++i)
    p.add("s" + std::to_string(i),
          R"({"screen":"screen)" + std::to_string(i) +
              R"(","w":160,"h":120,"objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00",)"
              R"("events":[{"action":"goto","scene":)" + std::to_string(i + 1) + "}]}]}");
  auto serial = linked_project(p.inputs(NoFilesLayout{}), 1, true);
  auto parallel = linked_project(p.inputs(NoFilesLayout{}), 4, true);
  ASSERT_TRUE(serial.has_value());
  ASSERT_TRUE(parallel.has_value());
  EXPECT_EQ(serial->bundle, parallel->bundle);
  // The last scene's goto names scene 6 of six.
  ASSERT_EQ(serial->diagnostics.size(), 1u);
  EXPECT_EQ(serial->diagnostics[0].message, "goto target 6 does not exist in this compile (valid scene ids: 0..5)");
  EXPECT_EQ(serial->diagnostics, parallel->diagnostics);
}

TEST(ProjectCompile, MembersInLinkOrder) {
  BuildFixture p;
  p.add("a", rect_scene("home"));
  p.add("b", rect_scene("about"));
  auto plain = linked_project(p.inputs(NoFilesLayout{}), 1);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->members.size(), 2u);
  EXPECT_EQ(plain->members[1].name, "about.ksb");
  EXPECT_EQ(plain->members[1].id, 1);
  EXPECT_EQ(plain->bundle[4] | plain->bundle[5] << 8, kavb::version.major);
  EXPECT_EQ(plain->bundle[6] | plain->bundle[7] << 8, kavb::version.minor);
  auto deployable = linked_project(p.inputs(NoFilesLayout{}), 1, true);
  ASSERT_TRUE(deployable.has_value());
  std::vector<std::string> names;
  std::vector<std::uint16_t> kinds, ids;
  for (const BundleMember& m : deployable->members) {
    names.push_back(m.name);
    kinds.push_back(m.kind);
    ids.push_back(m.id);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"home.ksb", "about.ksb", "home.kmd", "about.kmd"}));
  EXPECT_EQ(kinds, (std::vector<std::uint16_t>{kavb::member_kind::ksb, kavb::member_kind::ksb, kavb::member_kind::kmd,
                                               kavb::member_kind::kmd}));
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0, 1, 0, 1}));
  EXPECT_EQ(deployable->bundle[6] | deployable->bundle[7] << 8, kavb::feature::deployable.minor);
}

TEST(ProjectCompile, ALoadFailureCompilesNothing) {
  BuildFixture p;
  p.add("a", rect_scene("home"));
  p.scenes.push_back(p.temp / "missing.json");
  auto result = linked_project(p.inputs(NoFilesLayout{}), 1);
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().size(), 1u);
  EXPECT_EQ(result.error()[0].code, "KAVC-RS-IO");
}

// The scenes load on the jobs given, and every scene's load failures come back in the order
// of the scenes, as a load on one thread gives them.
TEST(ProjectCompile, LoadFailuresOfAParallelLoadFollowTheScenesInOrder) {
  BuildFixture p;
  for (int i = 0; i < 8; ++i) {
    if (i % 3 == 0) p.scenes.push_back(p.temp / ("missing" + std::to_string(i) + ".json"));
    else if (i % 3 == 1) p.add("bad" + std::to_string(i), R"({"screen":"x","w":0,"h":120,"objects":[]})");
    else p.add("s" + std::to_string(i), rect_scene("screen" + std::to_string(i)));
  }
  auto serial = linked_project(p.inputs(NoFilesLayout{}), 1);
  auto parallel = linked_project(p.inputs(NoFilesLayout{}), 4);
  ASSERT_FALSE(serial.has_value());
  ASSERT_FALSE(parallel.has_value());
  ASSERT_GE(serial.error().size(), 6u);
  EXPECT_EQ(serial.error()[0].code, "KAVC-RS-IO");
  EXPECT_EQ(serial.error(), parallel.error());
}

TEST(ProjectCompile, MoreScenesThanSixteenBitIdsIsRefusedBeforeLoading) {
  BuildFixture p;
  p.scenes.assign(65537, fs::path("missing.json"));
  auto result = linked_project(p.inputs(NoFilesLayout{}), 1);
  ASSERT_FALSE(result.has_value());
  ASSERT_EQ(result.error().size(), 1u);
  EXPECT_EQ(result.error()[0].code, "KAVC-RS-PROJECT-SCENE-COUNT");
  EXPECT_EQ(result.error()[0].message,
            "project has 65537 scenes; scene ids are 16-bit, so one bundle holds at most 65536 scenes");
}

TEST(ProjectCompile, CompileErrorsOfEveryScene) {
  BuildFixture p;
  const std::string bad = R"({"screen":"x","w":160,"h":120,"screen_bg":"#12","objects":[]})";
  p.add("a", bad);
  p.add("b", rect_scene("fine"));
  p.add("c", bad);
  auto result = linked_project(p.inputs(NoFilesLayout{}), 2);
  ASSERT_FALSE(result.has_value());
  std::set<std::string> files;
  for (const Diagnostic& d : result.error())
    if (d.severity == Severity::Error && d.file) files.insert(fs::path(*d.file).filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"a.json", "c.json"}));
}

TEST(ProjectCompile, SeedIsTheCompactTextOfTheScene) {
  BuildFixture p;
  p.add("a", R"({ "w": 160, "screen": "one", "h": 120, "objects": [] })");
  p.add("b", R"({"screen":"one","w":160,"h":120,"objects":[]})");
  ProjectPlanInputs first = p.inputs(NoFilesLayout{});
  first.scenes = std::span(p.scenes).first(1);
  ProjectPlanInputs second = p.inputs(NoFilesLayout{});
  second.scenes = std::span(p.scenes).last(1);
  auto a = linked_project(first, 1);
  auto b = linked_project(second, 1);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->scenes[0].content_id_seed, b->scenes[0].content_id_seed);
  EXPECT_EQ(a->scenes[0].content_id_seed, crc32(R"({"h":120,"objects":[],"screen":"one","w":160})"));
}

std::string label_scene_with_font_budget(std::string_view budget) {
  return R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
         R"("font_max_bytes":)" + std::string(budget) +
         R"(,"objects":[{"type":"label","text":"Hello","w":100,"h":20,"fg_color":"#FFFFFF"}]})";
}

TEST(SceneFontBudget, MoreGlyphPacksThanTheRuntimeHoldsIsAFontError) {
  BuildFixture p;
  p.add("a", R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
             R"("objects":[{"type":"label","text":"A","w":100,"h":20,"fg_color":"#FFFFFF","font_size":12},)"
             R"({"type":"label","text":"B","y":30,"w":100,"h":20,"fg_color":"#FFFFFF","font_size":14}]})");
  ProjectPlanInputs in = p.inputs(NoFilesLayout{});
  in.options.slot_limits.max_font_packs = 1;
  auto compiled = linked_project(in, 1);
  ASSERT_FALSE(compiled.has_value());
  const Diagnostic& d = compiled.error().back();
  EXPECT_EQ(d.code, "KAVC-RS-FONT");
  EXPECT_EQ(d.message, "scene requires 2 font packs; runtime limit is 1");
}

TEST(SceneFontBudget, CompiledFontsAreMeasuredAgainstTheRootsBudget) {
  BuildFixture roomy;
  roomy.add("a", label_scene_with_font_budget("1000000"));
  auto fits = linked_project(roomy.inputs(NoFilesLayout{}), 1);
  ASSERT_TRUE(fits.has_value()) << fits.error()[0].message;
  ASSERT_EQ(fits->scenes[0].lowered.font_members.size(), 1u);
  const std::size_t font_bytes = fits->scenes[0].lowered.font_members[0].bytes.size();

  const struct {
    std::string budget;
    std::string message;
  } cases[] = {
      {std::to_string(font_bytes), ""},
      {std::to_string(font_bytes - 1), "compiled font resources require " + std::to_string(font_bytes) +
                                           " bytes, font_max_bytes is " + std::to_string(font_bytes - 1) +
                                           "; reduce the character corpus or authored font sizes"},
      {"0", "font_max_bytes must be a positive integer"},
      {"\"big\"", "font_max_bytes must be a positive integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    BuildFixture p;
    p.add("a", label_scene_with_font_budget(c.budget));
    auto compiled = linked_project(p.inputs(NoFilesLayout{}), 1);
    if (c.message.empty()) {
      EXPECT_TRUE(compiled.has_value());
      continue;
    }
    ASSERT_FALSE(compiled.has_value());
    const Diagnostic& d = compiled.error().back();
    EXPECT_EQ(d.code, "KAVC-RS-FONT-BUDGET");
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.path, "$.font_max_bytes");
  }
}

}  // namespace
}  // namespace kav
