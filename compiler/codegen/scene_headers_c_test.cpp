// The generated scene headers and the API header are compiled by the system
// C compiler (C99 and C++20, warnings as errors) against the stub runtime of
// tests/c_stub, linked with a stub implementation and run: the caller checks
// call decoding, weak dispatch (with the application's own handler prefix and
// with the default one), the timeline progress and the angle setters.

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "compiler/codegen/scene_headers.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using kav::testing::TempDir;

// Passed to the compilers with -I, so that the runtime headers named by the generated code and the
// test sources are found among the stubs.
const std::string kSceneHeadersStubDir = std::string(KAV_SOURCE_DIR) + "/tests/c_stub";

// A file that cannot be opened reads as an empty string.
std::string c_test_read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct CToolRun {
  // The raw result of std::system: 0 is success, and the exit code of the command has to be taken
  // out with WEXITSTATUS.
  int status = 0;
  std::string output;
};

// Sends both output streams to one log in the test's directory and reads it back once the command
// has ended. The next run overwrites the log, so the text is kept in the result.
CToolRun c_test_run(const TempDir& dir, const std::string& command) {
  const std::string log = (dir / "c_tool.log").string();
  const int status = std::system((command + " > '" + log + "' 2>&1").c_str());
  return {status, c_test_read(log)};
}

// The scene whose values kCTestCaller and kCTestRuntime check by number; a change here usually
// needs a matching change there.
SceneHeaderInput c_test_main_scene() {
  SceneHeaderInput in;
  in.stem = "main";
  in.scene_id = 0;
  // The ids run against the byte order of the names ("Zoom" sorts before "speed"), and the caller
  // expects KAV_MAIN_BIND_ZOOM to be 1.
  in.binds = {{"speed", 2}, {"Zoom", 1}};
  // "go-back" is no C identifier and reaches C as go_back. Beside "back" it also shows that the
  // two event tests are kept apart.
  in.actions = {{"back", 1}, {"next", 2}, {"go-back", 3}};
  // Half of 300 ms is the seek to 150 that the caller expects for a progress of 50. "3d" starts
  // with a digit, so its C form is _3d, and its duration is 0.
  in.timelines = {{"fade-in", 0x00AB12CD, 300}, {"3d", 31, 0}};
  in.rigs.resize(1);
  in.rigs[0].has_look_at = true;
  IkChainHeaderInfo arm;
  arm.name = "arm";
  arm.upper_hash = 1;
  arm.lower_hash = 2;
  // The runtime stub returns success for the reach call only if end_x is -20 and bend is -1, which
  // shows that negative values survive the generated text.
  arm.end_x = -20;
  arm.end_y = 35;
  arm.bend = -1;
  in.rigs[0].ik_chains.push_back(arm);
  TemplateHeaderInfo card;
  card.name = "Card";
  card.id = 1;
  card.width = 120;
  card.height = 60;
  card.max_instances = 4;
  // The last two numbers of an angle slot are its range. In -90..90 an angle of 45 becomes (45 +
  // 90) * 100 / 180 = 75, while -200 and 1000 are clamped to 0 and 100. "spin" has the range 0..0
  // and passes 270 through unchanged; "stuck" has 10..10, where the span is zero, and gives 0.
  card.slots = {{"card_title", TemplateSlotKind::Text, 0, 100, 20, 0, 0},
                {"tint", TemplateSlotKind::Color, 1, 0, 0, 0, 0},
                {"level", TemplateSlotKind::Value, 2, 0, 0, 0, 0},
                {"needle", TemplateSlotKind::Angle, 3, 0, 0, -90, 90},
                {"spin", TemplateSlotKind::Angle, 4, 0, 0, 0, 0},
                {"stuck", TemplateSlotKind::Angle, 5, 0, 0, 10, 10},
                {"icon", TemplateSlotKind::Image, 6, 0, 0, 0, 0}};
  // A second template, this one with a row height, a text slot and an item count, so that the
  // templates header is also compiled for a list row.
  TemplateHeaderInfo row;
  row.name = "Row";
  row.id = 2;
  row.row_height = 30;
  row.text_slot = 0;
  row.item_count = 10;
  row.slots = {{"row_label", TemplateSlotKind::Text, 0, 80, 16, 0, 0}};
  in.templates = {card, row};
  in.objects.scene_name = "Main";
  return in;
}

