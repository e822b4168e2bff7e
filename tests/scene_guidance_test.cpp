// What the built kavc tells an author about a scene is what mends it: a scene style on a widget
// that has style choices of its own is that style, the screen's background says what it takes,
// a recycled list's warning is silenced by the mend it gives, and an unknown theme names the
// one that was meant.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using json = nlohmann::json;
using kav::testing::TempDir;

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

RunResult guided_run(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.cwd = dir.root().string();
  return run_kavc(args, options);
}

/// The value and origin `kavc authoring` reports for one property of one named object.
json authored_property(const TempDir& dir, const std::string& scene, const std::string& object, const std::string& property) {
  const RunResult r = guided_run(dir, {"authoring", scene, "--object", object, "--property", property});
  EXPECT_EQ(r.status, 0) << r.err;
  const json report = json::parse(r.out);
  return report.at("matches").at(0).at("property");
}

// A charging orb's "style" is one of "liquid", "halo" and "plasma"; a name the scene's styles
// declare is that style and gives the orb its members, even "plasma", which is both. A name
// that is neither is refused with the orb's choices.
TEST(SceneGuidance, AChargingOrbTakesTheScenesStyleOfItsName) {
  TempDir dir;
  write_file(dir / "orbs.json", R"({"screen":"orbs","w":240,"h":240,
  "styles":{"look":{"fg_color":"#00FF00","particles":3},"plasma":{"particles":5}},
  "objects":[
    {"type":"charging_orb","name":"looked","x":10,"y":10,"w":100,"h":100,"value":40,"style":"look"},
    {"type":"charging_orb","name":"own","x":120,"y":10,"w":100,"h":100,"value":40,"style":"liquid"},
    {"type":"charging_orb","name":"both","x":10,"y":120,"w":100,"h":100,"value":40,"style":"plasma"}]})");
  const RunResult packed = guided_run(dir, {"pack", "orbs.json", "-o", "out/app.kavb"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(printed_findings(packed.err), json::array()) << packed.err;

  const json particles = authored_property(dir, "orbs.json", "looked", "particles");
  EXPECT_EQ(particles.at("value"), 3) << particles;
  EXPECT_EQ(particles.at("origin"), "style") << particles;
  EXPECT_EQ(particles.at("source").at("pointer"), "/styles/look/particles") << particles;
  const json own = authored_property(dir, "orbs.json", "own", "style");
  EXPECT_EQ(own.at("value"), "liquid") << own;
  EXPECT_EQ(own.at("origin"), "authored") << own;
  const json both = authored_property(dir, "orbs.json", "both", "particles");
  EXPECT_EQ(both.at("value"), 5) << both;
  EXPECT_EQ(both.at("source").at("pointer"), "/styles/plasma/particles") << both;

  write_file(dir / "slip.json", R"({"screen":"slip","w":240,"h":240,"styles":{"look":{"particles":3}},
  "objects":[{"type":"charging_orb","x":10,"y":10,"w":100,"h":100,"style":"lok"}]})");
  const RunResult slip = guided_run(dir, {"diagnose", "slip.json"});
  EXPECT_EQ(slip.status, 1) << slip.out;
  const json findings = json::parse(slip.out);
  ASSERT_EQ(findings.size(), 1u) << slip.out;
  EXPECT_EQ(findings[0].at("code"), "KAVC-RS-SCHEMA-FIELD");
  EXPECT_EQ(findings[0].at("message"),
            R"($.objects[0].style: invalid enum value; expected one of "liquid", "halo", "plasma", got "lok")");
  EXPECT_EQ(findings[0].at("path"), "$.objects[0].style");
}

// The screen's background is drawn in the colour written there: a theme reference is refused
// with words that say so, at the member, where an object's colour takes the same theme.
TEST(SceneGuidance, AThemedScreenBackgroundSaysItTakesALiteralColour) {
  TempDir dir;
  write_file(dir / "bg.json", R"({"screen":"bg","w":100,"h":100,"screen_bg":{"theme":"paper"},
  "themes":{"paper":"#FFFFFF"},
  "objects":[{"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":{"theme":"paper"}}]})");
  const RunResult packed = guided_run(dir, {"pack", "bg.json", "-o", "out/app.kavb"});
  EXPECT_NE(packed.status, 0) << packed.err;
  const json findings = printed_findings(packed.err);
  ASSERT_EQ(findings.size(), 1u) << packed.err;
  EXPECT_EQ(findings[0].at("code"), "KAVC-RS-COLOR-TYPE");
  EXPECT_EQ(findings[0].at("message"),
            "screen_bg takes a literal colour such as \"#RRGGBB\", not a theme reference: write the theme's colour "
            "here, or draw a full-screen rect whose bg_color names the theme");
  EXPECT_EQ(findings[0].at("path"), "$.screen_bg");
  EXPECT_EQ(findings[0].at("file"), "bg.json");
}

