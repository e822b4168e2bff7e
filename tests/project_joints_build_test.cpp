// Where the stages of a build meet the application's C, through the built kavc: the C names of
// all scenes of a project, the sidecars beside the headers, dropdowns and lists, the build
// manifest and the file stems of a pack, the single-scene build and its summary line, and the
// switches that must refuse rather than be ignored.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/krb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using kav::testing::TempDir;

constexpr const char* kJointsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// ---- C names across the scenes of a project -----------------------------------------------

TEST(ProjectJoints, CNamesThatMeetRefuseTheBuildBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenes;  // file, text
    bool pack;
    std::string message;
    std::string file;                 // the scene file blamed
    std::optional<std::string> path;  // the object whose name meets another
  };
  const Case cases[] = {
      {"scene a's object b_x and scene a_b's object x",
       {{"a.json", R"({"screen":"a","w":320,"h":240,"objects":[
          {"type":"slider","name":"b_x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"},
        {"a_b.json", R"({"screen":"a_b","w":320,"h":240,"objects":[
          {"type":"slider","name":"x","x":10,"y":10,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"level"}]})"}},
       true,
       "generated C name kav_a_b_x_get_info of slider \"x\" in scene \"a_b\" collides with the one of "
       "slider \"b_x\" in scene \"a\"; rename one of them",
       "a_b.json", "$.objects[0].name"},
      {"two objects declare template row",
       {{"rows.json", R"({"screen":"rows","w":320,"h":240,"objects":[
          {"type":"container","template":"row","x":0,"y":0,"w":100,"h":20,"bg_color":"#FF0000"},
          {"type":"container","template":"row","x":0,"y":30,"w":100,"h":20,"bg_color":"#00FF00"}]})"}},
       false, "template \"row\" is declared by two objects of the scene; give each template its own name",
       "rows.json", std::nullopt},
      {"the same, packed",
       {{"rows.json", R"({"screen":"rows","w":320,"h":240,"objects":[
          {"type":"container","template":"row","x":0,"y":0,"w":100,"h":20,"bg_color":"#FF0000"},
          {"type":"container","template":"row","x":0,"y":30,"w":100,"h":20,"bg_color":"#00FF00"}]})"}},
       true, "template \"row\" is declared by two objects of the scene; give each template its own name",
       "rows.json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args{c.pack ? "pack" : "build"};
    for (const auto& [file, text] : c.scenes) {
      write_file(dir / "src" / file, text);
      args.push_back((dir / "src" / file).string());
    }
    if (c.pack) {
      args.insert(args.end(), {"-o", (dir / "out/app.kavb").string(), "--api-header", (dir / "out/app.h").string()});
    } else {
      args.insert(args.end(), {"-o", (dir / "out").string()});
    }
    // Refused as every other compile refusal: the findings as JSON, status 2.
    const RunResult r = run_kavc(args);
    EXPECT_EQ(r.status, 2) << r.err;
    nlohmann::json errors = nlohmann::json::array();
    for (const nlohmann::json& finding : nlohmann::json::parse(r.err))
      if (finding["severity"] == "error") errors.push_back(finding);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_EQ(errors[0]["code"], "KAVC-RS-C-NAME-COLLISION");
    EXPECT_EQ(errors[0]["message"], c.message);
    EXPECT_EQ(errors[0]["file"], (dir / "src" / c.file).string());
    if (c.path) {
      EXPECT_EQ(errors[0]["path"], *c.path);
    } else {
      EXPECT_TRUE(errors[0]["path"].is_null()) << r.err;
    }
    EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
  }
}

// ---- sidecars --------------------------------------------------------------------------------

// A screen whose stem needs the C-name routine ("3d"), with a container moved at run time (its
// position becomes the component's value), a callback, a timeline, a slider, a label the
// application writes, and binds the compiler makes or the author reserved with "__".
constexpr const char* kSidecarScene = R"({"screen":"3d","w":320,"h":240,"font":"%FONT%","objects":[
  {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
   "bg_color":"#FF0000","callback":"go_back"},
  {"type":"slider","name":"level","x":10,"y":60,"w":100,"h":20,"fg_color":"#FFFFFF","bind":"speed"},
  {"type":"label","name":"title","x":10,"y":100,"w":100,"h":20,"fg_color":"#FFFFFF","text":"hi",
   "bind":"title_text"},
  {"type":"label","name":"note","x":10,"y":130,"w":100,"h":20,"fg_color":"#FFFFFF","text":"x","bind":"__secret"}],
 "timelines":{"slide-in":{"duration_ms":1000,"tracks":[
   {"target":"box","property":"x","keyframes":[{"time_ms":0,"value":0},{"time_ms":1000,"value":100}]}]}}})";