// Implements the runtime calls that the generated wrappers make. last_seek and last_value record
// what arrived and start at 0xFFFFFFFF, which no check expects. The extern declarations ahead of
// the two bundle arrays give them external linkage in C++ as well, where a const object would
// otherwise be local to its file.
const char* const kCTestRuntime = R"(#include "mub_kav.h"
#include "mub_kav_assets.h"

extern const uint8_t bundle_start[1];
extern const uint8_t bundle_end[1];
const uint8_t bundle_start[1] = {0};
const uint8_t bundle_end[1] = {0};
uint32_t last_seek = 0xFFFFFFFFu;
uint32_t last_value = 0xFFFFFFFFu;
uint32_t config_field = 0;

mub_kav_err_t mub_kav_timeline_play_key(mub_kav_handle_t kav, uint32_t key, bool loop)
{ (void)kav; (void)key; (void)loop; return 0; }
mub_kav_err_t mub_kav_timeline_play_key_ex(mub_kav_handle_t kav, uint32_t key,
                                           const mub_kav_timeline_play_options_t *options)
{ (void)kav; (void)key; (void)options; return 0; }
mub_kav_err_t mub_kav_timeline_seek_key(mub_kav_handle_t kav, uint32_t key, uint32_t position_ms)
{ (void)kav; (void)key; last_seek = position_ms; return 0; }
mub_kav_err_t mub_kav_timeline_pause_key(mub_kav_handle_t kav, uint32_t key) { (void)kav; (void)key; return 0; }
mub_kav_err_t mub_kav_timeline_resume_key(mub_kav_handle_t kav, uint32_t key) { (void)kav; (void)key; return 0; }
mub_kav_err_t mub_kav_timeline_stop_key(mub_kav_handle_t kav, uint32_t key) { (void)kav; (void)key; return 0; }
mub_kav_err_t mub_kav_timeline_get_state_key(mub_kav_handle_t kav, uint32_t key, mub_kav_timeline_state_info_t *out)
{ (void)kav; (void)key; (void)out; return 0; }
mub_kav_err_t mub_kav_rig_set_look_at(mub_kav_handle_t kav, int32_t x, int32_t y, uint32_t w, uint16_t b)
{ (void)kav; (void)x; (void)y; (void)w; (void)b; return 0; }
mub_kav_err_t mub_kav_rig_clear_look_at(mub_kav_handle_t kav, uint16_t b) { (void)kav; (void)b; return 0; }
mub_kav_err_t mub_kav_rig_set_ik_2bone(mub_kav_handle_t kav, uint32_t u, uint32_t l, const mub_kav_rig_ik_config_t *c)
{ (void)kav; (void)u; (void)l; return c->bend == -1 && c->end_x == -20 ? 0 : 1; }
mub_kav_err_t mub_kav_rig_release_ik_2bone(mub_kav_handle_t kav, uint32_t u, uint32_t l, uint16_t b)
{ (void)kav; (void)u; (void)l; (void)b; return 0; }
mub_kav_widget_t mub_kav_widget_create_template(mub_kav_handle_t kav, const mub_kav_template_desc_t *d,
                                                int16_t x, int16_t y)
{ (void)kav; (void)x; (void)y; return d->id; }
mub_err_t mub_kav_widget_set_value(mub_kav_handle_t kav, mub_kav_widget_t w, uint16_t s, uint32_t v)
{ (void)kav; (void)w; (void)s; last_value = v; return MUB_OK; }
mub_kav_err_t mub_kav_row_set_value(mub_kav_handle_t kav, mub_kav_row_t r, uint16_t s, uint32_t v)
{ (void)kav; (void)r; (void)s; last_value = v; return 0; }
mub_err_t mub_kav_config_set(mub_kav_config_t *config, mub_kav_config_field_t field, uint32_t value)
{ config->enable_image_cache = value != 0; config_field = (uint32_t)field; return MUB_OK; }
)";

