// Findings point where the text they are about was written: the object, its member and the
// file, through the real compile of small scenes.

#include "compiler/pipeline/pipeline.h"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/font/font_test_support.h"
#include "compiler/codec/codec.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/support/path.h"
#include "compiler/support/test_support.h"

namespace kav {
namespace {

using pipeline_test::production_services;
using testing::kDejaVuSans;

/// The compile's findings for `text`, written as the scene file `scene.json` of `dir`.
std::vector<Diagnostic> compile_findings(const testing::TempDir& dir, const std::string& text,
                                         const SceneServices& services = production_services()) {
  // The text goes to disk as well as to the compiler, so the path that findings report belongs to
  // a real file with the same content.
  const std::filesystem::path path = dir.write("scene.json", text);
  std::vector<Diagnostic> found;
  (void)compile_scene(SceneSource{text, path, std::nullopt}, SceneCompileSettings{0, 1, false}, services, found);
  // The compile's own result is dropped above, since many of these scenes are meant to fail; the
  // findings are the whole outcome.
  return found;
}

// Writes a small picture of one flat grey, 4 by 4 pixels with three channels of 0x80, for scenes
// that need an image file that can be read.
void write_picture(const std::filesystem::path& path) {
  // One byte per channel: 4 * 4 * 3 = 48 bytes.
  const ByteBuffer pixels(4 * 4 * 3, 0x80);
  const ByteBuffer png = encode_png_smallest(pixels, 4, 4, 3, false);
  // Binary mode keeps the PNG bytes as they are on platforms that translate line ends. The stream
  // is a temporary, so the file is closed when this statement ends and a compile can read it
  // straight after.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// `objects` is the inside of the array without its brackets. `more` holds further members of the
// scene, such as "styles" or "components", and has to end with a comma because "objects" follows
// it directly. The scene names a font, so that a label or button without one does not add a
// finding about a missing font.
std::string scene_of(const std::string& objects, const std::string& more = "") {
  return R"({"screen":"main","w":320,"h":240,"font":")" + kDejaVuSans.string() + R"(","font_size":14,)" + more +
         R"("objects":[)" + objects + "]}";
}

/// What an unknown action's finding lists: every action an author may write.
const std::string kActionList =
    "The actions are show, hide, toggle, set_text, set_bg_color, call, goto, set_value, toggle_value, add_value, "
    "set_page, stack_push, stack_pop, drawer_open, drawer_close, play_glow, timeline_play, timeline_pause, "
    "timeline_resume, timeline_stop and timeline_seek";

// Runs a table of faulty scenes, each compiled by itself, and compares one finding per scene field
// by field. Messages and suggestion titles are matched whole, so a change of wording in the
// compiler has to be made here too.
TEST(FindingPlaces, AFindingAboutAnObjectNamesItsPathObjectAndMember) {
  struct Case {
    std::string name;
    std::string scene;
    // Selects the finding to compare: the loop ignores findings of the scene that carry another
    // code.
    std::string code;
    std::string message;  ///< the whole message
    // The exact place in the JSON, down to the innermost key, such as `$.objects[0].w.min`.
    std::optional<std::string> path;
    // Empty when the place is not an entry of the scene's own "objects": the scene's font, or an
    // object inside a component's definition, which has an index only within that component.
    std::optional<std::uint32_t> object_index;
    // The member of the object itself, even when the fault lies deeper. A bad `w.min` is reported
    // as "w" and a bad `events[0].event` as "events". It is empty when the finding is about the
    // object as a whole.
    std::optional<std::string> property;
    // A case that leaves this out expects no suggestion at all, because the loop compares the
    // lists in full.
    std::vector<std::string> suggestions{};  ///< titles
  };
  // A faultless rectangle put in front of the object under test, which moves that object to index
  // 1. This tells a real index from one that is simply 0.
  const std::string rect = R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#102030"})";
  // The cases go from files that cannot be read, through sizes, colours and unknown names, to
  // numbers out of range and misspelt events and actions. Where a close name exists it is
  // suggested first and the full list follows: "go_to" yields `goto` and then every action, while
  // "teleport" yields only the list.
  const Case cases[] = {
      {"a font file that cannot be read, named by the object",
       scene_of(R"({"type":"label","x":0,"y":0,"w":100,"h":20,"text":"hi","font":"missing.ttf"})"),
       "KAVC-RS-FONT", "cannot read font missing.ttf: No such file or directory (os error 2)",
       "$.objects[0].font", 0, "font"},
      {"a font file that cannot be read, named by the scene",
       R"({"screen":"main","w":320,"h":240,"font":"missing.ttf","objects":[
          {"type":"label","x":0,"y":0,"w":100,"h":20,"text":"hi"}]})",
       "KAVC-RS-FONT", "cannot read font missing.ttf: No such file or directory (os error 2)", "$.font",
       std::nullopt, std::nullopt},
      {"a label without its height",
       scene_of(R"({"type":"label","x":0,"y":0,"w":100,"text":"hi","fg_color":"#FFFFFF"})"), "KAVC-RS-INVALID-SIZE",
       "label has non-positive width or height; it will not be rendered", "$.objects[0].h", 0, "h"},
      {"a colour written as a C literal",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"0xFFFFFF"})"), "KAVC-RS-COLOR-FORMAT",
       "color contains a non-hexadecimal channel", "$.objects[0].bg_color", 0, "bg_color"},
      {"a bounded size whose minimum is not below its maximum",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":{"min":5,"max":5,"default":5},"h":20,"bg_color":"#FFFFFF"})"),
       "KAVC-RS-DYNAMIC", "$.objects[0].w.min: min must be below max", "$.objects[0].w.min", 0, "w"},
      {"a style that is not declared",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#FFFFFF","style":"card"})",
                R"("styles":{"panel":{"radius":4}},)"),
       "KAVC-RS-STYLES", R"($.objects[0].style: unknown style "card" (defined: ["panel"]))", "$.objects[0].style", 0,
       "style"},
      {"a component that is not declared", scene_of(rect + R"(,{"use":"card","x":0,"y":0})"), "KAVC-RS-COMPONENTS",
       R"($.objects[1].use: unknown component "card" (defined: []))", "$.objects[1].use", 1, "use",
       {"no component is defined: define it under the scene's \"components\", or name the components folder "
        "(--components-dir on the command line; in the editor daemon, a compile context written with one)"}},
      {"a theme that is not declared",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":{"theme":"accent"}})"), "KAVC-RS-THEMES",
       R"($.objects[0].bg_color.theme: unknown theme "accent" (defined: []))", "$.objects[0].bg_color.theme", 0,
       "bg_color"},
      {"a theme that is not declared, in a component's object",
       scene_of(rect + R"(,{"use":"card","x":30,"y":0})",
                R"("components":{"card":{"objects":[{"type":"rect","w":20,"h":20,"bg_color":{"theme":"accent"}}]}},)"),
       "KAVC-RS-THEMES", R"($.components.card.objects[0].bg_color.theme: unknown theme "accent" (defined: []))",
       "$.components.card.objects[0].bg_color.theme", std::nullopt, "bg_color"},
      {"a parent name that names nothing",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#FFFFFF","parent_name":"nowhere"})"),
       "KAVC-RS-PARENT-NAME", R"($.objects[0].parent_name: unknown object name "nowhere" (no object is named))",
       "$.objects[0].parent_name", 0, "parent_name"},
      {"a list the runtime recycles, without a name",
       scene_of(R"({"type":"list","x":0,"y":0,"w":100,"h":40,"item_height":20,"fg_color":"#FFFFFF",
                    "items":["a","b","c"]})"),
       "KAVC-RS-ROW-TEMPLATE",
       "$.objects[0]: list lowered to a row template (3 items) that the application cannot reach; give it a "
       "\"name\" to bind it through its generated objects-header API (rows are clipped to the viewport by the "
       "runtime).",
       "$.objects[0]", 0, std::nullopt},
      {"a spinner turning faster than the runtime allows",
       scene_of(R"({"type":"spinner","x":0,"y":0,"w":50,"h":50,"fg_color":"#FFFFFF","speed":50})"),
       "KAVC-RS-SCHEMA-FIELD", "$.objects[0].speed: invalid int value; expected an integer in 100..=60000, got 50",
       "$.objects[0].speed", 0, "speed", {"Use an integer in 100..=60000"}},
      {"a layout gap past its range",
       scene_of(R"({"type":"container","x":0,"y":0,"w":300,"h":200,"layout":"row","gap":5000})"),
       "KAVC-RS-SCHEMA-FIELD", "$.objects[0].gap: invalid int value; expected an integer in 0..=4096, got 5000",
       "$.objects[0].gap", 0, "gap", {"Use an integer in 0..=4096"}},
      {"an integer written as text",
       scene_of(R"({"type":"spinner","x":0,"y":0,"w":50,"h":50,"fg_color":"#FFFFFF","speed":"fast"})"),
       "KAVC-RS-SCHEMA-FIELD",
       R"($.objects[0].speed: invalid int value; expected an integer in 100..=60000, got "fast")",
       "$.objects[0].speed", 0, "speed"},
      {"an outline wider than the runtime draws",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#FFFFFF","outline_width":99999})"),
       "KAVC-RS-SCHEMA-FIELD", "$.objects[0].outline_width: invalid int value; expected an integer in 0..=65535, got 99999",
       "$.objects[0].outline_width", 0, "outline_width", {"Use an integer in 0..=65535"}},
      {"a shadow on a rectangle, which has none",
       scene_of(R"({"type":"rect","x":0,"y":0,"w":20,"h":20,"bg_color":"#FFFFFF","shadow_width":4})"),
       "KAVC-RS-UNSUPPORTED-FIELD", "$.objects[0].shadow_width: field is not supported by rect",
       "$.objects[0].shadow_width", 0, "shadow_width", {"See `kavc cards rect` for supported fields"}},
      {"an event misspelt by one letter",
       scene_of(R"({"type":"button","x":0,"y":0,"w":50,"h":30,"bg_color":"#202020","fg_color":"#FFFFFF","text":"a",
                    "events":[{"event":"clik","action":"call","callback":"go"}]})"),
       "KAVC-RS-UNKNOWN-EVENT", R"($.objects[0].events[0].event: unknown event "clik")",
       "$.objects[0].events[0].event", 0, "events",
       {"Use event `click`", "button sends the events click, press, release, long and cancel"}},
      {"an event in the past tense",
       scene_of(R"({"type":"button","x":0,"y":0,"w":50,"h":30,"bg_color":"#202020","fg_color":"#FFFFFF","text":"a",
                    "events":[{"event":"clicked","action":"call","callback":"go"}]})"),
       "KAVC-RS-UNKNOWN-EVENT", R"($.objects[0].events[0].event: unknown event "clicked")",
       "$.objects[0].events[0].event", 0, "events",
       {"Use event `click`", "button sends the events click, press, release, long and cancel"}},
      {"an action written with an underscore",
       scene_of(R"({"type":"button","x":0,"y":0,"w":50,"h":30,"bg_color":"#202020","fg_color":"#FFFFFF","text":"a",
                    "events":[{"event":"click","action":"go_to","scene":0}]})"),
       "KAVC-RS-UNKNOWN-ACTION", R"($.objects[0].events[0].action: unknown action "go_to")",
       "$.objects[0].events[0].action", 0, "events", {"Use action `goto`", kActionList}},
      {"an action far from every name",
       scene_of(R"({"type":"button","x":0,"y":0,"w":50,"h":30,"bg_color":"#202020","fg_color":"#FFFFFF","text":"a",
                    "events":[{"event":"click","action":"teleport"}]})"),
       "KAVC-RS-UNKNOWN-ACTION", R"($.objects[0].events[0].action: unknown action "teleport")",
       "$.objects[0].events[0].action", 0, "events", {kActionList}},
  };
  // A failed ASSERT inside the loop leaves the whole test, so the cases after it do not run; a
  // failed EXPECT lets them continue.
  for (const Case& c : cases) {
    // Adds the case's name to any failure reported below, which would otherwise show only a line
    // shared by all cases.
    SCOPED_TRACE(c.name);
    // Each case gets its own directory, so the scene file of one case cannot be mistaken for that
    // of another.
    const testing::TempDir dir;
    const std::vector<Diagnostic> found = compile_findings(dir, c.scene);
    // These point into `found`, which is const and lives as long as they do, so they stay valid
    // through the checks.
    std::vector<const Diagnostic*> of_code;
    for (const Diagnostic& d : found)
      if (d.code == c.code) of_code.push_back(&d);
    // One finding each: a second in other words, or the same twice, only repeats it.
    ASSERT_EQ(of_code.size(), 1u) << diagnostics_to_pretty_json(found);
    // The assertion above guarantees that there is an element to read.
    const Diagnostic& d = *of_code.front();
    EXPECT_EQ(d.message, c.message);
    EXPECT_EQ(d.path, c.path);
    EXPECT_EQ(d.object_index, c.object_index);
    EXPECT_EQ(d.property, c.property);
    // The file is expected in every case, also where the finding has no object index.
    EXPECT_EQ(d.file, display_path(dir / "scene.json"));
    // Only the titles are compared, but in order, so the closest suggestion has to stay ahead of
    // the general one.
    std::vector<std::string> titles;
    for (const Suggestion& s : d.suggestions) titles.push_back(s.title);
    EXPECT_EQ(titles, c.suggestions);
  }
}

