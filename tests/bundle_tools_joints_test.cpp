// The bundle tools where they meet the compile, run as the built kavc: verify with the layout
// checks and the API cards, font-link on bundles whose labels chose a font link policy, and
// the content id of the linked image member.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "compiler/binary/binary.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/common.h"
#include "format/kavb.h"
#include "format/krb.h"
#include "format/ksb.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An absolute path to an installed font file: a test that compiles a joint_scene label needs that
// file on the machine.
const std::string kJointFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// A 160x120 scene with a label in the given font; `extra` adds objects or label members.
std::string joint_scene(std::string_view screen, std::string_view label_extra = "", std::string_view objects = "") {
  // The label is objects[0] and stays open after font_size, so label_extra lands inside it and the
  // extra objects come behind it. Both strings must therefore begin with a comma when they are not
  // empty, and the first added object becomes objects[1]. Nothing is escaped.
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,"font":")" + kJointFont +
         R"(","objects":[{"type":"label","name":"title","text":"Hi","x":10,"y":10,"w":60,"h":20,)"
         R"("fg_color":"#FFFFFF","font_size":16)" +
         std::string(label_extra) + "}" + std::string(objects) + "]}";
}

// Text that is not JSON fails the test without stopping it and gives a null value. EXPECT is used
// because gtest's ASSERT macros return without a value and do not compile in a function that
// returns one.
json parse_report(const std::string& text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : json();
}

// Keeps the report's order and its repeats, which lets callers compare the whole list or look for
// duplicates.
std::vector<std::string> codes_of(const json& report) {
  std::vector<std::string> codes;
  for (const json& d : report["diagnostics"]) codes.push_back(d["code"]);
  return codes;
}

bool has_code(const json& report, std::string_view code) {
  const std::vector<std::string> codes = codes_of(report);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

const std::string kLayoutHint = "pass --layout-check to detect overlapping controls and out-of-bounds text";

/// A box past the screen's left edge, and corners outside the inscribed circle.
const std::string kOutside = R"(,{"type":"rect","x":-10,"y":0,"w":40,"h":30,"bg_color":"#00FF00"})";

// The added box covers x from -10 to 30 on a screen that starts at 0, which gives the bounds
// finding. For the round one, a 160 by 120 screen has an inscribed circle of radius 60 around
// (80,60), and the box's corner (30,0) is about 78 away from that centre.
TEST(VerifyChecks, LayoutAndRoundSafeAreaFindingsJoinTheReport) {
  kav::testing::TempDir temp;
  const fs::path scene = temp.write("home.json", joint_scene("home", "", kOutside));
  struct Case {
    std::vector<std::string> switches;
    std::vector<std::string> codes;  ///< the checks' findings the report must hold
    std::vector<std::string> absent;
    bool hint;
  };
  // Each switch brings its own finding and not the other's. The hint is tied to --layout-check
  // alone: the round check by itself still leaves it in the advice.
  const std::vector<Case> cases{
      {{"--layout-check"}, {"KAVC-LAYOUT-BOUNDS"}, {"KAVC-LAYOUT-ROUND-SAFE"}, false},
      {{"--round-safe-area"}, {"KAVC-LAYOUT-ROUND-SAFE"}, {"KAVC-LAYOUT-BOUNDS"}, true},
      {{"--layout-check", "--round-safe-area"}, {"KAVC-LAYOUT-BOUNDS", "KAVC-LAYOUT-ROUND-SAFE"}, {}, false},
      {{}, {}, {"KAVC-LAYOUT-BOUNDS", "KAVC-LAYOUT-ROUND-SAFE"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches.empty() ? "no switch" : c.switches.front() + " +" + std::to_string(c.switches.size() - 1));
    std::vector<std::string> args{"verify", scene.string()};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const RunResult r = run_kavc(args);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const json report = parse_report(r.out);
    EXPECT_EQ(report["status"], "ok");
    for (const std::string& code : c.codes) EXPECT_TRUE(has_code(report, code)) << code << "\n" << r.out;
    for (const std::string& code : c.absent) EXPECT_FALSE(has_code(report, code)) << code;
    const std::vector<std::string> advice = report["advice"];
    EXPECT_EQ(std::find(advice.begin(), advice.end(), kLayoutHint) != advice.end(), c.hint);
    EXPECT_EQ(report["per_scene"].size(), 1u);
  }

  // The finding names the scene file and the object; each finding appears once.
  const json both = parse_report(run_kavc({"verify", scene.string(), "--layout-check"}).out);
  std::size_t bounds = 0;
  for (const json& d : both["diagnostics"])
    if (d["code"] == "KAVC-LAYOUT-BOUNDS") {
      ++bounds;
      EXPECT_EQ(d["file"], scene.string());
      // The label is objects[0], so the added box is objects[1].
      EXPECT_EQ(d["path"], "$.objects[1]");
      EXPECT_EQ(d["severity"], "warning");
    }
  EXPECT_EQ(bounds, 1u);
  const std::vector<std::string> codes = codes_of(both);
  // A set drops repeats, so equal sizes mean that no code occurs twice in the report.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size()) << both.dump(2);
}

// Both modes follow one rule: an error the checks find does not stop the run, the application
// is compiled anyway, and the report is the compile's. A scene the compile refuses therefore
// reads "compile_error" in either mode, with the one finding and the profile's summary.
TEST(VerifyChecks, AnErrorTheChecksFindReadsAlikeInBothModes) {
  kav::testing::TempDir temp;
  const fs::path scene = temp.write("home.json", joint_scene("home"));
  const fs::path header = temp.root() / "include" / "app.h";
  // The order matters: this pack has to succeed on the sound scene, as it writes the context that
  // the third run needs. Breaking the scene first would leave no context to verify.
  const RunResult packed = run_kavc({"pack", scene.string(), "-o", (temp.root() / "app.kavb").string(),
                                     "--api-header", header.string(), "--symbol", "app"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  // The scene breaks after the context was written: the context names it still.
  temp.write("home.json", joint_scene("home", "", R"(,{"type":"no_such_widget","x":0,"y":0,"w":4,"h":4})"));
  // The context lies beside the header and takes its name from it: app.h gives app.context.json.
  const std::string context = (temp.root() / "include" / "app.context.json").string();
  const std::vector<std::vector<std::string>> runs{{"verify", scene.string(), "--layout-check"},
                                                   {"verify", scene.string()},
                                                   {"verify", "--context", context, "--layout-check"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[1] + " " + args.back());
    const RunResult checked = run_kavc(args);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.err, "Error: application verification failed\n");
    const json report = parse_report(checked.out);
    EXPECT_EQ(report["status"], "compile_error");
    EXPECT_EQ(report["profile"]["pixel_format"], "rgb565");
    EXPECT_EQ(report["project_bundle_max_bytes"], nullptr);
    EXPECT_FALSE(report.contains("per_scene"));
    // The whole list is compared, so a finding reported by both the checks and the compile would
    // show up as two codes and fail.
    EXPECT_EQ(codes_of(report), std::vector<std::string>{"KAVC-RS-UNSUPPORTED-TYPE"}) << report.dump(2);
    ASSERT_EQ(report["diagnostics"].size(), 1u);
    EXPECT_EQ(report["diagnostics"][0]["message"], "$.objects[1].type: unsupported type \"no_such_widget\"");
    EXPECT_EQ(report["diagnostics"][0]["file"], scene.string());
  }
}

TEST(VerifyChecks, ContextModeRunsTheChecksAndStillCompiles) {
  kav::testing::TempDir temp;
  const fs::path home = temp.write("home.json", joint_scene("home", "", kOutside));
  const fs::path about = temp.write("about.json", joint_scene("about"));
  const fs::path header = temp.root() / "include" / "app.h";
  const RunResult packed = run_kavc({"pack", home.string(), about.string(), "-o", (temp.root() / "app.kavb").string(),
                                     "--api-header", header.string(), "--symbol", "app"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const fs::path context = temp.root() / "include" / "app.context.json";
  const RunResult r = run_kavc({"verify", "--context", context.string(), "--layout-check", "--round-safe-area"});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  const json report = parse_report(r.out);
  EXPECT_EQ(report["entry"], "context");
  EXPECT_TRUE(has_code(report, "KAVC-LAYOUT-BOUNDS")) << r.out;
  EXPECT_TRUE(has_code(report, "KAVC-LAYOUT-ROUND-SAFE")) << r.out;
  EXPECT_EQ(report["per_scene"].size(), 2u);
  // The layout hint is gone because --layout-check is on; comparing with an empty array shows that
  // no other advice is given either.
  EXPECT_EQ(report["advice"], json::array());
}

TEST(VerifyChecks, IncludeApiAddsTheCardsOfEveryScene) {
  kav::testing::TempDir temp;
  const fs::path home = temp.write("home.json", joint_scene("home"));
  const fs::path about = temp.write("about.json", joint_scene("about"));
  const RunResult two = run_kavc({"verify", home.string(), about.string(), "--include-api"});
  ASSERT_EQ(two.status, 0) << two.err << two.out;
  const json report = parse_report(two.out);
  ASSERT_TRUE(report.contains("api")) << two.out;
  const json& scenes = report["api"]["scenes"];
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[0]["screen"], "home");
  EXPECT_EQ(scenes[1]["screen"], "about");
  // The number is the scene's place on the command line, counted from 0: about comes second, so
  // the call carries 1.
  EXPECT_EQ(scenes[1]["goto_scene"], "mub_kav_goto_scene(kav, 1, MUB_KAV_NO_TRANSITION);");
  // Objects are keyed by their name in the scene; "title" is the label from joint_scene.
  EXPECT_TRUE(scenes[0]["objects"].contains("title")) << scenes[0].dump(2);
  EXPECT_FALSE(scenes[0]["objects"]["title"].empty());

  // Without a context the cards name the header a build writes by default.
  EXPECT_EQ(report["api"]["include"], "bundle_kav.h");
  // One scene: no switch between scenes to offer.
  const json one = parse_report(run_kavc({"verify", home.string(), "--include-api"}).out);
  ASSERT_EQ(one["api"]["scenes"].size(), 1u);
  EXPECT_FALSE(one["api"]["scenes"][0].contains("goto_scene"));
  // Without the switch the report has no cards.
  EXPECT_FALSE(parse_report(run_kavc({"verify", home.string()}).out).contains("api"));
}

// The figures of each scene are taken before its compiled records go, and the cards read the
// records kept for them: the report is the same either way, but for the cards.
TEST(VerifyChecks, TheCardsLeaveEveryOtherFigureAsItIs) {
  kav::testing::TempDir temp;
  const fs::path home = temp.write("home.json", joint_scene("home"));
  const fs::path about = temp.write("about.json", joint_scene("about"));
  const fs::path header = temp.root() / "include" / "app.h";
  const RunResult packed = run_kavc({"pack", home.string(), about.string(), "-o", (temp.root() / "app.kavb").string(),
                                     "--api-header", header.string(), "--symbol", "app"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (temp.root() / "include" / "app.context.json").string();
  // Both runs read the same context, so --include-api is the only difference between them.
  const RunResult plain = run_kavc({"verify", "--context", context});
  const RunResult carded = run_kavc({"verify", "--context", context, "--include-api"});
  ASSERT_EQ(plain.status, 0) << plain.err << plain.out;
  ASSERT_EQ(carded.status, 0) << carded.err << carded.out;
  // Not const, because the cards are cut out below. What remains is compared with the plain report
  // as a whole, so a change in a figure that no line here names would fail too.
  json with_cards = parse_report(carded.out);
  ASSERT_EQ(with_cards["api"]["scenes"].size(), 2u);
  // The cards name the application header the build of the context wrote.
  EXPECT_EQ(with_cards["api"]["include"], "app.h");
  with_cards.erase("api");
  const json report = parse_report(plain.out);
  EXPECT_EQ(with_cards, report);
  ASSERT_EQ(report["per_scene"].size(), 2u);
  EXPECT_EQ(report["per_scene"][1]["stem"], "about");
  // verify compiles the scenes anew, yet the size it states has to be that of the file pack wrote.
  EXPECT_EQ(report["identity"]["bytes"], fs::file_size(temp.root() / "app.kavb"));
}

/// The flags byte of every font reference of every scene member of a bundle.
std::vector<std::uint8_t> font_ref_flags(const ByteBuffer& bundle) {
  // Works down through three levels: the directory gives the members, a scene member gives its
  // sections, and the resource reference section is read as fixed-size records. The result follows
  // the order of members, then of records.
  std::vector<std::uint8_t> flags;
  auto entries = parse_bundle_directory(bundle);
  EXPECT_TRUE(entries.has_value());
  if (!entries) return flags;
  for (const BundleEntryView& entry : *entries) {
    if (entry.kind != kavb::member_kind::ksb) continue;
    auto sections = parse_section_directory(format_catalog().ksb, entry.bytes);
    EXPECT_TRUE(sections.has_value());
    const SectionData& refs = sections->at(ksb::section::res_refs.type_code);
    for (std::size_t r = 0; r < refs.count; ++r) {
      // Records lie back to back, so record 0 begins at byte 0 and record 2 two record sizes in;
      // the field offsets count from there.
      const std::size_t at = r * ksb::res_ref::structure.size;
      if (refs.bytes[at + ksb::res_ref::kind.offset] == ksb::resource_kind::font)
        flags.push_back(refs.bytes[at + ksb::res_ref::flags.offset]);
    }
  }
  return flags;
}

TEST(FontLinkPolicy, ALabelsPolicyReachesTheBundleAndFontLinkMovesTheFont) {
  struct Case {
    std::string label_extra;
    std::string scene_policy;  ///< the scene's own "font_link", empty for none
    std::uint8_t flags;
  };
  // "external" can come from the label or from the scene. Writing "embedded" gives the same 0 as
  // writing nothing, so embedding is the default.
  const std::vector<Case> cases{
      {R"(,"font_link":"external")", "", ksb::resource_ref_flag::font_external},
      {R"(,"font_link":"auto")", "", ksb::resource_ref_flag::font_auto},
      {"", "external", ksb::resource_ref_flag::font_external},
      {R"(,"font_link":"embedded")", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label_extra + " scene:" + c.scene_policy);
    kav::testing::TempDir temp;
    std::string text = joint_scene("home", c.label_extra);
    // Position 1 is just behind the opening brace, so the text begins with the font_link member,
    // followed by "screen"; the comma that ends the inserted piece keeps the JSON valid.
    if (!c.scene_policy.empty()) text.insert(1, R"("font_link":")" + c.scene_policy + R"(",)");
    const fs::path scene = temp.write("home.json", text);
    const fs::path bundle = temp.root() / "app.kavb";
    const RunResult packed = run_kavc({"pack", scene.string(), "-o", bundle.string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    // The braces make a list of one flags byte, so the bundle must hold exactly one font
    // reference, the label's.
    EXPECT_EQ(font_ref_flags(read_bytes(bundle)), std::vector<std::uint8_t>{c.flags});
    // The packed bundle still checks clean: its font is embedded and found by identity.
    EXPECT_EQ(run_kavc({"bundle-info", bundle.string()}).status, 0);
  }

  // One application asking for its font to live outside: font-link moves it.
  kav::testing::TempDir temp;
  const fs::path external = temp.write("ext/home.json", joint_scene("home", R"(,"font_link":"external")"));
  const fs::path app = temp.root() / "ext.kavb";
  ASSERT_EQ(run_kavc({"pack", external.string(), "-o", app.string()}).status, 0);
  const fs::path catalog = temp.root() / "fonts.kavb";
  // The linked bundle keeps its input's file name inside the output folder, so it is read from
  // linked/ext.kavb below; the font taken out goes to the catalog, a bundle of its own.
  const RunResult moved =
      run_kavc({"font-link", app.string(), "--output-dir", (temp.root() / "linked").string(), "--catalog", catalog.string()});
  ASSERT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(moved.out, "font-link: catalog_fonts=1 externalized=1\n");
  EXPECT_EQ(moved.err, "");
  EXPECT_LT(fs::file_size(temp.root() / "linked" / "ext.kavb"), fs::file_size(app));
  // The catalog is given along with the linked bundle, since the font that the scene refers to now
  // lies there.
  const RunResult info =
      run_kavc({"bundle-info", (temp.root() / "linked" / "ext.kavb").string(), catalog.string(), "--format", "json"});
  EXPECT_EQ(info.status, 0) << info.out;

  // "auto" moves a font only when two applications ask for it.
  const fs::path one = temp.write("a1/home.json", joint_scene("home", R"(,"font_link":"auto")"));
  // Both labels use the same font file, size and text, so the two applications carry a font they
  // can share. The screens and folders differ to make them separate applications.
  const fs::path two = temp.write("a2/about.json", joint_scene("about", R"(,"font_link":"auto")"));
  const fs::path app1 = temp.root() / "app1.kavb";
  const fs::path app2 = temp.root() / "app2.kavb";
  ASSERT_EQ(run_kavc({"pack", one.string(), "-o", app1.string()}).status, 0);
  ASSERT_EQ(run_kavc({"pack", two.string(), "-o", app2.string()}).status, 0);
  // With one application nothing qualifies, and an empty selection is an error, not a run that
  // does nothing.
  const RunResult alone = run_kavc({"font-link", app1.string(), "--output-dir", (temp.root() / "alone").string(),
                                    "--catalog", (temp.root() / "alone.kavb").string()});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "Error: no external or duplicated auto fonts selected\n");
  const RunResult shared = run_kavc({"font-link", app1.string(), app2.string(), "--output-dir",
                                     (temp.root() / "shared").string(), "--catalog", (temp.root() / "shared.kavb").string()});
  ASSERT_EQ(shared.status, 0) << shared.err;
  // The two counts measure different things: one font is stored in the catalog, while two bundles
  // each give up their copy.
  EXPECT_EQ(shared.out, "font-link: catalog_fonts=1 externalized=2\n");
}

/// The content id the bundle's directory gives its image member, and the CRC-32 of that
/// member's resource data.
struct ImageMemberIds {
  std::uint32_t content_id = 0;
  std::uint32_t data_crc = 0;
  // The id of the first scene member, kept so that a test can tell a change of scene from a change
  // of image.
  std::uint32_t scene_content_id = 0;
};

ImageMemberIds image_member_ids(const fs::path& bundle_path) {
  const ByteBuffer bundle = read_bytes(bundle_path);
  ImageMemberIds ids;
  auto entries = parse_bundle_directory(bundle);
  EXPECT_TRUE(entries.has_value());
  if (!entries) return ids;
  bool found = false;
  for (const BundleEntryView& entry : *entries) {
    // The zero test keeps the first scene's id: in a bundle of home and about, about does not
    // overwrite what home gave.
    if (entry.kind == kavb::member_kind::ksb && ids.scene_content_id == 0) ids.scene_content_id = entry.content_id;
    if (entry.kind != kavb::member_kind::krb) continue;
    found = true;
    ids.content_id = entry.content_id;
    // The id stands in two places, the bundle's directory and the member's own header, and they
    // have to agree.
    EXPECT_EQ(read_record_field(entry.bytes, common::file_header::content_id), entry.content_id);
    auto sections = parse_section_directory(format_catalog().krb, entry.bytes);
    EXPECT_TRUE(sections.has_value());
    // The checksum runs over the bytes of the data section alone, not over the header or the whole
    // member.
    if (sections) ids.data_crc = crc32(sections->at(krb::section::res_data.type_code).bytes);
  }
  // A flag of its own tells a missing image member from one whose id is 0.
  EXPECT_TRUE(found) << bundle_path;
  return ids;
}

TEST(LinkedImageMember, ItsContentIdComesFromTheImagesItHolds) {
  kav::testing::TempDir temp;
  // Both pictures are 8 by 6, so a difference between their ids cannot come from their dimensions.
  write_opaque_png(temp.root() / "art" / "a.png", 8, 6, 0x20, 0x80);
  write_opaque_png(temp.root() / "art" / "b.png", 8, 6, 0x90, 0x10);
  const auto pack = [&](std::string_view name, std::string_view label_text, std::string_view picture,
                        bool two_scenes) {
    const std::string image = R"(,{"type":"image","x":4,"y":40,"w":8,"h":6,"image":"art/)" + std::string(picture) + R"("})";
    std::string scene = joint_scene("home", "", image);
    const std::string hi = R"("text":"Hi")";
    // The search has to succeed: the exact text comes from joint_scene, and replace throws for a
    // position past the end.
    scene.replace(scene.find(hi), hi.size(), R"("text":")" + std::string(label_text) + R"(")");
    const fs::path dir = temp.root() / std::string(name);
    fs::create_directories(dir);
    // The scene names its image by a path relative to its own folder, so the pictures must lie
    // beside the scene file before it is packed. skip_existing lets the copy run over files
    // already there.
    fs::copy(temp.root() / "art", dir / "art", fs::copy_options::recursive | fs::copy_options::skip_existing);
    std::vector<std::string> args{"pack", temp.write(std::string(name) + "/home.json", scene).string()};
    if (two_scenes) args.push_back(temp.write(std::string(name) + "/about.json", joint_scene("about")).string());
    const fs::path out = dir / "app.kavb";
    args.insert(args.end(), {"-o", out.string()});
    const RunResult r = run_kavc(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return image_member_ids(out);
  };
  for (const bool two_scenes : {false, true}) {
    SCOPED_TRACE(two_scenes ? "two scenes" : "one scene");
    // Gives each round its own folders: first1, reworded1 and other1, then first2, reworded2 and
    // other2.
    const std::string tag = two_scenes ? "2" : "1";
    const ImageMemberIds first = pack("first" + tag, "Hi", "a.png", two_scenes);
    const ImageMemberIds reworded = pack("reworded" + tag, "Hello", "a.png", two_scenes);
    const ImageMemberIds other = pack("other" + tag, "Hi", "b.png", two_scenes);
    // The id is the CRC-32 of the images' data, whatever the scenes around them say.
    EXPECT_EQ(first.content_id, first.data_crc);
    EXPECT_NE(first.content_id, first.scene_content_id);
    EXPECT_EQ(reworded.content_id, first.content_id);
    // Shows that the new wording did reach the scene; without this the unchanged image id above
    // would prove little.
    EXPECT_NE(reworded.scene_content_id, first.scene_content_id);
    EXPECT_NE(other.content_id, first.content_id);
    EXPECT_EQ(other.content_id, other.data_crc);
  }
}

}  // namespace
}  // namespace kav::e2e