// main returns the number of the first check that fails, or 0, so a number must stay unique and
// fit an exit code. Handlers are defined for "back" and "go" but not for "next", whose dispatch
// must therefore report false. Some checks build on earlier ones: check 9 expects the seek to 0 to
// replace the 150 left by check 7.
const char* const kCTestCaller = R"(/* The application names main's handlers with its own prefix; setup's keep the
 * default one. The header leaves the application's prefix defined and removes
 * everything it defined itself. */
#define KAV_MAIN_EVENT_HANDLER_PREFIX app_main
#define KAV_GENERATE_WEAK_EVENT_HANDLERS
#define KAV_BUNDLE_ENABLE_RAW_IDS
#include "app.h"
#include "scene0/main_templates.h"
#if !defined(KAV_MAIN_EVENT_HANDLER_PREFIX) || defined(KAV_SETUP_EVENT_HANDLER_PREFIX) || \
    defined(kav_main_event_xcat3) || defined(kav_setup_event_cat) || defined(kav_main_event_handler_name)
#error "the weak handler section leaks or drops a macro"
#endif

extern uint32_t last_seek;
extern uint32_t last_value;

static int back_total = 0;
static int go_total = 0;

#ifdef __cplusplus
extern "C" {
#endif
void app_main_on_back(mub_kav_handle_t kav, const kav_main_call_event_t *event, void *user_ctx)
{
    (void)kav;
    (void)user_ctx;
    back_total += (int)event->arg;
}
void kav_setup_on_go(mub_kav_handle_t kav, const kav_setup_call_event_t *event, void *user_ctx)
{
    (void)kav;
    (void)user_ctx;
    go_total += (int)event->arg;
}
#ifdef __cplusplus
}
#endif

static mub_kav_event_t call_event(uint16_t scene_id, uint16_t action_id, uint32_t arg)
{
    mub_kav_event_t event;
    event.type = MUB_KAV_EVENT_CALL;
    event.scene_id = scene_id;
    event.action_id = action_id;
    event.arg = arg;
    event.list = 1;
    event.item = 2;
    return event;
}

int main(void)
{
    static int handle_storage;
    mub_kav_handle_t kav = (mub_kav_handle_t)(void *)&handle_storage;
    mub_kav_event_t back_event = call_event(0, KAV_MAIN_ACT_ID_BACK, 5);
    mub_kav_event_t next_event = call_event(0, KAV_MAIN_ACT_ID_NEXT, 1);
    mub_kav_event_t other_scene = call_event(1, KAV_MAIN_ACT_ID_BACK, 1);
    mub_kav_event_t unknown = call_event(0, 99, 1);
    mub_kav_event_t go_event = call_event(1, KAV_SETUP_ACT_ID_GO, 3);
    kav_main_call_event_t decoded;
    mub_kav_config_t config;
    if (!kav_main_dispatch_call(kav, &back_event, NULL) || back_total != 5) return 1;
    if (kav_main_dispatch_call(kav, &next_event, NULL)) return 2;
    if (kav_main_dispatch_call(kav, &other_scene, NULL) || kav_main_dispatch_call(NULL, &back_event, NULL)) return 3;
    if (kav_main_event_decode_call(&unknown, &decoded)) return 4;
    if (!kav_main_event_decode_call(&back_event, &decoded) || decoded.action != KAV_MAIN_ACTION_BACK ||
        decoded.arg != 5 || decoded.list != 1 || decoded.item != 2) return 5;
    if (!kav_main_event_is_back(&back_event) || kav_main_event_is_go_back(&back_event)) return 6;
    if (kav_main_timeline_fade_in_set_progress(kav, 50) != 0 || last_seek != 150) return 7;
    if (kav_main_timeline_fade_in_set_progress(kav, 101) != MUB_KAV_ERR_INVALID_ARG) return 8;
    if (kav_main_timeline__3d_apply(kav) != 0 || last_seek != 0) return 9;
    if (KAV_MAIN_TIMELINE_KEY_FADE_IN != 0x00AB12CDu) return 10;
    kav_main_Card_set_needle(kav, 1, 45);
    if (last_value != 75) return 11;
    kav_main_Card_row_set_needle(kav, 1, -200);
    if (last_value != 0) return 12;
    kav_main_Card_set_needle(kav, 1, 1000);
    if (last_value != 100) return 13;
    kav_main_Card_set_spin(kav, 1, 270);
    if (last_value != 270) return 14;
    kav_main_Card_set_stuck(kav, 1, 55);
    if (last_value != 0) return 15;
    if (kav_main_Card_create(kav, 0, 0) != KAV_MAIN_TEMPLATE_CARD) return 16;
    if (kav_main_rig_arm_reach(kav, 1, 2) != 0) return 17;
    config = kav_bundle_config();
    if (config.bundle != bundle_start || config.enable_image_cache) return 18;
    if (kav_bundle_dynamic_image_slots() != 0) return 19;
    if (KAV_BUNDLE_SCENE_SETUP != 1 || KAV_MAIN_BIND_ZOOM != 1 || KAV_SETUP_ACT_ID_GO != 4) return 20;
    if (!kav_setup_dispatch_call(kav, &go_event, NULL) || go_total != 3) return 21;
    return 0;
}
)";