// A list with more items than it shows is recycled as a row template. Without a name the
// application cannot reach it, which the warning says; naming it, as the warning advises,
// silences it.
TEST(SceneGuidance, ARecycledListsWarningIsSilencedByTheNameItAsksFor) {
  TempDir dir;
  const auto scene = [&](const std::string& name) {
    return R"({"screen":"rows","w":200,"h":200,"font":")" + kFont + R"(","objects":[
    {"type":"list",)" + name + R"("x":0,"y":0,"w":200,"h":40,"item_height":20,"fg_color":"#FFFFFF",
     "items":["a","b","c"]}]})";
  };
  write_file(dir / "plain.json", scene(""));
  write_file(dir / "named.json", scene(R"("name":"songs",)"));
  const RunResult plain = guided_run(dir, {"pack", "plain.json", "-o", "plain/app.kavb"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const json findings = printed_findings(plain.err);
  ASSERT_EQ(findings.size(), 1u) << plain.err;
  EXPECT_EQ(findings[0].at("code"), "KAVC-RS-ROW-TEMPLATE");
  EXPECT_EQ(findings[0].at("message"),
            "$.objects[0]: list lowered to a row template (3 items) that the application cannot reach; give it a "
            "\"name\" to bind it through its generated objects-header API (rows are clipped to the viewport by the "
            "runtime).");
  EXPECT_EQ(findings[0].at("path"), "$.objects[0]");

  const RunResult named =
      guided_run(dir, {"pack", "named.json", "-o", "named/app.kavb", "--api-header", "named/app.h"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(printed_findings(named.err), json::array()) << named.err;
  // The name gives the application its way to the rows.
  EXPECT_NE(headers_below(dir / "named").find("kav_rows_songs_"), std::string::npos);
}

// An unknown theme close to a defined one offers it, beside the list of defined names, as the
// name to put in its place; one close to none, or to two alike, has the list alone.
TEST(SceneGuidance, AnUnknownThemeNamesTheOneMeant) {
  TempDir dir;
  write_file(dir / "themes.json", R"({"screen":"t","w":100,"h":100,
  "themes":{"accent":"#FF0000","paper":"#FFFFFF","ink":"#000000","ind":"#000001"},
  "objects":[{"type":"rect","x":0,"y":0,"w":10,"h":10,"bg_color":{"theme":"acent"}},
             {"type":"rect","x":20,"y":0,"w":10,"h":10,"bg_color":{"theme":"highlight"}},
             {"type":"rect","x":40,"y":0,"w":10,"h":10,"bg_color":{"theme":"inx"}}]})");
  const RunResult r = guided_run(dir, {"diagnose", "themes.json"});
  EXPECT_EQ(r.status, 1) << r.out;
  const json findings = json::parse(r.out);
  ASSERT_EQ(findings.size(), 3u) << r.out;
  const std::string defined = R"((defined: ["accent", "ind", "ink", "paper"]))";
  EXPECT_EQ(findings[0].at("message"), R"($.objects[0].bg_color.theme: unknown theme "acent" )" + defined);
  EXPECT_EQ(findings[0].at("suggestions"),
            json::parse(R"([{"title":"Use theme `accent`","replacement":"\"accent\""}])"));
  EXPECT_EQ(findings[1].at("message"), R"($.objects[1].bg_color.theme: unknown theme "highlight" )" + defined);
  EXPECT_EQ(findings[1].at("suggestions"), json::array());
  EXPECT_EQ(findings[2].at("message"), R"($.objects[2].bg_color.theme: unknown theme "inx" )" + defined);
  for (const json& finding : findings) EXPECT_EQ(finding.at("code"), "KAVC-RS-THEMES");
}

}  // namespace
}  // namespace kav::e2e
