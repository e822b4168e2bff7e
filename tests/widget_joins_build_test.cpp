// Where a widget, a theme and a bind meet, through the built kavc: a progress bar keeps the bind
// the application sets it by whatever its colour; a spinner says that a dynamic theme is drawn
// into its pictures; a checkbox's or radio's value bind leaves its caption the static text it
// is drawn as; and a message box too short for its text names the height that holds it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kav::testing::TempDir;

constexpr const char* kJoinsFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A scene `screen` of `objects` (a JSON array text) with `themes` (a JSON object text).
std::string joins_scene(const std::string& objects, const std::string& themes = "{}",
                        const std::string& screen = "main") {
  return R"({"screen":")" + screen + R"(","w":480,"h":320,"font":")" + std::string(kJoinsFont) +
         R"(","themes":)" + themes + R"(,"objects":)" + objects + "}";
}

/// The id "#define KAV_BIND_<upper> <id>" gives in `headers`.
std::optional<std::uint64_t> joins_bind_id(const std::string& headers, const std::string& upper) {
  const std::string define = "#define KAV_BIND_" + upper + " ";
  const std::size_t at = headers.find(define);
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(headers.substr(at + define.size()));
}

/// The state slot of bind `id` in the built scene; none when the scene has no such bind.
std::optional<std::uint64_t> joins_bind_slot(const BuiltScene& built, std::uint64_t id) {
  for (const auto& bind : records_of(built.section(ksb::section::bind_index), ksb::bind_index_entry::structure))
    if (bind.get(ksb::bind_index_entry::bind_id) == id) return bind.get(ksb::bind_index_entry::state_slot);
  return std::nullopt;
}

/// The findings of the editor's preview of `scene`, run in `dir`.
json joins_preview_findings(const fs::path& dir, const fs::path& scene) {
  RunOptions here;
  here.cwd = dir.string();
  const auto replies =
      daemon_replies({json{{"method", "compile/preview"}, {"params", {{"path", scene.string()}}}}}, here);
  if (replies.count(1) == 0 || !replies.at(1).value("ok", false)) return nullptr;
  const json& result = replies.at(1)["result"];
  return result.is_array() ? result : result.value("diagnostics", json(nullptr));
}

// ---- A progress bar's value bind beside its colour ----------------------------------------------

