// Generated C through the built kavc: build writes a scene's four headers
// beside its member, pack writes them per scene with the application API
// header and the dependency file, and the system C compiler accepts them
// against the stub runtime. docs writes the authoring reference and its
// check mode notices a stale file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// A box with an application callback and a timeline that slides it.
std::string headers_scene(std::string_view screen) {
  // The screen name is spliced into the JSON unescaped, so it must hold no quote or backslash. The
  // names go_back and slide_in reappear inside the generated C identifiers that the tests below
  // search for, so renaming them here means changing those strings too. Both keyframe values, 0
  // and 100, stay inside the range declared for x.
  return R"({"screen":")" + std::string(screen) + R"(","w":320,"h":240,"objects":[
    {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":20,"w":40,"h":30,
     "bg_color":"#FF0000","callback":"go_back"}],
  "timelines":{"slide_in":{"duration_ms":1000,"tracks":[
    {"target":"box","property":"x","keyframes":[{"time_ms":0,"value":0},{"time_ms":1000,"value":100}]}]}}})";
}

// Compiles `source` as C99 with warnings as errors against the stub runtime.
RunResult compile_c(const kav::testing::TempDir& dir, const fs::path& include, const std::string& source) {
  return compile_generated_c(dir.root(), include, source);
}

// The headers' stem comes from the screen name, not from the file name: menu.json holds the screen
// "Main Menu", which gives main_menu in file and function names and MAIN_MENU in macros. The text
// checks pin the exact spelling of the identifiers, and the compile at the end checks that the
// four headers work together in one source.
TEST(GeneratedHeaders, BuildWritesTheSceneHeadersBesideTheMember) {
  kav::testing::TempDir dir;
  write_file(dir / "menu.json", headers_scene("Main Menu"));
  const RunResult r = run_kavc({"build", (dir / "menu.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"main_menu_binds.h", "main_menu_actions.h", "main_menu_objects.h", "main_menu_templates.h"})
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / name)) << name;
  const std::string actions = read_file(dir / "out/main_menu_actions.h");
  EXPECT_NE(actions.find("static inline bool kav_main_menu_event_is_go_back("), std::string::npos) << actions;
  EXPECT_NE(actions.find("kav_main_menu_timeline_slide_in_play("), std::string::npos) << actions;
  // The handler's name is the prefix, "_on_" and the action, pasted in three parts.
  EXPECT_NE(actions.find("#define kav_main_menu_event_handler_name(name) "
                         "kav_main_menu_event_xcat3(KAV_MAIN_MENU_EVENT_HANDLER_PREFIX, _on_, name)\n"),
            std::string::npos)
      << actions;
  // The application's handler must match a prototype of the header, or the missing-prototype
  // error stops the compile.
  const RunResult cc = compile_c(dir, dir / "out",
                                 "#pragma GCC diagnostic error \"-Wmissing-prototypes\"\n"
                                 "#define KAV_GENERATE_WEAK_EVENT_HANDLERS\n"
                                 "#include \"main_menu_binds.h\"\n#include \"main_menu_actions.h\"\n"
                                 "#include \"main_menu_objects.h\"\n#include \"main_menu_templates.h\"\n"
                                 "void kav_main_menu_on_go_back(mub_kav_handle_t kav,\n"
                                 "        const kav_main_menu_call_event_t *event, void *user_ctx) {\n"
                                 "    (void)kav; (void)event; (void)user_ctx;\n}\n"
                                 "bool use(const mub_kav_event_t *event);\n"
                                 "mub_kav_err_t slide(mub_kav_handle_t kav);\n"
                                 "bool use(const mub_kav_event_t *event) {\n"
                                 "    return kav_main_menu_event_is_go_back(event) &&\n"
                                 "        kav_main_menu_dispatch_call((mub_kav_handle_t)0, event, NULL);\n}\n"
                                 "mub_kav_err_t slide(mub_kav_handle_t kav) {\n"
                                 "    return kav_main_menu_timeline_slide_in_play(kav, false);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

TEST(GeneratedHeaders, TheObjectsHeaderDirectsTheScenesComponents) {
  kav::testing::TempDir dir;
  // A hidden panel whose label an application rewrites: both are components, and each gets
  // the region the runtime answers its effective visibility from.
  write_file(dir / "panel.json", R"({"screen":"panel","w":320,"h":240,
    "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
    {"type":"container","name":"panel","x":10,"y":10,"w":200,"h":100,"hidden":true},
    {"type":"label","name":"title","parent":0,"x":5,"y":5,"w":100,"h":20,"fg_color":"#FFFFFF","text":"hi",
     "bind":"title_text"}]})");
  const RunResult r = run_kavc({"build", (dir / "panel.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string objects = read_file(dir / "out/panel_objects.h");
  // This sentence must be absent: finding it would mean that the header treats neither the panel
  // nor the label as a component.
  EXPECT_EQ(objects.find("No runtime-retained components"), std::string::npos) << objects;
  EXPECT_NE(objects.find("#define KAV_OBJ_KEY_TITLE "), std::string::npos) << objects;
  // The bounds are in screen coordinates, not relative to the parent. The label sits at 5,5 inside
  // a panel at 10,10, so its left and top are 15,15; adding its width of 100 and height of 20
  // gives 115,35.
  EXPECT_NE(objects.find(".bounds = {15,15,115,35}"), std::string::npos) << objects;
  // The getter's name joins the screen, panel, and the object, title. The source calls it without
  // declaring it, so the compile also proves that the objects header provides it.
  const RunResult cc = compile_c(dir, dir / "out",
                                 "#include \"panel_objects.h\"\n"
                                 "mub_err_t shown(mub_kav_handle_t kav, bool *out) {\n"
                                 "    return kav_panel_title_get_effective_visible(kav, out);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

// The composites a use makes are made by the use as much as its plain members: the objects
// header says so above the key of each (a drop-down, a tab view and its pages, a message list),
// and the header still compiles.
TEST(GeneratedHeaders, TheKeysOfTheCompositesAUseMadeSayWhichUseMadeThem) {
  kav::testing::TempDir dir;
  write_file(dir / "components/panel.json", R"({"objects":[
    {"type":"container","name":"box","w":300,"h":220,"bg_color":"#101010"},
    {"type":"label","name":"lbl","parent":0,"x":0,"y":0,"w":100,"h":20,"text":"Hi","fg_color":"#FFFFFF",
     "bind":"t","bind_target":"text","font_charset":"Hi"},
    {"type":"dropdown","name":"dd","parent":0,"x":110,"y":0,"w":100,"h":30,"options":["a","b"]},
    {"type":"tabview","name":"tv","parent":0,"x":0,"y":40,"w":140,"h":100,"tabs":["A","B"],"bar_height":20},
    {"type":"message_list","name":"ml","parent":0,"x":150,"y":40,"w":140,"h":100}]})");
  // The screen and the component are both called panel. They stay apart because the component file
  // lies in the components folder, which is handed to the build by --components-dir.
  write_file(dir / "panel.json", R"({"screen":"panel","w":320,"h":240,
    "font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf","objects":[
    {"type":"rect","name":"top","x":0,"y":230,"w":10,"h":10,"bg_color":"#FF0000"},
    {"use":"panel","name":"u1","x":0,"y":0}]})");
  RunOptions options;
  // The build is given relative paths for the scene, the components folder and the output, so it
  // has to run inside the temporary folder.
  options.cwd = dir.root().string();
  const RunResult r = run_kavc({"build", "panel.json", "--components-dir", "components", "-o", "out"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string objects = read_file(dir / "out/panel_objects.h");
  // Names made by the use start with the use's own name, u1. The list has no u1_box: the
  // component's outer box is looked up as plain u1, while the label, drop-down, tab view and
  // message list add their own names. The two tabs of the tab view add _tab0 and _tab1.
  for (const char* name : {"u1", "u1_lbl", "u1_dd", "u1_tv", "u1_tv_tab0", "u1_tv_tab1", "u1_ml"}) {
    SCOPED_TRACE(name);
    std::string upper(name);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values
    // other than EOF, which a plain char could hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The index in the comment is that of the use within the screen's objects, where the rect is 0
    // and the use is 1. It is the same for all seven names, whatever their position inside the
    // component. The newline in the searched text ties the comment to the define directly below
    // it.
    EXPECT_NE(objects.find("/* " + std::string(name) + ": made by the use of component \"panel\" at $.objects[1] */\n"
                           "#define KAV_OBJ_KEY_" + upper + " "),
              std::string::npos)
        << objects;
  }
  // The screen's own object was made by no use.
  EXPECT_EQ(objects.find("/* top:"), std::string::npos) << objects;
  // Three of the keys are combined in an expression, so the compile fails if one of them is
  // undefined or does not expand to a usable value.
  const RunResult cc = compile_c(dir, dir / "out",
                                 "#include \"panel_objects.h\"\n"
                                 "uint32_t keys(void);\n"
                                 "uint32_t keys(void) { return KAV_OBJ_KEY_U1_DD ^ KAV_OBJ_KEY_U1_TV_TAB1 ^ "
                                 "KAV_OBJ_KEY_U1_ML; }\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

TEST(GeneratedHeaders, AChartTheApplicationFeedsGetsItsSeriesHelpers) {
  kav::testing::TempDir dir;
  write_file(dir / "plot.json", R"({"screen":"plot","w":320,"h":240,"objects":[
    {"type":"chart","name":"temps","x":10,"y":20,"w":100,"h":40,"fg_color":"#FF0000",
     "series":[{"name":"in","points":[1,2,3]},{"name":"out","points":[4,5,6]}]}]})");
  const RunResult r = run_kavc({"build", (dir / "plot.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string objects = read_file(dir / "out/plot_objects.h");
  // The identifier is built from the screen, chart and series names: plot, temps and in.
  EXPECT_NE(objects.find("static const mub_kav_chart_series_t kav_plot_temps_in_series = {"), std::string::npos)
      << objects;
  // The capacity of 3 is the number of points the series was authored with. The plot area lies 2
  // pixels inside the chart at both ends: the top is 20 + 2 = 22 and the bottom is 20 + 40 - 2 =
  // 58.
  EXPECT_NE(objects.find(".capacity = 3, .plot_top = 22, .plot_bottom = 58,"), std::string::npos) << objects;
  // This appends to the second series, out, while the text check above looked at in, so between
  // them both series are covered.
  const RunResult cc = compile_c(dir, dir / "out",
                                 "#include \"plot_objects.h\"\n#include \"plot_binds.h\"\n"
                                 "mub_kav_err_t feed(mub_kav_handle_t kav, int32_t v) {\n"
                                 "    return kav_plot_temps_out_append(kav, v);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
}

TEST(GeneratedHeaders, PackWritesTheApiHeaderAndTheDepfileUnderOneStem) {
  kav::testing::TempDir dir;
  // The two spaces in this name must collapse into a single underscore. The stem a_b then has to
  // be spelled alike in the file names, the include lines, the scene enum and the functions, or
  // the compile below breaks.
  write_file(dir / "a.json", headers_scene("a  b"));
  write_file(dir / "setup.json", headers_scene("Setup"));
  const RunResult r = run_kavc({"pack", (dir / "a.json").string(), (dir / "setup.json").string(), "-o",
                                (dir / "out/app.kavb").string(), "--gen-dir", (dir / "gen").string(),
                                "--api-header", (dir / "gen/app.h").string(), "--symbol", "app", "--depfile",
                                (dir / "out/app.d").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "out/app.kavb"));
  // Each scene gets a folder numbered by its place on the command line, so a.json goes to scene0
  // and setup.json to scene1.
  for (const char* name : {"scene0/a_b_binds.h", "scene0/a_b_actions.h", "scene0/a_b_objects.h",
                           "scene0/a_b_templates.h", "scene1/setup_actions.h"})
    EXPECT_TRUE(fs::is_regular_file(dir / "gen" / name)) << name;
  const std::string app = read_file(dir / "gen/app.h");
  // The include path is relative to the gen folder, which holds app.h and is also the include root
  // given to the compiler.
  EXPECT_NE(app.find("#include \"scene0/a_b_actions.h\"\n"), std::string::npos) << app;
  // The enum values follow the same command-line order as the scene folders.
  EXPECT_NE(app.find("    KAV_APP_SCENE_A_B = 0,\n    KAV_APP_SCENE_SETUP = 1,\n"), std::string::npos) << app;
  // Only app.h is included, so it must bring in the headers of both scenes. Both screens have an
  // action called go_back; the stems a_b and setup keep the two functions from clashing in one
  // source.
  const RunResult cc = compile_c(dir, dir / "gen",
                                 "#include \"app.h\"\n"
                                 "mub_kav_config_t configure(void) { return kav_app_config(); }\n"
                                 "bool tapped(const mub_kav_event_t *event) {\n"
                                 "    return kav_a_b_event_is_go_back(event) || kav_setup_event_is_go_back(event);\n}\n");
  EXPECT_EQ(cc.status, 0) << cc.err;
  const std::string depfile = read_file(dir / "out/app.d");
  // Only the end of the target is matched, since a folder may stand in front of app.kavb. The two
  // scene files must then be named as well.
  EXPECT_NE(depfile.find("app.kavb: "), std::string::npos) << depfile;
  EXPECT_NE(depfile.find("a.json"), std::string::npos) << depfile;
  EXPECT_NE(depfile.find("setup.json"), std::string::npos) << depfile;
  EXPECT_TRUE(depfile.ends_with("\n"));
}

// A real ninja build whose rule is `kavc pack --depfile`: the dependency file
// names the scene and the components, so touching either reruns the pack and
// an untouched build is up to date.
TEST(GeneratedHeaders, NinjaRepacksWhenASceneOrComponentChanges) {
  if (std::system("ninja --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ninja is not installed";
  kav::testing::TempDir dir;
  write_file(dir / "main.json", headers_scene("main"));
  write_file(dir / "parts/badge.json", R"({"objects":[]})");
  // The build line lists no inputs, so ninja can learn of main.json and parts/badge.json only from
  // app.d. The scene uses no component, so badge.json must be named there merely for lying in the
  // components folder. The echo runs after && and therefore adds a line to runs.log only when the
  // pack succeeded.
  write_file(dir / "build.ninja", "rule pack\n  command = '" + std::string(KAVC_BINARY) +
                                      "' pack main.json -o app.kavb --components-dir parts --depfile app.d"
                                      " && echo run >> runs.log\n  depfile = app.d\n  deps = gcc\n"
                                      "build app.kavb: pack\n");
  const std::string ninja = "cd '" + dir.root().string() + "' && ninja > ninja.log 2>&1";
  // Counts the completed packs: one newline in runs.log for each.
  const auto runs = [&] {
    const std::string log = read_file(dir / "runs.log");
    return std::count(log.begin(), log.end(), '\n');
  };
  ASSERT_EQ(std::system(ninja.c_str()), 0) << read_file(dir / "ninja.log");
  ASSERT_EQ(runs(), 1);
  // Nothing was touched since the first build, so this run must succeed without packing and leave
  // the count at 1.
  ASSERT_EQ(std::system(ninja.c_str()), 0);
  EXPECT_EQ(runs(), 1) << read_file(dir / "ninja.log");
  long expected = 1;
  for (const char* input : {"main.json", "parts/badge.json"}) {
    SCOPED_TRACE(input);
    const auto now = fs::file_time_type::clock::now();
    // Dating the output 10 seconds back and the input 5 seconds back makes the input clearly the
    // newer of the two without sleeping, even where file times are coarse.
    fs::last_write_time(dir / "app.kavb", now - std::chrono::seconds(10));
    fs::last_write_time(dir / input, now - std::chrono::seconds(5));
    ASSERT_EQ(std::system(ninja.c_str()), 0) << read_file(dir / "ninja.log");
    // Exactly one more pack is expected for each touched input: 2 after main.json and 3 after
    // badge.json.
    EXPECT_EQ(runs(), ++expected);
  }
}

TEST(GeneratedHeaders, PackRefusesASymbolThatIsNoCIdentifier) {
  kav::testing::TempDir dir;
  write_file(dir / "a.json", headers_scene("main"));
  const RunResult r = run_kavc({"pack", (dir / "a.json").string(), "-o", (dir / "app.kavb").string(), "--symbol",
                                "my-app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--symbol must be a C identifier"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "app.kavb"));
  // The font symbol follows the same rule as the bundle symbol; here it is the dot in ui.ttf that
  // is refused. An application header is requested too, so that the checks below can show that
  // neither output was written.
  const RunResult font = run_kavc({"pack", (dir / "a.json").string(), "-o", (dir / "app.kavb").string(),
                                   "--api-header", (dir / "app.h").string(), "--dynamic-font-symbol", "ui.ttf"});
  EXPECT_EQ(font.status, 1);
  EXPECT_NE(font.err.find("--dynamic-font-symbol must be a C identifier"), std::string::npos) << font.err;
  EXPECT_FALSE(fs::exists(dir / "app.h"));
  EXPECT_FALSE(fs::exists(dir / "app.kavb"));
}

// The bundle's symbol names the application header's C functions: pack's --symbol and the
// daemon's build with an application header refuse the same texts, before the scenes compile,
// and write nothing; both take a C identifier. The daemon reads its request's paths first: an
// output outside the project is told at "output" whatever the symbol.
TEST(GeneratedHeaders, PackAndTheDaemonRefuseTheSameSymbols) {
  kav::testing::TempDir dir;
  write_file(dir / "a.json", headers_scene("main"));
  // The object type rekt is not a known one, so this scene cannot compile. Paired with the symbol
  // "x y", it shows the order of the checks: had the scenes been compiled first, the error would
  // be about the object instead.
  write_file(dir / "broken.json", R"({"screen":"b","w":64,"h":64,"objects":[{"type":"rekt"}]})");
  // The symbols cover a hyphen, a leading digit, an empty text, a dot and a space. The last case
  // asks for a nested output folder, so that the check on sub also catches a parent folder created
  // too early.
  const struct {
    std::string symbol;
    std::string scene;
    std::string output;  ///< the daemon's output folder
  } cases[] = {
      {"my-app", "a.json", "gen"}, {"9app", "a.json", "gen"},           {"", "a.json", "gen"},
      {"app.h", "a.json", "gen"},  {"x y", "broken.json", "gen"},       {"1x", "a.json", "sub/gen"},
  };
  RunOptions in_folder;
  in_folder.cwd = dir.root().string();
  for (const auto& c : cases) {
    SCOPED_TRACE("symbol \"" + c.symbol + "\" for " + c.scene);
    const RunResult packed = run_kavc({"pack", c.scene, "-o", "pack/app.kavb", "--symbol", c.symbol}, in_folder);
    EXPECT_EQ(packed.status, 1);
    // The whole error output is compared, not just a part of it, so an extra finding about the
    // scene would fail the test as well.
    EXPECT_EQ(packed.err, "Error: --symbol must be a C identifier\n");
    const auto replies = daemon_replies(
        {{{"method", "project/open"}, {"params", {{"root", dir.root().string()}}}},
         {{"method", "compile/build"},
          {"params", {{"scenes", {c.scene}}, {"output", c.output}, {"applicationHeader", {{"symbol", c.symbol}}}}}}},
        in_folder);
    // Replies are looked up by request number, counting from 1: 1 is project/open and 2 is the
    // build.
    const nlohmann::json& refused = replies.at(2);
    // The default is true, so a reply without the ok field fails here instead of passing for a
    // refusal.
    EXPECT_EQ(refused.value("ok", true), false) << refused.dump();
    EXPECT_EQ(refused["errorInfo"],
              (nlohmann::json{{"code", "KAVC-DAEMON-INVALID-PARAM"}, {"message", "expected a C identifier"},
                              {"path", "$.params.applicationHeader.symbol"}}))
        << refused.dump();
    EXPECT_FALSE(fs::exists(dir / "pack"));
    EXPECT_FALSE(fs::exists(dir / "gen"));
    EXPECT_FALSE(fs::exists(dir / "sub"));
  }
  {
    // Both the output and the symbol are wrong in this request. The error must name
    // $.params.output, which shows that the path is checked before the symbol.
    const auto replies = daemon_replies(
        {{{"method", "project/open"}, {"params", {{"root", dir.root().string()}}}},
         {{"method", "compile/build"},
          {"params",
           {{"scenes", {"a.json"}}, {"output", "../symbol-escape"}, {"applicationHeader", {{"symbol", "1x"}}}}}}},
        in_folder);
    EXPECT_EQ(replies.at(2)["errorInfo"],
              (nlohmann::json{{"code", "KAVC-DAEMON-INVALID-PARAM"},
                              {"message", "../symbol-escape is outside the project root"},
                              {"path", "$.params.output"}}))
        << replies.at(2).dump();
    // The refused path would land beside the temporary folder, not in it, so the check looks in
    // the parent.
    EXPECT_FALSE(fs::exists(dir.root().parent_path() / "symbol-escape"));
  }
  // A C identifier is taken by both.
  const RunResult packed = run_kavc({"pack", "a.json", "-o", "pack/app.kavb", "--symbol", "app_2", "--api-header",
                                     "pack/app.h"},
                                    in_folder);
  // A digit is accepted in app_2 because it is not the first character.
  ASSERT_EQ(packed.status, 0) << packed.err;
  const auto replies = daemon_replies(
      {{{"method", "project/open"}, {"params", {{"root", dir.root().string()}}}},
       {{"method", "compile/build"},
        {"params", {{"scenes", {"a.json"}}, {"output", "gen"}, {"applicationHeader", {{"symbol", "app_2"}}}}}}},
      in_folder);
  EXPECT_EQ(replies.at(2).value("ok", false), true) << replies.at(2).dump();
  // The daemon derives the header's file name from the symbol, app_2 plus _kav.h, in the output
  // folder, whereas pack was told the path through --api-header.
  EXPECT_TRUE(fs::exists(dir / "gen" / "app_2_kav.h"));
}

TEST(GeneratedHeaders, DocsAndItsCheckMode) {
  kav::testing::TempDir dir;
  // Without -o the reference goes to standard output. That text is then the yardstick for the
  // written file and for the stale copy below.
  const RunResult printed = run_kavc({"docs"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The expected opening contains the version, so this line has to change whenever the printed
  // version does.
  EXPECT_TRUE(printed.out.starts_with("# MUB-KAV Authoring Reference\n\nKAVC version: 0.13.0.\n\n"));
  const std::string path = (dir / "docs/reference.md").string();
  ASSERT_EQ(run_kavc({"docs", "-o", path}).status, 0);
  EXPECT_EQ(read_file(path), printed.out);
  EXPECT_EQ(run_kavc({"docs", "--check", "-o", path}).status, 0);
  EXPECT_EQ(run_kavc({"docs", "--check"}).status, 0);
  write_file(path, printed.out + "stale\n");
  const RunResult stale = run_kavc({"docs", "--check", "-o", path});
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.err.find("docs are out of date; re-run `kavc docs -o " + path + "`"), std::string::npos)
      << stale.err;
  // The check only reports: the stale line must still be there afterwards.
  EXPECT_EQ(read_file(path), printed.out + "stale\n");
  // A missing file counts as out of date, and the check must not create it.
  const RunResult missing = run_kavc({"docs", "--check", "-o", (dir / "none.md").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_FALSE(fs::exists(dir / "none.md"));
}

}  // namespace
}  // namespace kav::e2e