// A grid's cells show pictures the runtime swaps like a bound image object's: the compile
// counts both against the runtime's pool, as the headers and the requirements record count them.
TEST(FindingPlaces, GridCellPicturesCountAgainstTheDynamicImagePool) {
  // The directory is shared by both compiles below, which read the same picture.
  const testing::TempDir dir;
  // Holds both kinds of picture that count: one inside the grid's cell template, repeated for the
  // cells, and one image object bound as a resource. Three cells of 96 with two gaps of 6 fill the
  // grid's width exactly: 3 * 96 + 2 * 6 = 300.
  const std::string scene = R"({"screen":"apps","w":320,"h":240,"objects":[
      {"type":"grid","name":"apps","w":300,"h":200,"cell_template":"app","column_count":3,"column_gap":6,
       "row_gap":6,"item_count":9},
      {"type":"container","template":"app","w":96,"h":60,"bg_color":"#303030"},
      {"type":"image","parent":1,"x":8,"y":8,"w":24,"h":24,"image":"pic.png"},
      {"type":"image","name":"photo","x":0,"y":210,"w":24,"h":24,"image":"pic.png","bind":"photo",
       "bind_target":"resource"}]})";
  // Compiles the same scene with a different pool size. The other services are the production
  // ones, so a difference between two calls comes from the limit alone.
  const auto findings_under = [&](std::uint32_t limit) {
    const FormatCatalog& catalog = production_services().catalog;
    // Only this limit is named; the remaining ones keep the defaults of the type.
    const SlotLimits slots{.max_dynamic_image_targets = limit};
    // The services are built anew for every call, with an empty record of file reads, so neither
    // compile starts from what the other one read.
    const SceneServices services = production_scene_services(catalog, production_services().profile,
                                                             production_services().passes, slots,
                                                             pipeline_test::production_images(), FileReads());
    return compile_findings(dir, scene, services);
  };
  // The picture has to exist before the first compile. The lambda above only describes the
  // compile; nothing has run yet.
  write_picture(dir / "pic.png");
  // The scene needs 22 targets. A limit of 21 is the largest that must fail and 22 the smallest
  // that must pass, so an error of one in either the count or the comparison shows up.
  const std::vector<Diagnostic> over = findings_under(21);
  ASSERT_FALSE(over.empty());
  // The capacity error is expected as the last finding, so other findings may come before it.
  EXPECT_EQ(over.back().code, "KAVC-RS-DYNAMIC-IMAGE-CAPACITY");
  EXPECT_EQ(over.back().message, "dynamic image targets exceed runtime capacity: required=22 max=21");
  EXPECT_EQ(over.back().severity, Severity::Error);
  // Only errors matter here; warnings under a sufficient limit do not fail the test.
  EXPECT_FALSE(has_error(findings_under(22)));
}

}  // namespace
}  // namespace kav