TEST(WidgetJoinsBuild, AProgressBarKeepsItsValueBindWhateverItsColour) {
  // The firmware sets the bar by the bind it named: the bind, the bar's setter and the fill the
  // bind drives are there with a literal colour, a static theme and a dynamic one alike; the
  // dynamic theme adds its own setter.
  struct Case {
    std::string kind;
    std::string themes;
    std::string colour;
  };
  const Case cases[] = {
      {"literal", "{}", R"("#FF8800")"},
      {"static theme", R"({"a":"#FF8800"})", R"({"theme":"a"})"},
      {"dynamic theme", R"({"a":{"type":"color","default":"#FF8800","dynamic":true}})", R"({"theme":"a"})"},
  };
  for (const Case& c : cases) {
    for (const bool vertical : {false, true}) {
      SCOPED_TRACE(c.kind + (vertical ? ", vertical" : ""));
      TempDir dir;
      const std::string bar = R"([{"type":"progress","name":"prog","x":10,"y":10,"w":)" +
                              std::string(vertical ? "20" : "200") + R"(,"h":)" + (vertical ? "200" : "20") +
                              R"(,"fg_color":)" + c.colour + R"(,"bg_color":"#202020","bind":"progress",)" +
                              R"("bind_target":"value","value":30,"vertical":)" + (vertical ? "true" : "false") +
                              "}]";
      const BuiltScene built = build_scene(dir.root(), joins_scene(bar, c.themes));
      ASSERT_EQ(built.run.status, 0) << built.run.err;
      EXPECT_EQ(printed_findings(built.run.err), json::array()) << built.run.err;
      const std::string headers = headers_below(dir / "out");
      const std::optional<std::uint64_t> id = joins_bind_id(headers, "PROGRESS");
      ASSERT_TRUE(id.has_value()) << headers;
      EXPECT_NE(headers.find(" kav_main_prog_set_value("), std::string::npos) << headers;
      const bool dynamic = c.kind == "dynamic theme";
      EXPECT_EQ(headers.find(" kav_main_theme_set_a_rgb888(") != std::string::npos, dynamic) << headers;

      // The bind's slot cuts the bar's fill, along its length.
      const std::optional<std::uint64_t> slot = joins_bind_slot(built, *id);
      ASSERT_TRUE(slot.has_value());
      std::size_t driven = 0;
      for (const CommandView& command : commands_of(built)) {
        if (command.get(ksb::command::opcode) != ksb::opcode::fill_rect) continue;
        if ((command.get(ksb::command::flags) & ksb::command_flag::state_bound) == 0) continue;
        EXPECT_EQ(command.get(ksb::command::state_slot), *slot);
        EXPECT_EQ(param_of(command, ksb::fill_rect_params::value_mode),
                  vertical ? ksb::value_mode::height : ksb::value_mode::width);
        ++driven;
      }
      EXPECT_EQ(driven, 1u);

      // The firmware's calls compile against the generated headers.
      std::string use = "#include \"main_binds.h\"\n#include \"main_objects.h\"\n"
                        "void show(mub_kav_handle_t kav, int32_t percent);\n"
                        "void show(mub_kav_handle_t kav, int32_t percent) {\n"
                        "    (void)KAV_BIND_PROGRESS;\n"
                        "    (void)kav_main_prog_set_value(kav, percent);\n";
      if (dynamic) use += "    (void)kav_main_theme_set_a_rgb888(kav, 0x00FF00u);\n";
      use += "}\n";
      const RunResult compiled = compile_generated_c(dir / "c", dir / "out", use);
      EXPECT_EQ(compiled.status, 0) << compiled.err;
    }
  }
}

// ---- A spinner's dynamic theme ------------------------------------------------------------------

TEST(WidgetJoinsBuild, ASpinnersDynamicThemeIsNamedWhereItIsDrawnIntoItsPictures) {
  // A spinner's colours are drawn into its pictures when the scene is built: a dynamic theme
  // there is named with the widget and the field, as a slider's is, on every road; a static
  // theme or a literal colour says nothing.
  const std::string dynamic = R"({"accent":{"type":"color","default":"#00AAFF","dynamic":true}})";
  const std::string objects = R"([
      {"type":"spinner","name":"spin","x":10,"y":10,"w":48,"h":48,"fg_color":{"theme":"accent"},
       "bg_color":{"theme":"accent"}},
      {"type":"slider","name":"level","x":10,"y":100,"w":200,"h":20,"fg_color":{"theme":"accent"}}])";
  const auto fixed = [](const std::string& widget, std::uint64_t index, const std::string& field) {
    return json{{"code", "KAVC-RS-THEME-FIXED"},
                {"message", widget + " cannot change its " + field +
                                " at run time: it draws with the default of the dynamic theme \"accent\" and does "
                                "not follow it; use a static theme or a literal colour"},
                {"path", "$.objects[" + std::to_string(index) + "]." + field},
                {"objectIndex", index},
                {"property", field}};
  };
  const json expected = json::array({fixed("spinner", 0, "fg_color"), fixed("spinner", 0, "bg_color"),
                                     fixed("slider", 1, "fg_color")});
  const auto placed = [](const json& findings) {
    json out = json::array();
    for (const json& d : findings)
      out.push_back({{"code", d["code"]}, {"message", d["message"]}, {"path", d["path"]},
                     {"objectIndex", d["objectIndex"]}, {"property", d["property"]}});
    return out;
  };
  TempDir dir;
  write_file(dir / "main.json", joins_scene(objects, dynamic));
  write_file(dir / "other.json",
             joins_scene(R"([{"type":"spinner","x":0,"y":0,"w":32,"h":32,"fg_color":"#FFFFFF"}])", "{}", "other"));
  RunOptions here;
  here.cwd = dir.root().string();
  const RunResult built = run_kavc({"build", "main.json", "-o", "out"}, here);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(placed(printed_findings(built.err)), expected) << built.err;
  const RunResult packed = run_kavc({"pack", "main.json", "other.json", "-o", "app.kavb"}, here);
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(placed(printed_findings(packed.err)), expected) << packed.err;
  const json previewed = joins_preview_findings(dir.root(), dir / "main.json");
  ASSERT_TRUE(previewed.is_array()) << previewed.dump();
  EXPECT_EQ(placed(previewed), expected) << previewed.dump();

  for (const std::string& themes : {std::string(R"({"accent":"#00AAFF"})"), std::string("{}")}) {
    SCOPED_TRACE(themes);
    std::string literal = objects;
    if (themes == "{}")
      for (std::size_t at = literal.find(R"({"theme":"accent"})"); at != std::string::npos;
           at = literal.find(R"({"theme":"accent"})"))
        literal.replace(at, std::string(R"({"theme":"accent"})").size(), R"("#00AAFF")");
    write_file(dir / "still.json", joins_scene(literal, themes));
    const RunResult still = run_kavc({"build", "still.json", "-o", "still"}, here);
    ASSERT_EQ(still.status, 0) << still.err;
    EXPECT_EQ(printed_findings(still.err), json::array()) << still.err;
  }
}

// ---- A checkbox's or radio's caption beside its value bind ---------------------------------------

TEST(WidgetJoinsBuild, AValueBindLeavesACheckboxOrRadioCaptionStatic) {
  // The caption is drawn from the widget's text as written: a bind of the widget's value (or
  // its visibility) changes nothing of it, so its glyph pack holds the caption's characters
  // alone and nothing asks for a runtime charset. A bind of the text itself makes it runtime
  // text.
  struct Case {
    std::string type;
    std::string bind;  ///< members added to the widget
    bool runtime_text;
  };
  const Case cases[] = {
      {"checkbox", "", false},
      {"checkbox", R"(,"bind":"agree")", false},
      {"checkbox", R"(,"bind":"agree","bind_target":"value")", false},
      {"checkbox", R"(,"bind":"agree","bind_target":"visible")", false},
      {"radio", R"(,"bind":"agree")", false},
      {"radio", R"(,"bind":"agree","bind_target":"value")", false},
      {"checkbox", R"(,"bind":"agree","bind_target":"text")", true},
      {"radio", R"(,"bind":"agree","bind_target":"text")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + c.bind);
    TempDir dir;
    RunOptions here;
    here.cwd = dir.root().string();
    write_file(dir / "main.json", joins_scene(R"([{"type":")" + c.type +
                                              R"(","name":"cb","x":10,"y":10,"w":160,"h":24,"fg_color":"#FFFFFF",)"
                                              R"("text":"Agree")" +
                                              c.bind + "}]"));
    const RunResult packed = run_kavc({"pack", "main.json", "-o", "app.kavb"}, here);
    ASSERT_EQ(packed.status, 0) << packed.err;
    const json findings = printed_findings(packed.err);
    json codes = json::array();
    for (const json& d : findings) codes.push_back(d["code"]);
    EXPECT_EQ(codes, c.runtime_text ? json::array({"KAVC-RS-FONT-CHARSET"}) : json::array()) << packed.err;
    const RunResult info = run_kavc({"bundle-info", "app.kavb", "--format", "json"}, here);
    ASSERT_EQ(info.status, 0) << info.err;
    std::optional<std::uint64_t> glyphs;
    const json bundle = json::parse(info.out);
    for (const json& member : bundle["bundles"][0]["members"])
      if (member.contains("glyph_count")) glyphs = member["glyph_count"].get<std::uint64_t>();
    ASSERT_TRUE(glyphs.has_value()) << info.out;
    // "Agree": A, g, r, e and the font's missing glyph; printable ASCII for runtime text.
    EXPECT_EQ(*glyphs, c.runtime_text ? 95u : 5u);
  }
}

// ---- A message box's height beside its text --------------------------------------------------------

/// The figure a message box finding names: "(set h to at least <figure>)".
std::optional<std::int64_t> joins_least(const json& finding, const std::string& field) {
  const std::string message = finding.value("message", "");
  const std::string mark = "(set " + field + " to at least ";
  const std::size_t at = message.find(mark);
  if (at == std::string::npos) return std::nullopt;
  return std::stoll(message.substr(at + mark.size()));
}

TEST(WidgetJoinsBuild, AMessageBoxTooShortForItsTextNamesTheHeightThatHoldsIt) {
  // The height the finding names mends it: at that height the text is drawn whole and nothing
  // is said; one pixel less and the finding comes back. Measured in the text's own font.
  const auto box = [](std::int64_t h, const std::string& font_size) {
    return R"([{"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#FF0000"},
        {"type":"msgbox","name":"door","w":400,"h":)" +
           std::to_string(h) + R"(,"title":"Warning","text":"The door is open","buttons":["OK"],)" +
           R"("hidden":false)" + font_size + "}]";
  };
  for (const std::string& font_size : {std::string(), std::string(R"(,"font_size":28)")}) {
    SCOPED_TRACE(font_size);
    TempDir dir;
    RunOptions here;
    here.cwd = dir.root().string();
    std::optional<std::int64_t> least;
    for (const std::int64_t h : {120, 154, 155, 160}) {
      SCOPED_TRACE(h);
      write_file(dir / "main.json", joins_scene(box(h, font_size)));
      const RunResult built = run_kavc({"build", "main.json", "-o", "out"}, here);
      ASSERT_EQ(built.status, 0) << built.err;
      const json findings = printed_findings(built.err);
      ASSERT_EQ(findings.size(), 1u) << built.err;
      const json& d = findings[0];
      EXPECT_EQ(d["code"], "KAVC-RS-MSGBOX");
      EXPECT_EQ(d["severity"], "warning");
      EXPECT_EQ(d["path"], "$.objects[1].h");
      EXPECT_EQ(d["objectIndex"], 1);
      EXPECT_EQ(d["property"], "h");
      EXPECT_EQ(d["file"], "main.json");
      const std::optional<std::int64_t> figure = joins_least(d, "h");
      ASSERT_TRUE(figure.has_value()) << d.dump();
      if (!least) least = figure;
      EXPECT_EQ(figure, least);
      EXPECT_EQ(d["message"], "$.objects[1].h: a msgbox " + std::to_string(h) +
                                  " px tall has no room for its text; " +
                                  (h <= 154 ? "it will not be shown" : "it is clipped") + " (set h to at least " +
                                  std::to_string(*least) + ")");
    }
    ASSERT_TRUE(least.has_value());
    EXPECT_GT(*least, 160);

    write_file(dir / "main.json", joins_scene(box(*least, font_size)));
    const RunResult mended = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(printed_findings(mended.err), json::array()) << mended.err;

    // The same finding on a pack of two screens and in the editor's preview.
    write_file(dir / "main.json", joins_scene(box(*least - 1, font_size)));
    write_file(dir / "other.json",
               joins_scene(R"([{"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":"#00FF00"}])", "{}", "other"));
    const RunResult packed = run_kavc({"pack", "main.json", "other.json", "-o", "app.kavb"}, here);
    ASSERT_EQ(packed.status, 0) << packed.err;
    const json found = printed_findings(packed.err);
    ASSERT_EQ(found.size(), 1u) << packed.err;
    EXPECT_EQ(found[0]["message"], "$.objects[1].h: a msgbox " + std::to_string(*least - 1) +
                                       " px tall has no room for its text; it is clipped (set h to at least " +
                                       std::to_string(*least) + ")");
    EXPECT_EQ(found[0]["file"], "main.json");
    const json previewed = joins_preview_findings(dir.root(), dir / "main.json");
    ASSERT_TRUE(previewed.is_array()) << previewed.dump();
    ASSERT_EQ(previewed.size(), 1u) << previewed.dump();
    EXPECT_EQ(previewed[0]["message"], found[0]["message"]);
    EXPECT_EQ(previewed[0]["path"], "$.objects[1].h");
  }
}

TEST(WidgetJoinsBuild, AMessageBoxTooNarrowForItsTextsNamesTheWidthThatHoldsThem) {
  // The width the finding names holds the title, the text and every caption at once, in their
  // own font: at that width nothing is said, one pixel less the finding comes back. Each part
  // of the box names the same width, so the box has one finding.
  const auto box = [](std::int64_t w, const std::string& buttons) {
    return R"([{"type":"msgbox","name":"door","w":)" + std::to_string(w) +
           R"(,"h":240,"title":"Warning","text":"Door open","buttons":)" + buttons + R"(,"hidden":false}])";
  };
  struct Case {
    std::string name;
    std::string buttons;
    std::string short_of;  ///< what the narrowest box has no room for
  };
  const Case cases[] = {
      {"one short caption: the title and text decide", R"(["OK"])", "its title and text, and its button"},
      {"three long captions: the buttons decide", R"(["Close now","Open again","Call help"])",
       "its title and text, and its buttons"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunOptions here;
    here.cwd = dir.root().string();
    write_file(dir / "main.json", joins_scene(box(40, c.buttons)));
    const RunResult narrow = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(narrow.status, 0) << narrow.err;
    const json findings = printed_findings(narrow.err);
    ASSERT_EQ(findings.size(), 1u) << narrow.err;
    EXPECT_EQ(findings[0]["path"], "$.objects[0].w");
    EXPECT_EQ(findings[0]["objectIndex"], 0);
    const std::optional<std::int64_t> least = joins_least(findings[0], "w");
    ASSERT_TRUE(least.has_value()) << findings[0].dump();
    EXPECT_EQ(findings[0]["message"], "$.objects[0].w: a msgbox 40 px wide has no room for " + c.short_of +
                                          "; it is clipped (set w to at least " + std::to_string(*least) + ")");

    write_file(dir / "main.json", joins_scene(box(*least, c.buttons)));
    const RunResult mended = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(printed_findings(mended.err), json::array()) << mended.err;

    write_file(dir / "main.json", joins_scene(box(*least - 1, c.buttons)));
    const RunResult short_by_one = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(short_by_one.status, 0) << short_by_one.err;
    const json again = printed_findings(short_by_one.err);
    ASSERT_EQ(again.size(), 1u) << short_by_one.err;
    EXPECT_EQ(joins_least(again[0], "w"), least);
  }
}

TEST(WidgetJoinsBuild, AMessageBoxTooSmallNamesEverySizeAtOnce) {
  // A box too narrow for its buttons whose text then needs more height: one finding names the
  // width and the height together (a width that keeps the text on the 320 px screen, when the
  // least one would not), and at those sizes nothing is clipped and nothing is said. One pixel
  // less of either brings the finding back.
  const auto box = [](std::int64_t w, std::int64_t h, const std::string& text) {
    return R"([{"type":"msgbox","name":"battery","w":)" + std::to_string(w) + R"(,"h":)" + std::to_string(h) +
           R"(,"title":"Battery low warning","text":")" + text +
           R"(","buttons":["Later","Charge"],"hidden":false}])";
  };
  const std::string text = "The battery is almost empty; connect the charger soon to keep your work";
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"the buttons decide the width", text},
      {"the screen's height decides the width", text + " " + text + " " + text + " " + text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunOptions here;
    here.cwd = dir.root().string();
    write_file(dir / "main.json", joins_scene(box(150, 120, c.text)));
    const RunResult small = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(small.status, 0) << small.err;
    const json findings = printed_findings(small.err);
    ASSERT_EQ(findings.size(), 1u) << small.err;
    const json& d = findings[0];
    EXPECT_EQ(d["code"], "KAVC-RS-MSGBOX");
    EXPECT_EQ(d["path"], "$.objects[0].w");
    EXPECT_EQ(d["property"], "w");
    const std::optional<std::int64_t> w = joins_least(d, "w");
    const std::string message = d["message"];
    const std::size_t and_h = message.find(" and h to at least ");
    ASSERT_TRUE(w.has_value() && and_h != std::string::npos) << message;
    const std::int64_t h = std::stoll(message.substr(and_h + 19));
    // What it has no room for depends on the font; the text it cannot show at all is named.
    EXPECT_TRUE(message.starts_with("$.objects[0].w: a msgbox 150 x 120 px has no room for its ")) << message;
    EXPECT_NE(message.find(" text; its text will not be shown and the rest is clipped (set w to at least " +
                           std::to_string(*w) + " and h to at least " + std::to_string(h) + ")"),
              std::string::npos)
        << message;
    EXPECT_LE(*w, 480);
    EXPECT_LE(h, 320);

    // The same finding on the editor's preview.
    const json previewed = joins_preview_findings(dir.root(), dir / "main.json");
    ASSERT_TRUE(previewed.is_array() && previewed.size() == 1u) << previewed.dump();
    EXPECT_EQ(previewed[0]["message"], message);

    write_file(dir / "main.json", joins_scene(box(*w, h, c.text)));
    const RunResult mended = run_kavc({"build", "main.json", "-o", "out"}, here);
    ASSERT_EQ(mended.status, 0) << mended.err;
    EXPECT_EQ(printed_findings(mended.err), json::array()) << mended.err;
    for (const auto& [less_w, less_h] : {std::pair{*w - 1, h}, std::pair{*w, h - 1}}) {
      SCOPED_TRACE(std::to_string(less_w) + " x " + std::to_string(less_h));
      write_file(dir / "main.json", joins_scene(box(less_w, less_h, c.text)));
      const RunResult short_by_one = run_kavc({"build", "main.json", "-o", "out"}, here);
      ASSERT_EQ(short_by_one.status, 0) << short_by_one.err;
      EXPECT_EQ(printed_findings(short_by_one.err).size(), 1u) << short_by_one.err;
    }
  }
}

}  // namespace
}  // namespace kav::e2e