TEST(SceneHeadersInC, CompileLinkAndRunWithACaller) {
  TempDir dir;
  SceneHeaderInput setup;
  setup.stem = "setup";
  setup.scene_id = 1;
  setup.actions = {{"go", 4}};
  BundleApiHeaderInput api;
  // Check 18 of the caller expects the configuration to come back with the image cache off.
  api.image_cache_disabled = true;
  // The position in this list is the scene id, so main has to come first and setup second to agree
  // with their scene_id of 0 and 1.
  Result<std::vector<GeneratedFile>> files =
      plan_project_headers(std::vector{c_test_main_scene(), setup}, dir / "gen", dir / "gen/app.h", api);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  // Planning only returns texts. The planned paths lie under the temporary directory, and they are
  // made relative to it for dir.write.
  for (const GeneratedFile& file : *files) dir.write(file.path.lexically_relative(dir.root()).string(), file.text);
  dir.write("runtime.c", kCTestRuntime);
  dir.write("caller.c", kCTestCaller);
  dir.write("caller.cpp", kCTestCaller);
  // The C++ build wraps the same runtime text in extern "C", so that its functions are defined
  // with C linkage.
  dir.write("runtime.cpp", std::string("extern \"C\" {\n") + kCTestRuntime + "}\n");
  const std::string includes = " -I'" + kSceneHeadersStubDir + "' -I'" + (dir / "gen").string() + "' ";
  // With -Werror a mere warning in a generated header makes the compiler's status nonzero and
  // fails the test.
  const std::string flags = " -Wall -Wextra -Werror" + includes;
  const auto path = [&](const char* name) { return "'" + (dir / name).string() + "'"; };

  const CToolRun c = c_test_run(dir, "cc -std=c99 -pedantic" + flags + path("caller.c") + " " + path("runtime.c") +
                                         " -o " + path("app_c"));
  // Stops here with the compiler's output, since without a program there is nothing to run.
  ASSERT_EQ(c.status, 0) << c.output;
  const CToolRun c_run = c_test_run(dir, path("app_c"));
  // The exit code is the number of the failed check in kCTestCaller.
  EXPECT_EQ(c_run.status, 0) << "caller check " << WEXITSTATUS(c_run.status) << " failed";

  // The same caller text is built again as C++20 into a program of its own, which proves that the
  // headers serve both languages.
  const CToolRun cpp = c_test_run(dir, "c++ -std=c++20" + flags + path("caller.cpp") + " " + path("runtime.cpp") +
                                           " -o " + path("app_cpp"));
  ASSERT_EQ(cpp.status, 0) << cpp.output;
  const CToolRun cpp_run = c_test_run(dir, path("app_cpp"));
  EXPECT_EQ(cpp_run.status, 0) << "caller check " << WEXITSTATUS(cpp_run.status) << " failed";
}

