// Widgets whose colours are left out, and widgets in a project, through the built kavc: a
// spinner's visibility bind holds beside another screen on every road; a label without a
// colour draws in the registry's white, bound or not, and so do a list's and a wheel's rows,
// drawn now or by the runtime; every widget type without its colours
// either draws or, where nothing would be drawn of a widget the application reaches, is
// refused by name; `kavc cards` prints every default the registry holds; and the findings on
// the way name what was written and the fault once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/ksb.h"
#include "format/record.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kav::testing::TempDir;

// An absolute path, so these tests need DejaVu Sans installed at this place. Scenes made by
// colors_scene name it as their font, while two cases of the last test write their scene by hand
// and leave the font out.
constexpr const char* kColorsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A scene of `objects` (JSON texts) named `screen`, in DejaVu Sans 14.
std::string colors_scene(const std::string& screen, const std::vector<std::string>& objects) {
  std::string list;
  // The separator goes in only once the list holds something, so no comma leads or trails. An
  // entry may itself hold several objects parted by commas, as the grid case of the last test
  // does, because the text is pasted in unread.
  for (const std::string& object : objects) list += (list.empty() ? "" : ",\n") + object;
  // The screen name is pasted between quotes without escaping, so it must be plain text that JSON
  // and the generated file and function names can take, such as "main" or "setup".
  return R"({"screen":")" + screen + R"(","w":480,"h":320,"font":")" + kColorsFont +
         R"(","default_font_size":14,"objects":[)" + list + "]}";
}

/// The findings a run printed (an array, empty when it printed none).
json colors_findings(const RunResult& run, bool on_stdout = false) {
  // `kavc diagnose` is read from stdout and the other commands from stderr, so a caller must pass
  // true for diagnose or it would look at the wrong stream.
  const std::string& text = on_stdout ? run.out : run.err;
  // Text before the first bracket is skipped, so progress lines may come ahead of the array as
  // long as they hold no '[' themselves.
  const std::size_t start = text.find('[');
  if (start == std::string::npos) return json::array();
  // The third argument turns exceptions off: text that does not parse gives a discarded value
  // instead of a throw. The parse runs to the end of the stream, so the array has to be the last
  // thing printed.
  return json::parse(text.substr(start), nullptr, false);
}

/// The errors among `findings`.
json colors_errors(const json& findings) {
  json errors = json::array();
  if (!findings.is_array()) return errors;
  for (const json& finding : findings)
    if (finding.value("severity", "") == "error") errors.push_back(finding);
  return errors;
}

/// A scene member's sections, with the bytes they view.
struct ColorsMember {
  // The entries in `sections` point into this buffer, and so do the spans section() returns. It is
  // declared first because members are initialised in order of declaration, and a span taken from
  // a member may be used only while that member lives. The tests therefore keep members in a named
  // variable or a map.
  ByteBuffer bytes;
  SectionMap sections;

  explicit ColorsMember(const fs::path& path) : bytes(read_bytes(path)) {
    auto parsed = parse_section_directory(format_catalog().ksb, bytes);
    EXPECT_TRUE(parsed.has_value()) << path;
    // EXPECT is used above because a fatal ASSERT needs a function that can return early, which a
    // constructor is not. After a failed parse the map stays empty and section() answers with
    // empty spans, so the test goes on to fail on its own checks without reading a missing
    // directory.
    if (parsed) sections = std::move(*parsed);
  }
  [[nodiscard]] std::span<const std::uint8_t> section(SectionSpec spec) const {
    const auto found = sections.find(spec.type_code);
    // An absent section reads as an empty span, which gives no records. Two absent sections
    // therefore compare equal, and a test that has to see something drawn must also check a count
    // or that the span is not empty.
    return found == sections.end() ? std::span<const std::uint8_t>() : found->second.bytes;
  }
};

/// The id "#define KAV_BIND_<upper> <id>" gives in `headers`.
std::optional<std::uint64_t> colors_bind_id(const std::string& headers, const std::string& upper) {
  // The trailing space makes the name match whole: looking for WHEEL must not stop at "#define
  // KAV_BIND_WHEEL_MM 3".
  const std::string define = "#define KAV_BIND_" + upper + " ";
  const std::size_t at = headers.find(define);
  if (at == std::string::npos) return std::nullopt;
  // Reads in base 10 from just after the space and stops at the first character that is no digit,
  // so the rest of the header may follow. With no digits there std::stoull throws, which fails the
  // test.
  return std::stoull(headers.substr(at + define.size()));
}

/// Whether bind `id` of the member is a visibility bind whose slot shows commands inside
/// `box` (x1, y1, x2, y2).
bool colors_shows_inside(const ColorsMember& member, std::uint64_t id, const std::vector<std::int64_t>& box) {
  // Follows the bind in two steps: the bind index gives the state slot for the id, then the
  // visibility groups are searched for one with that slot. Finding the id alone would not prove
  // that the bind controls anything drawn.
  for (const auto& bind : records_of(member.section(ksb::section::bind_index), ksb::bind_index_entry::structure)) {
    if (bind.get(ksb::bind_index_entry::bind_id) != id) continue;
    // An entry with the right id but another type settles the answer at once, since a value bind
    // on the same widget must not pass for a visibility bind.
    if (bind.get(ksb::bind_index_entry::type) != ksb::bind_type::visible) return false;
    const std::uint64_t slot = bind.get(ksb::bind_index_entry::state_slot);
    for (const auto& group : records_of(member.section(ksb::section::vis_groups), ksb::vis_group::structure)) {
      // The record reader hands out unsigned values, so a coordinate left of or above the screen
      // would look huge: 0xFFF6 reads as 65526 but means -10. Narrowing to 16 signed bits restores
      // the sign, and widening to 64 bits lets it compare with the box.
      const auto i16 = [&](const auto& field) { return std::int64_t{static_cast<std::int16_t>(group.get(field))}; };
      // A group of no commands does not count, as it would show nothing. The bounds may be smaller
      // than the box and may touch its edges: for the box 20, 20, 60, 60 a group of 22, 22, 58, 58
      // passes, but one that reaches x 61 does not, which keeps a neighbour's drawing from
      // standing in for this widget's.
      if (group.get(ksb::vis_group::state_slot) == slot && group.get(ksb::vis_group::cmd_count) > 0 &&
          i16(ksb::vis_group::x1) >= box[0] && i16(ksb::vis_group::y1) >= box[1] &&
          i16(ksb::vis_group::x2) <= box[2] && i16(ksb::vis_group::y2) <= box[3])
        return true;
    }
  }
  return false;
}