std::string with_font(std::string text) {
  const std::string marker = "%FONT%";
  text.replace(text.find(marker), marker.size(), kJointsFont);
  return text;
}

TEST(ProjectJoints, SidecarsNameOnlyTheFunctionsTheHeadersDefine) {
  TempDir dir;
  write_file(dir / "3d.json", with_font(kSidecarScene));
  const RunResult build = run_kavc({"build", (dir / "3d.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(build.status, 0) << build.err;
  const RunResult pack = run_kavc({"pack", (dir / "3d.json").string(), "-o", (dir / "app/app.kavb").string(),
                                   "--api-header", (dir / "app/app.h").string()});
  ASSERT_EQ(pack.status, 0) << pack.err;

  const std::string headers = headers_below(dir / "out");
  const nlohmann::json sidecar = read_json(dir / "out/3d.api.json");
  EXPECT_EQ(undefined_helpers(sidecar, headers), std::vector<std::string>{});
  EXPECT_EQ(undefined_helpers(read_json(dir / "app/app.api.json"), headers_below(dir / "app")),
            std::vector<std::string>{});

  const nlohmann::json& scene = sidecar.at("scenes").at(0);
  const nlohmann::json& box = scene.at("objects").at(0);
  ASSERT_EQ(box.at("name"), "box");
  const std::vector<std::string> helpers = box.at("helpers").get<std::vector<std::string>>();
  for (const char* name : {"kav__3d_box_get_info", "kav__3d_box_get_value", "kav__3d_box_set_value",
                           "kav__3d_box_get_x", "kav__3d_box_set_x"}) {
    EXPECT_NE(std::find(helpers.begin(), helpers.end(), name), helpers.end()) << name;
  }
  EXPECT_EQ(scene.at("callbacks").at(0).at("helper"), "kav__3d_event_is_go_back");
  EXPECT_EQ(scene.at("timelines").at(0).at("helpers").at(0), "kav__3d_timeline_slide_in_set_progress");
  // The binds the headers publish, and only those: the compiler's own and the author's "__" names stay inside.
  EXPECT_EQ(scene.at("binds"), nlohmann::json::parse(R"([{"bind_id": 2, "name": "speed"},
                                                        {"bind_id": 3, "name": "title_text"}])"));
  const std::string binds = read_file(dir / "out/3d_binds.h");
  EXPECT_NE(binds.find("#define KAV_BIND_SPEED 2\n#define KAV_BIND_TITLE_TEXT 3\n"), std::string::npos) << binds;
  EXPECT_EQ(binds.find("SECRET"), std::string::npos) << binds;

  const RunResult cc = compile_generated_c(dir.root(), dir / "out",
                                           "#include \"3d_binds.h\"\n#include \"3d_actions.h\"\n"
                                           "#include \"3d_objects.h\"\n#include \"3d_templates.h\"\n"
                                           "mub_err_t move(mub_kav_handle_t kav) {\n"
                                           "    return kav__3d_box_set_value(kav, 5);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

// ---- the build manifest and the file stems of a pack ------------------------------------------

TEST(ProjectJoints, APackNamesEveryFileOfASceneAfterOneStemAndTheManifestGivesTheImageHash) {
  TempDir dir;
  write_opaque_png(dir / "art/logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "rich.json", std::string(R"({"screen":"Rich Scene","w":64,"h":48,"font":")") + kJointsFont +
                                    R"(","objects":[
    {"type":"image","name":"logo","x":4,"y":5,"w":8,"h":6,"image":"art/logo.png"},
    {"type":"label","name":"title","x":4,"y":20,"w":50,"h":20,"fg_color":"#FFFFFF","text":"Hi"}]})");
  const RunResult r = run_kavc({"pack", (dir / "rich.json").string(), "-o", (dir / "out/app.kavb").string(),
                                "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_below(dir / "out/scene0"),
            (std::set<std::string>{"rich_scene.api.json", "rich_scene.execution.json", "rich_scene.kmd",
                                   "rich_scene.krb", "rich_scene.ksb", "rich_scene.manifest.md",
                                   "rich_scene_actions.h", "rich_scene_binds.h", "rich_scene_font0.kfb",
                                   "rich_scene_objects.h", "rich_scene_templates.h"}));

  // The manifest's image line carries the hash the resource member stores for the image.
  const ByteBuffer krb = read_bytes(dir / "out/scene0/rich_scene.krb");
  auto sections = parse_section_directory(format_catalog().krb, krb);
  ASSERT_TRUE(sections.has_value()) << sections.error().message();
  const auto table = sections->find(krb::section::res_table.type_code);
  ASSERT_NE(table, sections->end());
  const auto entry = RecordView<krb::resource_entry::Tag>::at(krb::resource_entry::structure, table->second.bytes);
  ASSERT_TRUE(entry.has_value());
  const auto hash = static_cast<std::uint32_t>(entry->get(krb::resource_entry::content_hash));
  EXPECT_NE(hash, 0u);
  char expected[32];
  std::snprintf(expected, sizeof expected, " hash=0x%08x `logo.png`", static_cast<unsigned>(hash));
  const std::string manifest = read_file(dir / "out/scene0/rich_scene.manifest.md");
  EXPECT_NE(manifest.find(expected), std::string::npos) << manifest;
}

// ---- dropdowns and lists ----------------------------------------------------------------------

// Option and item texts that C must receive byte for byte: quotes, a non-ASCII letter and a
// would-be trigraph.
constexpr const char* kTrickyTexts = R"("Off", "Auto \"x\"", "\u00dcn??/")";

TEST(ProjectJoints, DropdownsCompileAndTheirWrappersAndOptionTextsReachTheHeaders) {
  struct Case {
    std::string name;
    std::string extra;  // members added to the dropdown
    std::vector<std::string> want;
    std::string use;  // C that calls the generated API
  };
  const Case cases[] = {
      {"fixed options", R"(,"callback":"picked")",
       {"static const char *const kav_obj_dropdown_options_dd_mode[] = {\n    \"Off\",\n"
        "    \"Auto \\\"x\\\"\",\n    \"\\xc3\" \"\\x9c\" \"n\\?\\?/\",\n};\n",
        "static const kav_dropdown_config_t kav_obj_dropdown_dd_mode = {",
        ".kind = KAV_COMPONENT_KIND_DROPDOWN,", ".config = &kav_obj_dropdown_dd_mode, }, /* dropdown: mode */"},
       "mub_err_t pick(mub_kav_handle_t kav) { return kav_dd_mode_set_selected(kav, 2); }\n"},
      {"options the application rewrites", R"(,"dynamic_options":true,"option_text_max_bytes":24)",
       {"static const kav_dropdown_text_config_t kav_obj_dropdown_dd_mode = {",
        "    .option_text_max_bytes = 24,", ".kind = KAV_COMPONENT_KIND_DROPDOWN_DYNAMIC,",
        "static inline mub_err_t kav_dd_mode_set_options_text(mub_kav_handle_t kav, const char *const *options, "
        "size_t count)"},
       "mub_err_t rename(mub_kav_handle_t kav) {\n"
       "    static const char *const names[] = {\"a\", \"b\", \"c\"};\n"
       "    size_t count = 0;\n"
       "    mub_err_t err = kav_dd_mode_set_options_text(kav, names, 3);\n"
       "    return err != MUB_OK ? err : kav_dd_mode_get_option_count(kav, &count);\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "dd.json", std::string(R"({"screen":"dd","w":320,"h":240,"font":")") + kJointsFont +
                                    R"(","objects":[
      {"type":"dropdown","name":"mode","x":10,"y":10,"w":120,"h":30,"options":[)" + kTrickyTexts + "]" +
                                    c.extra + "}]}");
    const RunResult r = run_kavc({"build", (dir / "dd.json").string(), "-o", (dir / "out").string(), "--deployable"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string objects = read_file(dir / "out/dd_objects.h");
    for (const std::string& want : c.want) EXPECT_NE(objects.find(want), std::string::npos) << want << "\n" << objects;
    EXPECT_EQ(undefined_helpers(read_json(dir / "out/dd.api.json"), headers_below(dir / "out")),
              std::vector<std::string>{});
    const RunResult cc = compile_generated_c(dir.root(), dir / "out",
                                             "#include \"dd_actions.h\"\n#include \"dd_objects.h\"\n" + c.use);
    EXPECT_EQ(cc.status, 0) << cc.err;
  }
}

TEST(ProjectJoints, AListWhoseItemsOverflowItsViewportGetsItsRowTemplateAndItemTexts) {
  TempDir dir;
  // Six items in four visible rows: the runtime recycles the rows, so each list gets a one-text
  // row template, named after the list, or "row" for a list without a name.
  write_file(dir / "ls.json", std::string(R"({"screen":"ls","w":320,"h":240,"font":")") + kJointsFont +
                                  R"(","objects":[
    {"type":"list","name":"menu","x":10,"y":10,"w":120,"h":100,"item_height":25,"fg_color":"#FFFFFF",
     "items":[)" + kTrickyTexts + R"(,"4","5","6"]},
    {"type":"list","x":150,"y":10,"w":120,"h":100,"item_height":25,"fg_color":"#FFFFFF",
     "items":["3","4","5","6","4","5"]}]})");
  const RunResult r = run_kavc({"build", (dir / "ls.json").string(), "-o", (dir / "out").string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string objects = read_file(dir / "out/ls_objects.h");
  for (const char* want : {"static const char *const kav_obj_items_ls_menu[] = {\n    \"Off\",\n"
                           "    \"Auto \\\"x\\\"\",\n    \"\\xc3\" \"\\x9c\" \"n\\?\\?/\",\n",
                           "    .items = kav_obj_items_ls_menu,\n",
                           ".config = &kav_obj_list_ls_menu, }, /* list: menu */"})
    EXPECT_NE(objects.find(want), std::string::npos) << want << "\n" << objects;
  const std::string templates = read_file(dir / "out/ls_templates.h");
  for (const char* want : {"#define KAV_TEMPLATE_MENU_TEXT_SLOT 0\n", "#define KAV_TEMPLATE_ROW_TEXT_SLOT 0\n",
                           "#define KAV_TEMPLATE_ROW_ITEM_COUNT 6\n"})
    EXPECT_NE(templates.find(want), std::string::npos) << want << "\n" << templates;
  const RunResult cc = compile_generated_c(dir.root(), dir / "out",
                                           "#include \"ls_objects.h\"\n#include \"ls_templates.h\"\n"
                                           "mub_kav_list_t rows(mub_kav_handle_t kav, mub_kav_list_bind_cb_t cb) {\n"
                                           "    return kav_ls_menu_bind(kav, cb, NULL);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

// ---- the single-scene build ------------------------------------------------------------------

// A picture and a text: the build writes a resource member and a font member beside the scene.
void write_picture_scene(const TempDir& dir) {
  write_opaque_png(dir / "art/logo.png", 8, 6, 0x20, 0x80);
  write_file(dir / "pic.json", std::string(R"({"screen":"pic","w":64,"h":48,"font":")") + kJointsFont + R"(","objects":[
    {"type":"image","name":"logo","x":4,"y":5,"w":8,"h":6,"image":"art/logo.png"},
    {"type":"label","name":"title","x":4,"y":20,"w":50,"h":20,"fg_color":"#FFFFFF","text":"Hi"}]})");
}

TEST(ProjectJoints, ABuildOverItsBundleBudgetEndsWithTheBudgetFindingAndWritesNothing) {
  TempDir dir;
  write_picture_scene(dir);
  const RunResult r =
      run_kavc({"build", (dir / "pic.json").string(), "-o", (dir / "out").string(), "--bundle-max-bytes", "100"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("\"code\": \"KAVC-RS-BUNDLE-BUDGET\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(files_below(dir / "out"), std::set<std::string>{});
}

TEST(ProjectJoints, ABuildWithABundleWritesItsDescriptionAndCountsWhatItWrote) {
  TempDir dir;
  write_picture_scene(dir);
  const RunResult r = run_kavc({"build", (dir / "pic.json").string(), "-o", (dir / "out").string(), "--bundle",
                                (dir / "app/pic.kavb").string(), "--deployable"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json description = read_json(dir / "app/pic.api.json");
  EXPECT_EQ(description.at("artifact").at("bytes"), fs::file_size(dir / "app/pic.kavb"));
  EXPECT_EQ(description.at("scenes").at(0).at("stem"), "pic");
  EXPECT_EQ(undefined_helpers(description, headers_below(dir / "out")), std::vector<std::string>{});

  const auto size = [&](const char* name) { return std::to_string(fs::file_size(dir / "out" / name)); };
  for (const std::string& want : {" ksb_bytes=" + size("pic.ksb"), " image_bytes=" + size("pic.krb"),
                                 " font_bytes=" + size("pic_font0.kfb"), " kmd_bytes=" + size("pic.kmd"),
                                 " bundle_bytes=" + std::to_string(fs::file_size(dir / "app/pic.kavb"))})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

// ---- a shared font pack and the bundle budget ------------------------------------------------

/// Three screens in one font at one size: b asks for U+65E5 and c for U+672C, which the font
/// lacks; d asks for nothing it lacks.
void write_asking_screens(const fs::path& dir) {
  for (const auto& [screen, text] :
       {std::pair<std::string, std::string>{"b", "a\u65e5"}, {"c", "a\u672c"}, {"d", "a"}})
    write_file(dir / (screen + ".json"), R"({"screen":")" + screen + R"(","w":64,"h":48,"font":")" +
                                             std::string(kJointsFont) + R"(","objects":[
        {"type":"label","x":2,"y":2,"w":60,"h":20,"text":")" + text + R"(","fg_color":"#FFFFFF"}]})");
}

/// Each finding's code, its file's name and its message.
std::vector<std::string> finding_lines(const nlohmann::json& findings) {
  std::vector<std::string> lines;
  for (const nlohmann::json& finding : findings)
    lines.push_back(finding.at("code").get<std::string>() + " " +
                    (finding.at("file").is_string() ? fs::path(finding.at("file").get<std::string>()).filename().string()
                                                    : std::string("-")) +
                    " " + finding.at("message").get<std::string>());
  return lines;
}

// The screens of a project share one glyph pack, which lacks what every screen asked for: each
// screen's finding names the characters it asked for itself, in a pack and in diagnose alike.
TEST(ProjectJoints, EachScreenOfASharedPackNamesTheGlyphsItAskedFor) {
  TempDir dir;
  write_asking_screens(dir.root());
  const std::string font = std::string("font ") + kJointsFont + " @16px";
  const std::vector<std::string> expected{
      "KAVC-RS-TEXT-MISSING b.json " + font + ": missing U+65E5",
      "KAVC-RS-FONT-MISSING b.json " + font + " is missing 1 codepoint(s): U+65E5",
      "KAVC-RS-TEXT-MISSING c.json " + font + ": missing U+672C",
      "KAVC-RS-FONT-MISSING c.json " + font + " is missing 1 codepoint(s): U+672C",
  };
  RunOptions here;
  here.cwd = dir.root().string();
  const RunResult packed = run_kavc({"pack", "b.json", "c.json", "d.json", "-o", "app/ui.kavb"}, here);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(finding_lines(printed_findings(packed.err)), expected) << packed.err;
  const RunResult diagnosed = run_kavc({"diagnose", "b.json", "c.json", "d.json"}, here);
  ASSERT_EQ(diagnosed.status, 0) << diagnosed.err;
  EXPECT_EQ(finding_lines(nlohmann::json::parse(diagnosed.out)), expected) << diagnosed.out;
  // A screen built alone holds its own pack: it names what it lacks.
  const RunResult alone = run_kavc({"build", "b.json", "-o", "alone"}, here);
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(finding_lines(printed_findings(alone.err)),
            (std::vector<std::string>{expected[0], expected[1]}))
      << alone.err;
}

// pack and verify measure one bundle for one set of options: the members pack writes (the
// runtime metadata only with --deployable on both). A bundle over its budget keeps the
// screens' own findings, and the budget's finding follows them.
TEST(ProjectJoints, PackAndVerifyMeasureOneBundleAndABudgetKeepsTheScreensFindings) {
  TempDir dir;
  write_asking_screens(dir.root());
  RunOptions here;
  here.cwd = dir.root().string();
  const std::vector<std::string> scenes{"b.json", "c.json", "d.json"};
  const auto pack = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"pack"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    args.insert(args.end(), {"-o", "app/ui.kavb"});
    args.insert(args.end(), extra.begin(), extra.end());
    fs::remove_all(dir / "app");
    return run_kavc(args, here);
  };
  const auto verify = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"verify"};
    args.insert(args.end(), scenes.begin(), scenes.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = run_kavc(args, here);
    return std::pair{run, nlohmann::json::parse(run.out)};
  };
  for (const bool deployable : {false, true}) {
    SCOPED_TRACE(deployable ? "deployable" : "plain");
    const std::vector<std::string> with = deployable ? std::vector<std::string>{"--deployable"}
                                                     : std::vector<std::string>{};
    const RunResult unlimited = pack(with);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    const std::uint64_t bytes = fs::file_size(dir / "app" / "ui.kavb");
    const std::vector<std::string> screens_found = finding_lines(printed_findings(unlimited.err));
    ASSERT_EQ(screens_found.size(), 4u);

    // Exactly at the budget both pass, and verify reports the bundle pack wrote.
    std::vector<std::string> at = with;
    at.insert(at.end(), {"--bundle-max-bytes", std::to_string(bytes)});
    EXPECT_EQ(pack(at).status, 0);
    const auto [fits, fits_report] = verify(at);
    EXPECT_EQ(fits.status, 0) << fits.out << fits.err;
    EXPECT_EQ(fits_report.at("status"), "ok");
    EXPECT_EQ(fits_report.at("storage").at("total_bytes"), bytes) << fits_report.at("storage").dump();

    // One byte less: both refuse, with the same size, after the screens' own findings.
    std::vector<std::string> under = with;
    under.insert(under.end(), {"--bundle-max-bytes", std::to_string(bytes - 1)});
    const std::string over = "bundle requires " + std::to_string(bytes) + " bytes, bundle_max_bytes is " +
                             std::to_string(bytes - 1) + " (1 bytes over)";
    const RunResult refused = pack(under);
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "app" / "ui.kavb"));
    const nlohmann::json pack_found = printed_findings(refused.err);
    const auto [failed, failed_report] = verify(under);
    EXPECT_NE(failed.status, 0);
    EXPECT_EQ(failed_report.at("status"), "compile_error");
    for (const nlohmann::json& found : {pack_found, failed_report.at("diagnostics")}) {
      ASSERT_EQ(found.size(), 5u) << found.dump();
      const std::vector<std::string> lines = finding_lines(found);
      EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), screens_found);
      EXPECT_EQ(found[4].at("code"), "KAVC-RS-BUNDLE-BUDGET");
      EXPECT_NE(found[4].at("message").get<std::string>().find(over), std::string::npos) << found[4].dump();
    }
  }
}

// ---- switches that refuse rather than pass unnoticed ------------------------------------------

// Whoever runs it, the superuser included, the repair leaves a scene without write permission
// as it was.
TEST(ProjectJoints, DiagnoseFixLeavesAReadOnlySceneAlone) {
  TempDir dir;
  const std::string scene = "{\"screen\":\"main\",\"w\":320,\"h\":240,\"objects\":[\n"
                            "  {\"type\":\"rect\",\"x\":0,\"y\":0,\"w\":10,\"h\":10,\"bg_color\":\"red\"}\n]}\n";
  write_file(dir / "f.json", scene);
  fs::permissions(dir / "f.json", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  RunOptions in_dir;
  in_dir.cwd = dir.root().string();
  const RunResult r = run_kavc({"diagnose", "f.json", "--fix"}, in_dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: f.json: cannot apply fixes safely: f.json: scene is not a writable regular file\n");
  EXPECT_EQ(read_file(dir / "f.json"), scene);
  EXPECT_EQ(files_below(dir.root()), std::set<std::string>{"f.json"});
}

}  // namespace
}  // namespace kav::e2e