// A scene with nothing but a stem still gets all its headers, and they must compile without any
// binds, actions, timelines or templates.
TEST(SceneHeadersInC, EmptySceneHeadersCompile) {
  TempDir dir;
  SceneHeaderInput empty;
  empty.stem = "blank";
  Result<std::vector<GeneratedFile>> files = plan_project_headers(std::vector{empty}, dir / "gen", dir / "gen/app.h",
                                                                  BundleApiHeaderInput{});
  ASSERT_TRUE(files.has_value()) << files.error().message;
  for (const GeneratedFile& file : *files) dir.write(file.path.lexically_relative(dir.root()).string(), file.text);
  // Includes two scene headers again after the application header, which must neither clash nor
  // warn. The source is only compiled, not linked, so no runtime is needed.
  dir.write("use.c",
            "#include \"app.h\"\n#include \"scene0/blank_actions.h\"\n#include \"scene0/blank_templates.h\"\n"
            "int use(void) { return (int)kav_bundle_dynamic_image_slots(); }\n");
  const CToolRun c = c_test_run(dir, "cc -std=c99 -pedantic -Wall -Wextra -Werror -I'" + kSceneHeadersStubDir +
                                         "' -I'" + (dir / "gen").string() + "' -c '" + (dir / "use.c").string() +
                                         "' -o '" + (dir / "use.o").string() + "'");
  EXPECT_EQ(c.status, 0) << c.output;
}

TEST(SceneHeadersInC, OddAndVeryLongNamesStillCompile) {
  TempDir dir;
  SceneHeaderInput odd;
  // Starts with a digit and holds a hyphen; its C form _1st_screen appears in the function that
  // use.c calls.
  odd.stem = "1st-screen";
  // One name serves as a bind, an action and a timeline, so each of these kinds has to cope with
  // 300 characters.
  const std::string long_name(300, 'n');
  // The two escaped bytes are one UTF-8 letter outside ASCII, followed by a blank; neither can
  // stand in a C identifier here as written.
  odd.binds = {{"caf\xC3\xA9 level", 1}, {long_name, 2}};
  odd.actions = {{"*/ ?\?/ x", 1}, {long_name, 2}, {"int", 3}};
  odd.timelines = {{long_name, 7, 10}};
  TemplateHeaderInfo t;
  // Keywords as the names of a template and of its slot, with an angle range of 5..5 so that the
  // zero span is compiled too.
  t.name = "for";
  t.slots = {{"while", TemplateSlotKind::Angle, 0, 0, 0, 5, 5}};
  odd.templates = {t};
  Result<std::vector<GeneratedFile>> files = plan_project_headers(std::vector{odd}, dir / "gen", dir / "gen/app.h",
                                                                  BundleApiHeaderInput{});
  ASSERT_TRUE(files.has_value()) << files.error().message;
  for (const GeneratedFile& file : *files) dir.write(file.path.lexically_relative(dir.root()).string(), file.text);
  // Defining the macro before the include brings in the weak handlers, so the odd action names are
  // compiled there as well. The call to the event test for "int" pins the exact C name.
  dir.write("use.c",
            "#define KAV_GENERATE_WEAK_EVENT_HANDLERS\n#include \"app.h\"\n"
            "bool use(const mub_kav_event_t *event) { return kav__1st_screen_event_is_int(event); }\n");
  const CToolRun c = c_test_run(dir, "cc -std=c99 -pedantic -Wall -Wextra -Werror -I'" + kSceneHeadersStubDir +
                                         "' -I'" + (dir / "gen").string() + "' -c '" + (dir / "use.c").string() +
                                         "' -o '" + (dir / "use.o").string() + "'");
  EXPECT_EQ(c.status, 0) << c.output;
}

}  // namespace
}  // namespace kav