/// Runs `kavc daemon` in `cwd` over one request and returns its reply.
json colors_daemon_reply(const fs::path& cwd, const std::string& method, const json& params) {
  RunOptions options;
  options.cwd = cwd.string();
  // The request is one line of JSON ended by a newline. It is all the input there is, so the
  // daemon meets the end of its input after it and is expected to exit with status 0.
  options.stdin_text = json{{"id", 1}, {"method", method}, {"params", params}}.dump() + "\n";
  const RunResult r = run_kavc({"daemon"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream out(r.out);
  // Output is taken line by line, and a line that is not JSON, is no object or carries another id
  // is passed over, so notices printed around the reply do no harm.
  for (std::string line; std::getline(out, line);) {
    json reply = json::parse(line, nullptr, false);
    if (reply.is_object() && reply.value("id", -1) == 1) return reply;
  }
  // A reply that never came is returned as JSON null, which is why the caller asserts is_object()
  // before it looks up a key.
  return nullptr;
}

// ---- A spinner's visibility bind in a project -------------------------------------------------

TEST(WidgetColorsBuild, ASpinnersVisibilityBindHoldsBesideAnotherScreenOnEveryRoad) {
  // Spinners of one look share one animation, which a project keeps once for all its screens;
  // what the copy carries is the look, never the use's bind.
  TempDir dir;
  // Running in the temporary directory lets the scenes be named by bare file names, and puts the
  // relative output paths below it too.
  RunOptions here;
  here.cwd = dir.root().string();
  // All three spinners have the same size and colour and so share a look, but each reaches its
  // visibility differently: a bind on one that starts shown, a setter asked for with "dynamic",
  // and a bind on one that starts hidden. If the shared animation kept a trace of one use, the
  // others would show it.
  write_file(dir / "a.json",
             colors_scene("a", {R"({"type":"spinner","x":20,"y":20,"w":40,"h":40,"fg_color":"#38BDF8",
                                "bind":"flowing","bind_target":"visible"})",
                            R"({"type":"spinner","name":"busy","x":100,"y":20,"w":40,"h":40,"fg_color":"#38BDF8",
                                "dynamic":["visible"]})",
                            R"({"type":"spinner","x":180,"y":20,"w":40,"h":40,"fg_color":"#38BDF8","hidden":true,
                                "bind":"waiting","bind_target":"visible"})"}));
  write_file(dir / "b.json", colors_scene("b", {R"({"type":"rect","x":0,"y":0,"w":40,"h":40,"bg_color":"#203040"})"}));

  // The screen is first packed by itself, which sets a baseline: a failure here lies in the scene,
  // and a failure only in the next run lies in packing it beside another.
  const RunResult alone = run_kavc({"pack", "a.json", "-o", "alone/app.kavb"}, here);
  ASSERT_EQ(alone.status, 0) << alone.err;
  const RunResult packed =
      run_kavc({"pack", "a.json", "b.json", "-o", "out/app.kavb", "--api-header", "out/app.h"}, here);
  ASSERT_EQ(packed.status, 0) << packed.err;
  // Only errors are compared, so warnings may be printed without failing the test.
  EXPECT_EQ(colors_errors(colors_findings(packed)), json::array());
  const std::string headers = headers_below(dir / "out");
  // Each scene of a pack gets its own directory, numbered in the order of the command line, so
  // a.json, given first, is found under scene0. Swapping the arguments would move it.
  const std::string binds = read_file(dir / "out" / "scene0" / "a_binds.h");
  const ColorsMember member(dir / "out" / "scene0" / "a.ksb");
  const struct {
    std::string bind;
    std::vector<std::int64_t> box;
  } shown[] = {{"FLOWING", {20, 20, 60, 60}}, {"WAITING", {180, 20, 220, 60}}};
  for (const auto& bind : shown) {
    SCOPED_TRACE(bind.bind);
    const std::optional<std::uint64_t> id = colors_bind_id(binds, bind.bind);
    ASSERT_TRUE(id.has_value()) << binds;
    EXPECT_TRUE(colors_shows_inside(member, *id, bind.box));
  }
  // The middle spinner has no bind and so no entry to look up by id. Its run-time control is the
  // setter, named from the screen "a" and the object "busy".
  EXPECT_NE(headers.find("kav_a_busy_set_visible("), std::string::npos);

  // The same two scenes go through the other ways into the compiler, each with an output of its
  // own, so that no run can pass on files an earlier one left.
  const RunResult compiled = run_kavc({"compile", "a.json", "b.json", "-o", "compiled/app.kavb"}, here);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(colors_errors(colors_findings(compiled)), json::array());
  // Nothing is written here. The findings come on stdout, hence the true passed below and the
  // stdout text used as the failure message.
  const RunResult diagnosed = run_kavc({"diagnose", "a.json", "b.json"}, here);
  EXPECT_EQ(diagnosed.status, 0) << diagnosed.out;
  EXPECT_EQ(colors_errors(colors_findings(diagnosed, true)), json::array());
  const json daemon = colors_daemon_reply(dir.root(), "compile/pack",
                                   {{"scenes", {(dir / "a.json").string(), (dir / "b.json").string()}},
                                    {"output", (dir / "daemon.kavb").string()}});
  ASSERT_TRUE(daemon.is_object());
  EXPECT_EQ(daemon["ok"], true) << daemon.dump();
  EXPECT_EQ(colors_errors(daemon["result"]["diagnostics"]), json::array()) << daemon.dump();
  EXPECT_EQ(daemon["result"]["sceneCount"], 2);
}

// Builds one screen from the table, giving each widget a bind named after its type, then looks up
// that bind's id in the generated header and checks that its group lies in the widget's own box.
// The table, the objects and the boxes share one index, so they must stay in the same order.
TEST(WidgetColorsBuild, EveryWidgetsVisibilityBindPacksBesideAnotherScreen) {
  // Each type with a visibility bind, all in one screen, packed beside another: none is
  // refused and each bind shows its own widget.
  const std::vector<std::pair<std::string, std::string>> widgets{
      {"container", R"("type":"container","w":40,"h":30,"bg_color":"#1C2B3A")"},
      {"label", R"("type":"label","w":60,"h":20,"text":"On","fg_color":"#FFFFFF")"},
      {"button", R"("type":"button","w":40,"h":30,"bg_color":"#2A3A4A","callback":"pressed")"},
      {"image", R"("type":"image","w":16,"h":16,"image":"logo.png")"},
      {"rect", R"("type":"rect","w":40,"h":30,"bg_color":"#1C2B3A")"},
      {"progress", R"("type":"progress","w":60,"h":16,"value":40,"fg_color":"#40C080")"},
      {"chart", R"("type":"chart","w":60,"h":40,"fg_color":"#F0A020","points":[10,40,35])"},
      {"slider", R"("type":"slider","w":60,"h":20,"fg_color":"#30A0F0")"},
      {"arc", R"("type":"arc","w":40,"h":40,"fg_color":"#30A0F0")"},
      {"needle", R"("type":"needle","w":40,"h":40,"fg_color":"#F04030")"},
      {"spinner", R"("type":"spinner","w":40,"h":40,"fg_color":"#38BDF8")"},
      {"effect", R"("type":"effect","w":40,"h":40,"effect":"pulse")"},
      {"charging_orb", R"("type":"charging_orb","w":40,"h":40,"value":70)"},
      {"carousel", R"("type":"carousel","w":60,"h":40,"icons":["logo.png","logo.png","logo.png"])"},
      {"flip_card", R"("type":"flip_card","w":40,"h":40,"front":"logo.png","back":"logo.png")"},
      {"toggle", R"("type":"toggle","w":40,"h":20)"},
      {"checkbox", R"("type":"checkbox","w":20,"h":20)"},
      {"radio", R"("type":"radio","w":20,"h":20)"},
      {"clock", R"("type":"clock","w":40,"h":40,"bg_color":"#1C2B3A")"},
      {"list", R"("type":"list","w":60,"h":40,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF")"},
      {"wheel", R"("type":"wheel","w":60,"h":40,"item_height":20,"items":["a","b"],"fg_color":"#FFFFFF")"},
  };
  TempDir dir;
  // The picture is 16 by 16 like the image widget that shows it, and it must exist before the pack
  // runs, since the image, carousel and flip card name it.
  write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
  std::vector<std::string> objects;
  std::vector<std::vector<std::int64_t>> boxes;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    // The table holds members without braces, so that they can be parsed here for the size and
    // extended below with place and bind. The size is thus written once and the box cannot drift
    // from the object.
    const json shape = json::parse("{" + widgets[i].second + "}");
    // Six widgets to a row, 75 pixels apart, with rows 70 apart. The arc at index 8 lands at x =
    // 10 + 2 * 75 = 160 and y = 10 + 1 * 70 = 80. No widget is wider than 60 or taller than 40, so
    // boxes never overlap and a group inside one box belongs to one widget. The last, index 20,
    // ends at y 260, within the 320 of the screen.
    const std::int64_t x = 10 + static_cast<std::int64_t>(i % 6) * 75;
    const std::int64_t y = 10 + static_cast<std::int64_t>(i / 6) * 70;
    objects.push_back("{" + widgets[i].second + ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                      R"(,"bind":"shown_)" + widgets[i].first + R"(","bind_target":"visible"})");
    boxes.push_back({x, y, x + shape["w"].get<std::int64_t>(), y + shape["h"].get<std::int64_t>()});
  }
  write_file(dir / "a.json", colors_scene("a", objects));
  write_file(dir / "b.json", colors_scene("b", {R"({"type":"rect","x":0,"y":0,"w":40,"h":40,"bg_color":"#203040"})"}));
  RunOptions here;
  here.cwd = dir.root().string();
  const RunResult packed =
      run_kavc({"pack", "a.json", "b.json", "-o", "out/app.kavb", "--api-header", "out/app.h"}, here);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(colors_errors(colors_findings(packed)), json::array());
  const std::string binds = read_file(dir / "out" / "scene0" / "a_binds.h");
  const ColorsMember member(dir / "out" / "scene0" / "a.ksb");
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    SCOPED_TRACE(widgets[i].first);
    std::string upper = "SHOWN_" + widgets[i].first;
    // The header spells bind names in capitals: "shown_flip_card" becomes SHOWN_FLIP_CARD. The
    // parameter is an unsigned char because std::toupper is undefined for negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::optional<std::uint64_t> id = colors_bind_id(binds, upper);
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(colors_shows_inside(member, *id, boxes[i]));
  }
}

// ---- A label without a colour -----------------------------------------------------------------

TEST(WidgetColorsBuild, ALabelWithoutAColourDrawsInTheRegistrysWhiteBoundOrNot) {
  // The colour text brings its own leading comma and goes in before the closing brace, so an empty
  // one still leaves valid JSON. The three labels cover fixed text, text changed through a bind
  // and text with a callback, which may reach the draw list by different ways.
  const auto labels = [](const std::string& colour) {
    return std::vector<std::string>{
        R"({"type":"label","x":10,"y":10,"w":120,"h":24,"text":"Ready")" + colour + "}",
        R"({"type":"label","name":"caption","x":10,"y":50,"w":120,"h":24,"text":"12","bind":"caption",
            "font_charset":"@digits")" + colour + "}",
        R"({"type":"label","x":10,"y":90,"w":120,"h":24,"text":"Tap","callback":"tapped")" + colour + "}"};
  };
  TempDir dir;
  // ColorsMember has no default constructor, so entries go in with emplace and come out with at().
  // The map keeps both builds alive until their bytes are compared after the loop.
  std::map<std::string, ColorsMember> members;
  std::map<std::string, std::string> headers;
  for (const auto& [name, colour] : std::map<std::string, std::string>{{"implicit", ""},
                                                                        {"spelt", R"(,"fg_color":"#FFFFFF")"}}) {
    write_file(dir / name / "main.json", colors_scene("main", labels(colour)));
    std::vector<std::string> args{"build", (dir / name / "main.json").string(), "-o", (dir / name / "out").string()};
    args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
    const RunResult r = run_kavc(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole list is compared here, not just the errors: a label without a colour must not even
    // raise a warning.
    EXPECT_EQ(colors_findings(r), json::array()) << name;
    members.emplace(name, ColorsMember(dir / name / "out" / "main.ksb"));
    headers[name] = headers_below(dir / name / "out");
  }
  const std::span<const std::uint8_t> drawn = members.at("implicit").section(ksb::section::commands);
  const std::span<const std::uint8_t> spelt = members.at("spelt").section(ksb::section::commands);
  // One command for each of the three labels. The count also gives the comparison below its
  // meaning, since two empty lists would be equal as well.
  EXPECT_EQ(records_of(drawn, ksb::command::structure).size(), 3u);
  // Equal bytes mean the default and the written colour agree in every field of every command, and
  // not in the colour alone.
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), spelt.begin(), spelt.end()));
  EXPECT_TRUE(colors_bind_id(headers.at("implicit"), "CAPTION").has_value());
  EXPECT_NE(headers.at("implicit").find("kav_main_event_is_tapped("), std::string::npos);
}

// ---- A list's and a wheel's rows without a colour ----------------------------------------------

TEST(WidgetColorsBuild, ListAndWheelRowsWithoutAColourDrawInTheRegistrysDefault) {
  // The colour the cards give a list's and a wheel's rows, full card and brief alike.
  const RunResult full = run_kavc({"cards", "list", "wheel"});
  ASSERT_EQ(full.status, 0) << full.err;
  const RunResult brief = run_kavc({"cards", "--brief", "list", "wheel"});
  ASSERT_EQ(brief.status, 0) << brief.err;
  const json full_cards = json::parse(full.out);
  const json brief_cards = json::parse(brief.out);
  std::map<std::string, std::string> defaults;
  // Full cards keep the type at the top and all defaults under "defaults", while brief ones keep
  // the type inside "example" and the colours under "color_defaults". A missing colour becomes an
  // empty string here and is caught by the comparison with the expected map.
  for (const json& card : full_cards["cards"]) defaults[card["type"]] = card["defaults"].value("fg_color", "");
  for (const json& card : brief_cards["widgets"]) {
    const std::string type = card["example"]["type"];
    // Looking up a type the full cards did not give adds an empty entry to the map, which the
    // exact comparison below then refuses.
    EXPECT_EQ(card["color_defaults"].value("fg_color", ""), defaults[type]) << type;
  }
  ASSERT_EQ(defaults, (std::map<std::string, std::string>{{"list", "#FFFFFF"}, {"wheel", "#FFFFFF"}}));
  // Drops the '#' and reads the rest as hexadecimal, so "#FFFFFF" becomes 16777215. This equals
  // the stored colour only because the build below asks for rgb888; another pixel format would
  // pack the word differently.
  const std::uint64_t registry = std::stoull(defaults["list"].substr(1), nullptr, 16);  // rgb888: the word itself

  // Rows drawn now (a list at opacity 200, a wheel) and rows the runtime recycles (four
  // items in two rows' room), without a colour and with the registry's spelt out.
  const auto objects = [](const std::string& colour) {
    // The row counts decide how a list is drawn. The first has room for 60 / 20 = 3 rows and only
    // two items, so its rows are drawn now. The last has room for 40 / 20 = 2 rows and four items,
    // so its rows must be recycled. Changing a height or the number of items can move an object
    // from one group to the other.
    return std::vector<std::string>{
        R"({"type":"list","x":10,"y":10,"w":120,"h":60,"item_height":20,"items":["a","b"],"opacity":200)" + colour + "}",
        R"({"type":"wheel","x":150,"y":10,"w":120,"h":60,"item_height":20,"items":["c","d"])" + colour + "}",
        R"({"type":"list","name":"rows","x":10,"y":100,"w":120,"h":40,"item_height":20,"items":["e","f","g","h"])" +
            colour + "}"};
  };
  TempDir dir;
  std::map<std::string, ColorsMember> members;
  for (const auto& [name, colour] : std::map<std::string, std::string>{{"implicit", ""},
                                                                        {"spelt", R"(,"fg_color":"#FFFFFF")"}}) {
    write_file(dir / name / "main.json", colors_scene("main", objects(colour)));
    const RunResult r = run_kavc(with_no_passes({"build", (dir / name / "main.json").string(), "-o",
                                                 (dir / name / "out").string(), "--pixel-format", "rgb888"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(colors_errors(colors_findings(r)), json::array()) << name;
    members.emplace(name, ColorsMember(dir / name / "out" / "main.ksb"));
  }
  const std::span<const std::uint8_t> drawn = members.at("implicit").section(ksb::section::commands);
  const std::span<const std::uint8_t> spelt = members.at("spelt").section(ksb::section::commands);
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), spelt.begin(), spelt.end()));

  // Each text in the registry's colour at the object's opacity, the recycled row's template
  // text too; each row drawn now has its selection highlight, a quarter of that colour.
  std::vector<std::uint64_t> text_opacities;
  // Counted apart from the texts, because a highlight that was missing altogether would otherwise
  // go unnoticed: the checks in the loop run only for commands that exist.
  std::size_t highlights = 0;
  for (const auto& command : records_of(drawn, ksb::command::structure)) {
    const std::uint64_t opcode = command.get(ksb::command::opcode);
    if (opcode == ksb::opcode::draw_glyph_run) {
      EXPECT_EQ(param_of(command, ksb::draw_glyph_run_params::color), registry);
      text_opacities.push_back(param_of(command, ksb::draw_glyph_run_params::opacity));
    } else if (opcode == ksb::opcode::fill_rect && param_of(command, ksb::fill_rect_params::opacity) != 0) {
      // (A recycled list's viewport is one fill of no opacity, which draws nothing.)
      EXPECT_EQ(param_of(command, ksb::fill_rect_params::color), registry);
      // A quarter of full opacity, 255 / 4 rounded to 64. The list at opacity 200 is held to the
      // same 64, and not to 200 / 4 = 50, so its highlight does not follow the object's opacity.
      EXPECT_EQ(param_of(command, ksb::fill_rect_params::opacity), 64u);
      ++highlights;
    }
  }
  // In drawing order: two list rows at the 200 written for that list, two wheel rows at the full
  // 255, and a single text for the recycled list, whose four items share one template.
  EXPECT_EQ(text_opacities, (std::vector<std::uint64_t>{200, 200, 255, 255, 255}));
  // Two list rows and two wheel rows. The recycled list adds none.
  EXPECT_EQ(highlights, 4u);
}

// A message list without its colours draws, in any pixel format, as with the registry's
// colours written: its preview bubbles and the colours its recycled rows take at run time.
TEST(WidgetColorsBuild, AMessageListWithoutItsColoursDrawsInTheRegistrysDefaults) {
  const RunResult cards = run_kavc({"cards", "--brief", "message_list"});
  ASSERT_EQ(cards.status, 0) << cards.err;
  const json defaults = json::parse(cards.out)["widgets"][0]["color_defaults"];
  // The colours are taken from the program's own card and not written out here, so the test still
  // holds when a default changes. Each piece starts with a comma, ready to follow the list's
  // members.
  std::string spelt;
  for (const char* field : {"incoming_color", "outgoing_color", "message_text_color", "outgoing_text_color"}) {
    // Asserted before the lookup because indexing a const JSON object by a key it lacks is
    // undefined.
    ASSERT_TRUE(defaults.contains(field)) << defaults.dump();
    spelt += std::string(",\"") + field + "\":\"" + defaults[field].get<std::string>() + "\"";
  }
  const std::string list = R"({"type":"message_list","x":10,"y":10,"w":200,"h":150)";
  // A default has to be converted to the target's pixel format just as a written colour is. With
  // one format alone, a default stored ready-made for that format would pass.
  for (const char* format : {"rgb565", "rgb888"}) {
    SCOPED_TRACE(format);
    TempDir dir;
    std::map<std::string, ColorsMember> members;
    for (const auto& [name, colours] : std::map<std::string, std::string>{{"implicit", ""}, {"spelt", spelt}}) {
      write_file(dir / name / "main.json", colors_scene("main", {list + colours + "}"}));
      const RunResult r = run_kavc(with_no_passes({"build", (dir / name / "main.json").string(), "-o",
                                                   (dir / name / "out").string(), "--pixel-format", format}));
      ASSERT_EQ(r.status, 0) << r.err;
      members.emplace(name, ColorsMember(dir / name / "out" / "main.ksb"));
    }
    // Two sections are compared because the colours end up in two places: the preview in the
    // commands, and what the recycled rows use in the templates.
    for (const SectionSpec section : {ksb::section::commands, ksb::section::templates}) {
      const std::span<const std::uint8_t> implicit = members.at("implicit").section(section);
      const std::span<const std::uint8_t> written = members.at("spelt").section(section);
      EXPECT_TRUE(std::equal(implicit.begin(), implicit.end(), written.begin(), written.end()));
    }
  }
}

// ---- A widget without a colour that the application reaches -----------------------------------

TEST(WidgetColorsBuild, ABoundSliderWithoutAColourIsRefusedWhereItsHelpersWouldVanish) {
  TempDir dir;
  // The closing brace is left off so that the refused scene and the drawn one grow from the same
  // text and differ in the colour alone.
  const std::string slider =
      R"({"type":"slider","name":"wheel","x":10,"y":10,"w":120,"h":20,"bind":"wheel_mm","callback":"moved")";
  write_file(dir / "bare" / "setup.json", colors_scene("setup", {slider + "}"}));
  const RunResult bare = run_kavc({"build", (dir / "bare" / "setup.json").string(), "-o", (dir / "bare/out").string()});
  // A refused scene exits with status 2, and no object header is left behind for firmware to
  // include.
  EXPECT_EQ(bare.status, 2);
  EXPECT_FALSE(fs::exists(dir / "bare" / "out" / "setup_objects.h"));
  const json errors = colors_errors(colors_findings(bare));
  // Exactly one error: the missing colour must not be reported again for the bind and once more
  // for the callback. The message names the bind.
  ASSERT_EQ(errors.size(), 1u) << bare.err;
  EXPECT_EQ(errors[0]["code"], "KAVC-RS-MISSING-VISUAL-COLOR");
  EXPECT_EQ(errors[0]["message"],
            "slider has no fg_color and slider has no default for it; its bind \"wheel_mm\" would reach a widget "
            "that is never drawn");
  // The path leads to the member that is absent, which is where the author of the scene has to add
  // it.
  EXPECT_EQ(errors[0]["path"], "$.objects[0].fg_color");
  EXPECT_EQ(errors[0]["objectIndex"], 0);
  EXPECT_EQ(errors[0]["property"], "fg_color");

  // With its colour the firmware's call compiles against the generated header.
  write_file(dir / "drawn" / "setup.json", colors_scene("setup", {slider + R"(,"fg_color":"#30A0F0"})"}));
  const RunResult drawn =
      run_kavc({"build", (dir / "drawn" / "setup.json").string(), "-o", (dir / "drawn/out").string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // Compiling a caller proves more than finding the name in the header, as the types and arguments
  // must fit too. The getter takes its name from the object "wheel" and not from its bind
  // "wheel_mm".
  const RunResult c = compile_generated_c(dir / "c", dir / "drawn" / "out",
                                          "#include \"setup_binds.h\"\n#include \"setup_actions.h\"\n"
                                          "#include \"setup_objects.h\"\n"
                                          "int32_t level(mub_kav_handle_t kav);\n"
                                          "int32_t level(mub_kav_handle_t kav) {\n"
                                          "    int32_t value = 0;\n"
                                          "    (void)kav_setup_wheel_get_value(kav, &value);\n"
                                          "    return value;\n}\n");
  EXPECT_EQ(c.status, 0) << c.err;
}

// ---- Every widget type with its colours left out ------------------------------------------------

TEST(WidgetColorsBuild, EveryWidgetTypeWithoutItsColoursDrawsOrIsRefusedByName) {
  // Each type of the registry, its colours left out and carrying a bind (a callback where it
  // takes no bind): where the registry holds a colour it draws in it, as the same object with
  // the registry's colours spelt out does, and keeps its bind; where it has none and nothing
  // of it would be drawn, it is refused naming the colour; an empty box says so.
  enum class Outcome { Draws, Warns, Refused };
  // The last three members have default values, so a row of the table may stop early: a widget
  // that draws and has no colours to spell out ends after its outcome.
  struct Case {
    std::string type;
    std::string members;  ///< besides type, place and size
    Outcome outcome;
    std::string spelt{};  ///< Draws: the registry's colours written out, if it holds any
    std::string code{};   ///< Warns, Refused: the finding
    std::string path{};
  };
  // The outcome turns on what is left to draw. A rect or an arc with a bind has nothing without
  // its colour and is refused, a checkbox falls back to the registry's colour and draws, and a
  // container is an empty box that only earns a warning. Rows that draw without spelt colours,
  // such as the table or the keyboard, are checked for having commands at all.
  const Case cases[] = {
      {"container", R"("bind":"shown")", Outcome::Warns, "", "KAVC-RS-EMPTY-VISUAL", "$.objects[0]"},
      {"label", R"("text":"Status","bind":"status","font_charset":"@ascii")", Outcome::Draws,
       R"("fg_color":"#FFFFFF")"},
      {"button", R"("text":"OK","callback":"go")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR",
       "$.objects[0].fg_color"},
      {"image", R"("image":"logo.png","bind":"picture","bind_target":"resource")", Outcome::Draws},
      {"rect", R"("bind":"tint")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].bg_color"},
      {"shape", R"("shape":"circle","callback":"go")", Outcome::Refused, "", "KAVC-RS-SHAPE-VISUAL",
       "$.objects[0].type"},
      {"progress", R"("value":40,"bind":"level")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR",
       "$.objects[0].fg_color"},
      {"chart", R"("points":[10,40,35],"bind":"samples")", Outcome::Refused, "", "KAVC-RS-CHART-COLOR",
       "$.objects[0].fg_color"},
      {"slider", R"("w":120,"h":20,"bind":"level","callback":"moved")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR",
       "$.objects[0].fg_color"},
      {"arc", R"("bind":"level")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"},
      {"needle", R"("bind":"angle")", Outcome::Refused, "", "KAVC-RS-MISSING-VISUAL-COLOR", "$.objects[0].fg_color"},
      {"spinner", R"("bind":"busy","bind_target":"visible")", Outcome::Refused, "", "KAVC-RS-SPINNER-COLOR",
       "$.objects[0].fg_color"},
      {"effect", R"("effect":"pulse","bind":"level")", Outcome::Draws, R"("fg_color":"#38BDF8")"},
      {"charging_orb", R"("value":70,"bind":"charge")", Outcome::Draws, R"("fg_color":"#38BDF8")"},
      {"carousel", R"("w":200,"icons":["logo.png","logo.png","logo.png"],"bind":"pick")", Outcome::Draws},
      {"flip_card", R"("front":"logo.png","back":"logo.png","bind":"side")", Outcome::Draws},
      {"glass", R"("backdrop":"scenery")", Outcome::Draws, R"("tint_color":"#D8EAFF")"},
      {"toggle", R"("w":52,"h":24,"bind":"wifi")", Outcome::Draws,
       R"("fg_color":"#22c55e","bg_color":"#3f3f46","knob_color":"#FFFFFF")"},
      {"checkbox", R"("bind":"agree")", Outcome::Draws, R"("fg_color":"#50B878")"},
      {"radio", R"("bind":"choice")", Outcome::Draws, R"("fg_color":"#55A0E8")"},
      {"clock", R"("bind":"time")", Outcome::Refused, "", "KAVC-RS-CLOCK-COLOR", "$.objects[0]"},
      {"page_flow", R"("page_count":1,"bind":"shown")", Outcome::Warns, "", "KAVC-RS-EMPTY-VISUAL", "$.objects[0]"},
      {"stackview", R"("page_count":1,"bind":"shown")", Outcome::Warns, "", "KAVC-RS-EMPTY-VISUAL", "$.objects[0]"},
      {"drawer", R"("edge":"left","bind":"shown")", Outcome::Warns, "", "KAVC-RS-EMPTY-VISUAL", "$.objects[0]"},
      {"layer", R"("bind":"shown")", Outcome::Warns, "", "KAVC-RS-EMPTY-VISUAL", "$.objects[0]"},
      {"tabview", R"("tabs":["A","B"])", Outcome::Draws},
      {"dropdown", R"("w":120,"h":30,"options":["a","b"],"callback":"chosen")", Outcome::Draws},
      {"msgbox", R"("title":"Note","text":"Saved","buttons":["OK"],"callback":"closed")", Outcome::Draws},
      {"table", R"("columns":["a","b"],"rows":[["1","2"]])", Outcome::Draws},
      {"keyboard", R"("h":120)", Outcome::Draws},
      {"list", R"("items":["a","b"],"item_height":20,"bind":"pick")", Outcome::Draws, R"("fg_color":"#FFFFFF")"},
      {"wheel", R"("items":["a","b"],"item_height":20,"bind":"pick")", Outcome::Draws, R"("fg_color":"#FFFFFF")"},
      {"grid", R"("cell_template":"cell","column_count":2,"item_count":2,"bind":"shown","bind_target":"visible")",
       Outcome::Draws},
      {"message_list", R"("w":200,"h":150,"callback":"tapped")", Outcome::Draws},
  };
  // Guards the table against a row lost in editing. The number is kept by hand, so it must be
  // raised together with a new row.
  ASSERT_EQ(std::size(cases), 34u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Builds the scene's objects from a row, with the colours joined on when there are some. The
    // type, place and size are filled in afterwards, and a size given in the row wins over the
    // default.
    const auto object = [&](const std::string& colours) {
      json built = json::parse("{" + c.members + (colours.empty() ? "" : "," + colours) + "}");
      built["type"] = c.type;
      // A message box is given no place, only a size.
      if (c.type != "msgbox") {
        built["x"] = 20;
        built["y"] = 20;
      }
      // Most types do well with 64 by 64. The keyboard and the message box need room for their
      // keys and texts and get 240 across, unless the row says otherwise.
      if (!built.contains("w")) built["w"] = c.type == "keyboard" || c.type == "msgbox" ? 240 : 64;
      if (!built.contains("h")) built["h"] = c.type == "msgbox" ? 120 : 64;
      std::vector<std::string> objects;
      // A glass frosts a picture before it; a grid's cells are a template after it.
      if (c.type == "glass")
        objects.push_back(R"({"type":"image","name":"scenery","x":0,"y":0,"w":128,"h":128,"image":"scenery.png"})");
      // Order matters for the paths in the table, which name $.objects[0]. The grid's template
      // follows the grid so that the grid stays first. Only the glass moves to index 1, behind its
      // picture, and as it is expected to draw, its row names no path.
      objects.push_back(built.dump());
      if (c.type == "grid") objects.push_back(R"({"type":"rect","template":"cell","w":32,"h":20,"bg_color":"#2A3A4A"})");
      return objects;
    };
    const auto build = [&](const fs::path& dir, const std::string& colours) {
      // Both pictures are written for every type, used or not, which keeps the build the same for
      // all rows. The bare and the spelt build each have their own directory and cannot read each
      // other's output.
      write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
      write_opaque_png(dir / "scenery.png", 128, 128, 0x60, 0x30);
      write_file(dir / "main.json", colors_scene("main", object(colours)));
      std::vector<std::string> args{"build", (dir / "main.json").string(), "-o", (dir / "out").string()};
      args.insert(args.end(), kNoDrawListPasses.begin(), kNoDrawListPasses.end());
      return run_kavc(args);
    };
    TempDir dir;
    const RunResult r = build(dir / "bare", "");
    const json findings = colors_findings(r);
    if (c.outcome == Outcome::Refused) {
      EXPECT_EQ(r.status, 2) << r.err;
      const json errors = colors_errors(findings);
      // Warnings may stand beside it, but there must be a single error, so a widget with both a
      // bind and a callback is still refused once.
      ASSERT_EQ(errors.size(), 1u) << r.err;
      EXPECT_EQ(errors[0]["code"], c.code);
      EXPECT_EQ(errors[0]["path"], c.path);
      EXPECT_FALSE(fs::exists(dir / "bare" / "out" / "main.ksb"));
      // A refused build has no member or header to open, so the checks below are passed over.
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(colors_errors(findings), json::array());
    const bool warned = std::any_of(findings.begin(), findings.end(), [&](const json& d) {
      return d["code"] == c.code && d["path"] == c.path;
    });
    // Tests both directions at once. A row that warns must have its finding at its path. A row
    // that draws has an empty code and path, which no real finding matches, so the expected answer
    // there is false.
    EXPECT_EQ(warned, c.outcome == Outcome::Warns) << r.err;
    const ColorsMember member(dir / "bare" / "out" / "main.ksb");
    const std::span<const std::uint8_t> commands = member.section(ksb::section::commands);
    if (c.outcome == Outcome::Draws) {
      // A row that only warns is left out of this check, as an empty box may well have no
      // commands.
      EXPECT_FALSE(commands.empty());
    }
    // A bind it carries is still in the header.
    if (const json bound = json::parse("{" + c.members + "}"); bound.contains("bind")) {
      // The name is read back from the row, so "agree" is looked for as KAV_BIND_AGREE. Rows with
      // only a callback, or with neither, have no bind to look for and skip this.
      std::string upper = bound["bind"].get<std::string>();
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
      EXPECT_TRUE(colors_bind_id(read_file(dir / "bare" / "out" / "main_binds.h"), upper).has_value());
    }
    if (!c.spelt.empty()) {
      // Builds the object again with the registry's colours written in, and asks for the same
      // command bytes. For the toggle this covers three colours together, so one wrong default
      // among them is enough to fail.
      const RunResult spelt = build(dir / "spelt", c.spelt);
      ASSERT_EQ(spelt.status, 0) << spelt.err;
      const ColorsMember written(dir / "spelt" / "out" / "main.ksb");
      const std::span<const std::uint8_t> expected = written.section(ksb::section::commands);
      EXPECT_TRUE(std::equal(commands.begin(), commands.end(), expected.begin(), expected.end()));
    }
  }
}

// ---- What the cards say ------------------------------------------------------------------------

TEST(WidgetColorsBuild, CardsPrintEveryDefaultTheRegistryHolds) {
  const RunResult full = run_kavc({"cards", "label"});
  ASSERT_EQ(full.status, 0) << full.err;
  const json card = json::parse(full.out)["cards"][0];
  EXPECT_EQ(card["defaults"]["fg_color"], "#FFFFFF");
  // A default of a field the card only names among its more fields.
  EXPECT_EQ(card["defaults"]["disabled_color"], "#808080");
  // The full card's defaults are not limited to colours: a direction is printed along with them,
  // while the brief card below has a map for colours alone.
  EXPECT_EQ(card["defaults"]["gradient_dir"], "vertical");
  const RunResult brief = run_kavc({"cards", "--brief", "label", "slider", "progress"});
  ASSERT_EQ(brief.status, 0) << brief.err;
  const json widgets = json::parse(brief.out)["widgets"];
  // Brief cards come in the order asked for, so 0 is the label, 1 the slider and 2 the progress
  // bar.
  EXPECT_EQ(widgets[0]["color_defaults"]["fg_color"], "#FFFFFF");
  EXPECT_EQ(widgets[1]["color_defaults"]["knob_color"], "#FFFFFF");
  // The progress bar has no default for this colour, in line with its refusal in the table above.
  // The card must not promise one, or an author would leave the colour out and have the scene
  // refused.
  EXPECT_FALSE(widgets[2]["color_defaults"].contains("fg_color"));
}

// ---- Findings that name what was written, once ------------------------------------------------

TEST(WidgetColorsBuild, FindingsNameTheValueWrittenAndTheFaultOnce) {
  struct Case {
    std::string name;
    std::string scene;
    std::vector<std::string> findings;  ///< "severity code path objectIndex property: message", in order
  };
  // Wraps one text as the only entry of the scene. The grid case passes two objects in that text,
  // which works because the entries are joined as they are.
  const auto one = [](const std::string& object) { return colors_scene("main", {object}); };
  // Several rows pin numbers. The width 70000 is over the 65535 that 16 bits hold, and the font
  // size 300 is over 255. The grid needs 33 rows of 4, which is 132 cells against a limit of 32,
  // although it has just 8 items: the viewport of 300 over cells of 10 sets the count. The two
  // buttons differ only in the callback, which turns the missing colour from a warning into an
  // error.
  const Case cases[] = {
      {"a colour of five digits",
       one(R"({"type":"rect","x":0,"y":0,"w":40,"h":40,"bg_color":"#9FB3C"})"),
       {R"(error KAVC-RS-SCHEMA-FIELD $.objects[0].bg_color 0 bg_color: $.objects[0].bg_color: invalid color value; )"
        R"(expected #RRGGBB or #RRGGBBAA, got "#9FB3C")"}},
      {"an enum value that is no choice",
       one(R"({"type":"rect","x":0,"y":0,"w":40,"h":40,"bg_color":"#203040","gradient_dir":"diag"})"),
       {R"(error KAVC-RS-SCHEMA-FIELD $.objects[0].gradient_dir 0 gradient_dir: $.objects[0].gradient_dir: invalid )"
        R"(enum value; expected one of "vertical", "horizontal", got "diag")"}},
      {"a screen too wide",
       R"({"screen":"main","w":70000,"h":320,"objects":[]})",
       {"error KAVC-RS-W-RANGE $.w - -: $.w must fit in an unsigned 16-bit integer, got 70000"}},
      {"a default font size too large",
       R"({"screen":"main","w":320,"h":320,"default_font_size":300,"objects":[]})",
       {"error KAVC-RS-SCHEMA-FIELD $.default_font_size - -: $.default_font_size must be an integer in 1..255, got "
        "300"}},
      {"a chart without a colour",
       one(R"({"type":"chart","x":0,"y":0,"w":100,"h":40,"points":[1,2,3]})"),
       {"error KAVC-RS-CHART-COLOR $.objects[0].fg_color 0 fg_color: set chart fg_color or provide color for every "
        "series"}},
      {"a button of text alone, without colours",
       one(R"({"type":"button","x":0,"y":0,"w":80,"h":30,"text":"OK"})"),
       {"warning KAVC-RS-BUTTON-INTERACTION $.objects[0] 0 -: $.objects[0]: button has no interaction",
        "warning KAVC-RS-MISSING-VISUAL-COLOR $.objects[0].fg_color 0 fg_color: button has no fg_color; its visual "
        "will not be rendered"}},
      {"a button of text and a callback, without colours",
       one(R"({"type":"button","x":0,"y":0,"w":80,"h":30,"text":"OK","callback":"go"})"),
       {"error KAVC-RS-MISSING-VISUAL-COLOR $.objects[0].fg_color 0 fg_color: button has no fg_color and button has "
        "no default for it; its callback \"go\" would reach a widget that is never drawn"}},
      {"a smooth rotation over a range",
       one(R"({"type":"image","name":"dial","x":0,"y":0,"w":16,"h":16,"image":"logo.png","smooth_rotation":true,
              "rotation":{"default":0,"min":0,"max":90}})"),
       {"error KAVC-RS-IMAGE-ROTATION $.objects[0].rotation_precision 0 rotation_precision: deci_deg / "
        "smooth_rotation uses full 0.1-degree direct precision; use literal rotation: 0 (or omit rotation) instead "
        "of a bounded {default,min,max} range"}},
      {"a grid over its cell limit",
       one(R"({"type":"grid","x":0,"y":0,"w":200,"h":300,"cell_template":"cell","column_count":4,"item_count":8},
              {"type":"rect","template":"cell","w":50,"h":10,"bg_color":"#2A3A4A"})"),
       {"error KAVC-RS-TEMPLATE-CAPACITY $.objects[0].h 0 h: $.objects[0].h: viewport needs 132 recycled cells (33 "
        "rows of 4), runtime limit is 32; make the cell template taller, use fewer columns or reduce viewport "
        "height"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_opaque_png(dir / "logo.png", 16, 16, 0x20, 0x80);
    write_file(dir / "main.json", c.scene);
    // The exit status is not checked, since one case gives only warnings and the others errors.
    // The findings alone decide.
    const RunResult r = run_kavc({"build", (dir / "main.json").string(), "-o", (dir / "out").string()});
    std::vector<std::string> seen;
    for (const json& d : colors_findings(r)) {
      const auto text = [&](const char* key) {
        // A key that is absent or null becomes "-", a string is taken without its quotes and a
        // number as its digits, so object index 0 reads "0" and a fault of the whole scene reads
        // "- -:" before its message.
        return d.contains(key) && !d[key].is_null() ? (d[key].is_string() ? d[key].get<std::string>() : d[key].dump())
                                                    : std::string("-");
      };
      seen.push_back(text("severity") + " " + text("code") + " " + text("path") + " " + text("objectIndex") + " " +
                     text("property") + ": " + text("message"));
    }
    // The lists must match in length and order as well as text, so a fault reported twice, an
    // extra finding or a changed order fails the case.
    EXPECT_EQ(seen, c.findings) << r.err;
  }
}

}  // namespace
}  // namespace kav::e2e
