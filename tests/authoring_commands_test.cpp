// The authoring and inspection commands run end to end: schema, cards, doctor, asset-info,
// analyze, inventory, api, authoring, and the inspection sidecar of compile and pack.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/image/image.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/json_test_support.h"
#include "compiler/support/test_support.h"
#include "compiler/support/text.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

using kav::testing::compact_json;

namespace fs = std::filesystem;

// The absolute path makes the font independent of the folder a command runs in, but the machine
// that runs these tests must have it installed there. Both the kind lookup and the text
// measurement below read it.
const std::string kAuthoringFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Text that is not JSON is recorded as a failure together with the text itself, and the caller
// gets a null value instead of an empty optional being dereferenced. The failure does not stop the
// test, so callers assert the exit status first and check sizes before they index.
nlohmann::json output_json(const RunResult& r) {
  auto parsed = parse_json(r.out);
  EXPECT_TRUE(parsed.has_value()) << r.out;
  return parsed ? *parsed : nlohmann::json();
}

// A scene with a named label, a style, a theme and a component of two objects.
const std::string kCardScene = R"({"screen":"home","w":320,"h":240,
  "styles":{"big":{"radius":6}},
  "themes":{"accent":"#FF8800"},
  "components":{"card":{"params":["tone"],"objects":[
    {"type":"container","w":120,"h":56,"bg_color":"$tone"},
    {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#00FF00"}]}},
  "objects":[
    {"type":"rect","name":"panel","x":4,"y":6,"w":100,"h":50,"style":"big","bg_color":{"theme":"accent"}},
    {"use":"card","name":"status","x":10,"y":80,"tone":"#2563EB"},
    {"type":"rect","name":"tap","x":200,"y":10,"w":40,"h":40,"bg_color":"#0000FF","callback":"pressed"}]})";

// The whole document is fetched once and the shorter outputs are compared with parts of it, so the
// two forms of the command cannot drift apart unnoticed.
TEST(SchemaCommand, PrintsTheAuthoringDocumentOrItsWidgetsOnly) {
  const RunResult whole = run_kavc({"schema", "--authoring"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_TRUE(whole.out.ends_with("}\n"));
  const nlohmann::json schema = output_json(whole);
  EXPECT_EQ(schema["protocol_version"], 1);
  EXPECT_EQ(schema["schema_version"], 2);
  // The hash covers the widgets written compactly, although the document itself is printed
  // indented, so it has to be recomputed from the parsed value and not from the printed text. The
  // first two characters of hex32_text's result are dropped before the rest is put after "crc32:".
  EXPECT_EQ(schema["registry_hash"],
            "crc32:" + hex32_text(crc32(write_json(schema["widgets"], JsonStyle::Compact))).substr(2));
  // This looks in the raw output because a parsed number no longer tells how it was spelt: 0.1
  // written with a long tail of digits could go unnoticed once it is read back.
  EXPECT_NE(whole.out.find("\"angle_precision_deg\": 0.1,"), std::string::npos);
  // The number of widgets is pinned here, in the card list and in the inventory. Registering one
  // more widget means changing all three, and the index of the last summary as well.
  EXPECT_EQ(schema["widgets"].size(), 34u);

  const RunResult widgets = run_kavc({"schema"});
  ASSERT_EQ(widgets.status, 0) << widgets.err;
  // Without --authoring the output is the widgets value alone, equal byte for byte to that part of
  // the full document, with one newline at the end.
  EXPECT_EQ(widgets.out, write_json(schema["widgets"], JsonStyle::Pretty) + "\n");

  // A refused format leaves standard output empty, so a program that reads it never gets half a
  // document.
  const RunResult text = run_kavc({"schema", "--format", "text"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, "Error: only json schema output is supported\n");
}

// The guide is taken first as text and then inside a JSON document, and the two must be the same
// string.
TEST(CardsCommand, OneWidgetTheListAndTheGuide) {
  const RunResult label = run_kavc({"cards", "label"});
  ASSERT_EQ(label.status, 0) << label.err;
  const nlohmann::json cards = output_json(label);
  // Asserted and not merely expected, because the next line takes a reference to element 0.
  ASSERT_EQ(cards["cards"].size(), 1u);
  const nlohmann::json& card = cards["cards"][0];
  EXPECT_EQ(card["type"], "label");
  EXPECT_EQ(card["kind"], "widget");
  EXPECT_EQ(card["example_path"], "examples/usage/widgets/label/label.json");
  EXPECT_EQ(compact_json(card["doc_paths"]),
            R"({"en":"docs/en/components/label.md","zh-cn":"docs/zh-cn/components/label.md"})");
  EXPECT_EQ(card["example"]["type"], "label");
  EXPECT_EQ(card["example"]["name"], "item");
  // Just the type of the first field's name is checked, so reordering the label's fields does not
  // break this test.
  EXPECT_EQ(card["fields"][0]["name"].is_string(), true);
  EXPECT_EQ(cards["schema_version"], 1);

  const RunResult list = run_kavc({"cards", "--list"});
  ASSERT_EQ(list.status, 0) << list.err;
  const nlohmann::json summaries = output_json(list)["widgets"];
  ASSERT_EQ(summaries.size(), 34u);
  EXPECT_EQ(summaries[0]["type"], "container");
  // With 34 summaries the last index is 33. Together with the first one this fixes both ends of
  // the order in which widgets are listed.
  EXPECT_EQ(summaries[33]["type"], "message_list");

  const RunResult guide = run_kavc({"cards", "--guide", "--format", "text"});
  ASSERT_EQ(guide.status, 0) << guide.err;
  EXPECT_TRUE(guide.out.starts_with("# MUB-KAV Quick Authoring & Runtime Guide\n\n1. Discover widget types with "));
  EXPECT_TRUE(guide.out.ends_with("and example_path a whole screen that uses it "
                                  "(examples/usage/widgets/<type>/<type>.json).\n"));
  // The text ends with a newline, as checked above, so 13 newlines mean 13 lines, blank ones
  // included.
  EXPECT_EQ(std::count(guide.out.begin(), guide.out.end(), '\n'), 13);

  const RunResult with_guide = run_kavc({"cards", "label", "--guide"});
  ASSERT_EQ(with_guide.status, 0) << with_guide.err;
  // The newlines survive the trip through JSON: the string in the document equals what the text
  // format printed, down to its last newline.
  EXPECT_EQ(output_json(with_guide)["guide"], guide.out);
}

TEST(CardsCommand, BriefCardsAreOneLineAndAliasesResolveOnRequest) {
  const RunResult brief = run_kavc({"cards", "--brief", "--resolve-aliases", "switch", "toggle"});
  ASSERT_EQ(brief.status, 0) << brief.err;
  // The single newline is the one that ends the output, so the whole document stands on one line.
  EXPECT_EQ(std::count(brief.out.begin(), brief.out.end(), '\n'), 1);
  const nlohmann::json document = output_json(brief);
  // "switch" resolves to "toggle", which is also asked for by its own name. The two requests give
  // one card, not the same card twice.
  ASSERT_EQ(document["widgets"].size(), 1u);
  // The map holds just the names that had to be resolved. "toggle" was given as it is registered
  // and gets no entry.
  EXPECT_EQ(compact_json(document["aliases_resolved"]), R"({"switch":"toggle"})");
  EXPECT_TRUE(document["widgets"][0].contains("field_types"));

  // Without --resolve-aliases an alias or a misspelt name is refused with its suggestion.
  const RunResult alias = run_kavc({"cards", "switch"});
  EXPECT_EQ(alias.status, 1);
  EXPECT_EQ(alias.out, "");
  EXPECT_EQ(alias.err, "Error: unknown widget \"switch\"; did you mean \"toggle\"?\n");
  const RunResult misspelt = run_kavc({"cards", "lable"});
  EXPECT_EQ(misspelt.status, 1);
  EXPECT_EQ(misspelt.err, "Error: unknown widget \"lable\"; did you mean \"label\"?\n");
  // Nothing is suggested for this name, so the message points to the list instead. Allowing
  // aliases does not make an unknown name acceptable.
  const RunResult unknown = run_kavc({"cards", "--resolve-aliases", "qqq"});
  EXPECT_EQ(unknown.err, "Error: unknown widget \"qqq\"; run `kavc cards --list` for the supported list\n");

  const RunResult yaml = run_kavc({"cards", "label", "--format", "yaml"});
  EXPECT_EQ(yaml.status, 1);
  EXPECT_EQ(yaml.err, "Error: only json card output is supported\n");
}

// The four files are laid out so that the scene list shows three rules at once: where scenes are
// looked for, which extension counts and how the result is ordered.
TEST(DoctorCommand, WithoutABuildTheContractIsUnavailable) {
  const kav::testing::TempDir temp;
  // Written before a.json but expected after it, so the report has to sort and cannot rely on the
  // order in which files were created.
  write_file(temp.root() / "scenes" / "b.json", "{}");
  write_file(temp.root() / "scenes" / "a.json", "{}");
  // The extension is compared with its case: this file is left out of the expected list.
  write_file(temp.root() / "scenes" / "c.JSON", "{}");
  // A JSON file directly in the project folder is not reported as a scene, unlike those under
  // scenes/.
  write_file(temp.root() / "a.json", "{}");
  const RunResult r = run_kavc({"doctor", temp.root().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = output_json(r);
  // No --build was given, so "requested" is null. The missing build does not fail the command
  // either: the status above is 0 and the contract says why its facts are unknown.
  EXPECT_EQ(compact_json(report["build_contract"]),
            R"({"message":"MUB-QIV qivbuild.json was not found; target-specific facts remain unknown",)"
            R"("requested":null,"status":"unavailable"})");
  EXPECT_EQ(report["scenes"], nlohmann::json::array({(temp.root() / "scenes" / "a.json").string(),
                                                     (temp.root() / "scenes" / "b.json").string()}));
  EXPECT_EQ(report["daemon_methods"].size(), 26u);
  EXPECT_EQ(report["daemon_methods"][0], "format/get");
  EXPECT_EQ(report["commands"][0], "cards");
  EXPECT_EQ(report["kavc"], "0.13.0");
  EXPECT_EQ(report["contexts"], nlohmann::json::array());
  EXPECT_TRUE(report["compatibility"].is_object());
  EXPECT_EQ(compact_json(report["sidecars"]), R"(["*.api.json"])");
}

// The project and the folder "elsewhere" are siblings under one temporary root, which lets the
// later cases name a real, readable file that lies just outside the project.
TEST(DoctorCommand, ReadsTheBuildContractInsideTheProjectOnly) {
  const kav::testing::TempDir temp;
  const fs::path project = temp.root() / "app";
  const fs::path build = project / "build";
  // The three lines cover three kinds of value: a quoted string loses its quotes, "is not set"
  // becomes false and y becomes true. Options the file does not mention are reported as null,
  // which keeps "unknown" apart from "off".
  write_file(project / "tekopts", "CONFIG_QIV_TARGET=\"keltra\"\n# CONFIG_SPIRAM is not set\nCONFIG_MUB_KAV_ENABLE_JPEG=y\n");
  // The cache agrees with the description on the target, so the configuration file is the one
  // source that differs. The build type is there to be ignored: it does not appear among the
  // values expected below.
  write_file(build / "CMakeCache.txt", "QIV_TARGET:STRING=keltor\nCMAKE_BUILD_TYPE:STRING=Debug\nKAV_DEBUG:BOOL=y\n");
  const nlohmann::json description{{"project_name", "app"},
                                   {"project_path", project.string()},
                                   {"build_dir", build.string()},
                                   {"target", "keltor"},
                                   {"config_file", (project / "tekopts").string()},
                                   {"build_components", {"main", "mub-kav"}},
                                   {"build_component_paths", {(project / "main").string(), "/opt/mub-kav"}}};
  write_file(build / "qivbuild.json", write_json(description, JsonStyle::Pretty));
  const RunResult r = run_kavc({"doctor", project.string(), "--build", build.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json facts = output_json(r)["build_contract"];
  // The configuration file says "keltra" and the description "keltor". That one disagreement makes
  // the contract stale, and it is the single reason given.
  EXPECT_EQ(facts["status"], "stale");
  EXPECT_EQ(compact_json(facts["stale_reasons"]), R"(["tekopts target differs from qivbuild.json"])");
  EXPECT_EQ(compact_json(facts["tekopts"]["values"]),
            R"({"CONFIG_MUB_KAV_ENABLE_IMAGE_CACHE":null,"CONFIG_MUB_KAV_ENABLE_JPEG":true,"CONFIG_QIV_TARGET":"keltra",)"
            R"("CONFIG_SOC_DMA2D_SUPPORTED":null,"CONFIG_SOC_KBA_SUPPORTED":null,"CONFIG_SPIRAM":false})");
  // KAV_DEBUG is written as y and comes back as true, so the values are turned into JSON booleans
  // and not passed on as text.
  EXPECT_EQ(compact_json(facts["cmake_cache"]["values"]), R"({"KAV_DEBUG":true,"QIV_TARGET":"keltor"})");
  // The description lists "main" too, but just the library's own component is selected.
  EXPECT_EQ(compact_json(facts["component"]["selected_names"]), R"(["mub-kav"])");

  // A configuration the description names outside the project is not read.
  const fs::path outside = temp.root() / "elsewhere" / "tekopts";
  // This file names the same target as the description. Had it been read, its values would show up
  // in the report, so a null there proves that it was left unread.
  write_file(outside, "CONFIG_QIV_TARGET=\"keltor\"\n");
  nlohmann::json foreign = description;
  foreign["config_file"] = outside.string();
  write_file(build / "qivbuild.json", write_json(foreign, JsonStyle::Pretty));
  const nlohmann::json refused = output_json(run_kavc({"doctor", project.string(), "--build", build.string()}));
  EXPECT_EQ(refused["build_contract"]["tekopts"]["values"], nullptr);
  // A configuration that is refused leaves the contract "incomplete". "stale" is kept for facts
  // that were read and disagree.
  EXPECT_EQ(refused["build_contract"]["status"], "incomplete");

  // Nor is one the description reaches through a link inside the project or through "..".
  fs::create_symlink(outside, project / "linked-tekopts");
  // Both spellings begin with the project's own folder, so comparing the text of the paths would
  // take them for inside. The check has to follow the link and resolve "..", or this loop fails.
  for (const fs::path& named : {project / "linked-tekopts", project / ".." / "elsewhere" / "tekopts"}) {
    SCOPED_TRACE(named.string());
    foreign["config_file"] = named.string();
    // The description is rewritten for each spelling because doctor finds the configuration
    // through it and not through an argument.
    write_file(build / "qivbuild.json", write_json(foreign, JsonStyle::Pretty));
    const nlohmann::json linked = output_json(run_kavc({"doctor", project.string(), "--build", build.string()}));
    EXPECT_EQ(linked["build_contract"]["tekopts"]["values"], nullptr);
  }
}

TEST(AssetInfoCommand, PicturesDrawingsAndFonts) {
  const kav::testing::TempDir temp;
  // Width and height differ in each picture made here, so a result with the two swapped cannot
  // pass.
  write_opaque_png(temp.root() / "pic.png", 12, 7, 10, 20);
  // The content decides: a PNG named .jpg is a PNG.
  fs::copy_file(temp.root() / "pic.png", temp.root() / "named.jpg");
  // Four bytes for each of 16 by 8 pixels, 512 in all, each with the value 200.
  std::vector<std::uint8_t> rgba(16 * 8 * 4, 200);
  const std::vector<std::uint8_t> jpeg = encode_jpeg_payload(rgba, 16, 8, false, 90, false);
  // The size is checked before the first byte is read, and that byte must be 0xFF, with which a
  // JPEG stream begins. The bytes go into the file unchanged, so anything wrapped around the
  // stream would make the file something other than a JPEG.
  ASSERT_GE(jpeg.size(), 2u);
  ASSERT_EQ(jpeg[0], 0xFF);
  write_file(temp.root() / "photo.jpg", std::string(jpeg.begin(), jpeg.end()));
  write_file(temp.root() / "odd.xyz", "not a picture");

  struct Case {
    std::string file;
    std::vector<std::string> extra;
    std::string want;  // compact JSON, or the error text
  };
  // The first two rows expect the same answer: --validate adds nothing to the report of a picture
  // that is sound. The last row is the one that fails, since its content matches no format.
  const Case cases[] = {
      {"pic.png", {}, R"({"animated":false,"height":7,"kind":"image","mime":"image/png","width":12})"},
      {"pic.png", {"--validate"}, R"({"animated":false,"height":7,"kind":"image","mime":"image/png","width":12})"},
      {"named.jpg", {}, R"({"animated":false,"height":7,"kind":"image","mime":"image/png","width":12})"},
      {"photo.jpg", {}, R"({"animated":false,"height":8,"kind":"image","mime":"image/jpeg","width":16})"},
      {fixture_path("svg/icon.svg"), {}, R"({"animated":false,"height":24,"kind":"image","mime":"image/svg+xml","width":24})"},
      {kAuthoringFont, {}, R"({"kind":"font"})"},
      {"odd.xyz", {}, "Error: Unknown image format\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"asset-info", c.file};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunOptions options;
    // The bare file names in the table are found because the command runs in the temporary folder.
    options.cwd = temp.root().string();
    const RunResult r = run_kavc(args, options);
    // The expected text also selects the branch: one that begins with "Error" is compared with
    // standard error after exit status 1, and the others with the JSON on standard output.
    if (c.want.starts_with("Error")) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.want);
    } else {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(compact_json(output_json(r)), c.want);
    }
  }
}

// A stand-in for ffprobe that prints one video stream, as ffprobe's JSON output has it.
void write_fake_ffprobe(const fs::path& path, std::string_view stream) {
  // The script ignores its arguments, so it answers the same for whichever file it is asked about.
  // The stream lands inside single quotes in the shell and must not contain one itself, while
  // printf's '%s' keeps percent signs and backslashes in it as they are. It must also be made
  // executable, or it could not be started as a program.
  write_file(path, "#!/bin/sh\nprintf '%s' '{\"streams\":[" + std::string(stream) + "]}'\n");
  ::chmod(path.c_str(), 0755);
}

// The folder the command runs in stands for the project. The cases below move that folder, the
// file or a link between them, and reuse one options object, so the order in which its cwd changes
// matters.
TEST(AssetInfoCommand, VideosAreProbedWithFfprobeInsideTheProject) {
  const kav::testing::TempDir temp;
  const fs::path project = temp.root() / "app";
  // The length is given because the text begins with zero bytes, and without it the string would
  // end up empty. The literal is split after \x18 so that the "f" of "ftyp" is not read as another
  // hex digit. That gives 4 + 8 = 12 bytes.
  write_file(project / "clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
  write_fake_ffprobe(temp.root() / "ffprobe",
                     R"({"width":720,"height":480,"sample_aspect_ratio":"4:3","avg_frame_rate":"25/1"})");
  RunOptions options;
  options.cwd = project.string();
  options.set_env["KAVC_FFPROBE"] = (temp.root() / "ffprobe").string();
  const RunResult r = run_kavc({"asset-info", "clip.mp4"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  // The width is the one shown on screen, not the stored one: 720 stored columns at a sample
  // aspect ratio of 4:3 give 720 * 4 / 3 = 960. The height stays 480.
  EXPECT_EQ(compact_json(output_json(r)), R"({"animated":true,"height":480,"kind":"video","width":960})");

  // A video outside the project is refused before ffprobe starts.
  options.cwd = (temp.root() / "other").string();
  // The folder has to exist before a command can be started in it.
  fs::create_directories(options.cwd);
  const RunResult outside = run_kavc({"asset-info", (project / "clip.mp4").string()}, options);
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.err, "Error: video " + (project / "clip.mp4").string() + ": input must lie inside the project\n");

  // So is one that a link inside the project leads to.
  fs::copy_file(project / "clip.mp4", options.cwd + "/far.mp4");
  // The link lies in the project while its target lies in "other", which options.cwd still names
  // at this point. The cwd goes back to the project only after both paths have been built from it.
  fs::create_symlink(options.cwd + "/far.mp4", project / "linked.mp4");
  options.cwd = project.string();
  const RunResult linked = run_kavc({"asset-info", "linked.mp4"}, options);
  EXPECT_EQ(linked.status, 1);
  // The message repeats the name as it was typed, not the place the link leads to.
  EXPECT_EQ(linked.err, "Error: video linked.mp4: input must lie inside the project\n");

  // A path whose ".." leads back into the project is inside; a missing file inside is named
  // as missing, not as lying outside.
  const RunResult back_in = run_kavc({"asset-info", "../app/clip.mp4"}, options);
  // The project folder is called "app", so "../app/clip.mp4" leaves it and comes back. A check
  // that refused every ".." would fail here.
  ASSERT_EQ(back_in.status, 0) << back_in.err;
  EXPECT_EQ(compact_json(output_json(back_in)), R"({"animated":true,"height":480,"kind":"video","width":960})");
  const RunResult absent = run_kavc({"asset-info", "absent.mp4"}, options);
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "Error: video absent.mp4: No such file or directory (os error 2)\n");

  // A tool that cannot start says how to install one.
  options.cwd = project.string();
  options.set_env["KAVC_FFPROBE"] = "";
  const RunResult missing = run_kavc({"asset-info", "clip.mp4"}, options);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: video clip.mp4: cannot start ffprobe: ")) << missing.err;
}

TEST(AssetInfoCommand, MeasuresTextInAFont) {
  // The text holds a real newline character, so it is measured as two lines, "Hi" and "there".
  const RunResult r = run_kavc({"asset-info", kAuthoringFont, "--text", "Hi\nthere", "--font-size", "16"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json measured = output_json(r);
  EXPECT_EQ(measured["kind"], "font");
  const nlohmann::json& m = measured["measurement"];
  ASSERT_EQ(m["lines"].size(), 2u);
  // The lines are stacked without wrapping, so two of them are exactly twice as high as one. The
  // value is taken out as an integer because a JSON value cannot be multiplied.
  EXPECT_EQ(m["height"], m["line_height"].get<std::uint64_t>() * 2);
  EXPECT_EQ(m["layout"], "unwrapped_lines");
  EXPECT_EQ(m["font_size"], 16);
  // "there" is the wider line. The total width must therefore equal the second line's advance,
  // which shows that the widest line counts and not the first one or the sum.
  EXPECT_GT(m["lines"][1]["advance_width"].get<std::int64_t>(), m["lines"][0]["advance_width"].get<std::int64_t>());
  EXPECT_EQ(m["width"], m["lines"][1]["advance_width"]);
  EXPECT_EQ(m["missing_codepoints"], nlohmann::json::array());
}

TEST(AnalyzeCommand, MapsTheConstructsOfTheSceneAsWritten) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "home.json", kCardScene);
  const RunResult r = run_kavc({"analyze", (temp.root() / "home.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Indices count the objects as written, with the component left unexpanded: "tap" is 2 here,
  // while the inspection of the same scene further down has it at 3, after the card's two objects.
  // The callback on "tap" is not an action reference, so that list stays empty.
  EXPECT_EQ(compact_json(output_json(r)),
            R"({"action_references":[],"component_instances":[{"component":"card","object":1}],)"
            R"("definitions":{"components":["card"],"styles":["big"],"themes":["accent"]},)"
            R"("names":{"panel":0,"status":1,"tap":2},"schema_version":1,"style_uses":[{"object":0,"style":"big"}],)"
            R"("template_roots":[],"theme_uses":[{"field":"bg_color","object":0,"theme":"accent"}]})");
  const RunResult text = run_kavc({"analyze", (temp.root() / "home.json").string(), "--format", "text"});
  EXPECT_EQ(text.err, "Error: only json analysis output is supported\n");
}

TEST(InventoryCommand, BothFormatsAndTheCheckMode) {
  const kav::testing::TempDir temp;
  const RunResult markdown = run_kavc({"inventory"});
  ASSERT_EQ(markdown.status, 0) << markdown.err;
  EXPECT_TRUE(markdown.out.starts_with("# MUB-KAV Component Inventory\n\nCurrent KAVC registry coverage.\n"));
  EXPECT_NE(markdown.out.find("| Compile-time composites | "), std::string::npos);
  EXPECT_NE(markdown.out.find("### `label`\n\n| Field | Kind | Required | Dynamic | Default | Description |\n"),
            std::string::npos);
  EXPECT_TRUE(markdown.out.ends_with("|\n"));
  // "text" is another name for the Markdown output here, whereas schema and analyze refuse it.
  EXPECT_EQ(run_kavc({"inventory", "--format", "text"}).out, markdown.out);

  const RunResult json = run_kavc({"inventory", "--format", "json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json inventory = output_json(json);
  EXPECT_EQ(inventory["widget_count"], 34);
  EXPECT_EQ(inventory["widgets"][0]["name"], "container");

  const fs::path file = temp.root() / "inventory.md";
  // The file does not exist yet, and --check counts that as out of date. The same file is then
  // written and checked again, which must succeed, so the order of these runs is part of the test.
  const RunResult stale = run_kavc({"inventory", "-o", file.string(), "--check"});
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "Error: inventory is out of date; re-run `kavc inventory -o " + file.string() + "`\n");
  ASSERT_EQ(run_kavc({"inventory", "-o", file.string()}).status, 0);
  EXPECT_EQ(run_kavc({"inventory", "-o", file.string(), "--check"}).status, 0);
  // What -o writes equals what the command prints without it.
  EXPECT_EQ(read_file(file), markdown.out);
}

TEST(ApiCommand, PrintsTheSignaturesOfACompiledScene) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "home.json", kCardScene);
  const RunResult r = run_kavc({"api", (temp.root() / "home.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json cards = output_json(r);
  // No header was asked for, so the cards name the default one. With a compile context they name
  // the header that pack was told to write.
  EXPECT_EQ(cards["include"], "bundle_kav.h");
  ASSERT_EQ(cards["scenes"].size(), 1u);
  const nlohmann::json& scene = cards["scenes"][0];
  EXPECT_EQ(scene["screen"], "home");
  EXPECT_EQ(scene["stem"], "home");
  // A single scene has no other to switch to, so its card carries no goto_scene.
  EXPECT_FALSE(scene.contains("goto_scene"));
  EXPECT_EQ(compact_json(scene["callbacks"]),
            R"({"pressed":"static inline bool kav_home_event_is_pressed(const mub_kav_event_t *event);"})");

  // A name that matches nothing is an error and not an empty result, which lets a caller tell a
  // misspelling from an object without helpers.
  const RunResult unknown = run_kavc({"api", (temp.root() / "home.json").string(), "--name", "nothing"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "Error: unknown object or callback: nothing\n");

  const RunResult none = run_kavc({"api"});
  EXPECT_EQ(none.err, "Error: provide at least one scene file or --context <bundle.context.json>\n");

  write_file(temp.root() / "broken.json", R"({"w":10,"h":10,"objects":[{"type":"nope"}]})");
  const RunResult broken = run_kavc({"api", (temp.root() / "broken.json").string()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "Error: could not compile scene(s) for API lookup\n");
  // Even when it fails, the command prints a JSON report on standard output, beside the one-line
  // error on standard error.
  EXPECT_EQ(output_json(broken)["status"], "compile_error");
}

// A compile that fails keeps its warnings beside its error, as pack reports them, and every
// finding names the scene as the user did: relative here, never made absolute.
TEST(ApiCommand, AFailedCompileKeepsItsWarningsAndNamesTheSceneAsGiven) {
  // Pack runs first and its findings become the expected ones. The other two commands are compared
  // with them, so the wording of a finding can change without touching this test as long as all
  // three agree.
  const kav::testing::TempDir temp;
  // Each object brings one problem: a picture file that is not there, a width of 0, and a goto to
  // scene 3 in a bundle that has a single screen. Three findings are expected from them.
  write_file(temp.root() / "ui" / "main.json", R"({"screen":"main","w":64,"h":64,"objects":[
    {"type":"image","name":"logo","x":0,"y":0,"w":8,"h":8,"image":"gone.png"},
    {"type":"rect","name":"bar","x":0,"y":10,"w":0,"h":4,"bg_color":"#3C8CDC"},
    {"type":"rect","name":"go","x":0,"y":20,"w":8,"h":8,"bg_color":"#102030",
     "events":[{"event":"click","action":"goto","scene":3}]}]})");
  RunOptions here;
  // The relative path is resolved from this folder, and the findings must keep it in that form.
  here.cwd = temp.root().string();
  const RunResult packed = run_kavc({"pack", "ui/main.json", "-o", "out/app.kavb"}, here);
  // Pack reports a failed compile with status 2, while api and verify below end with 1 for the
  // same scene.
  ASSERT_EQ(packed.status, 2) << packed.err;
  const nlohmann::json pack_findings = printed_findings(packed.err);
  ASSERT_EQ(pack_findings.size(), 3u) << packed.err;

  for (const char* command : {"api", "verify"}) {
    SCOPED_TRACE(command);
    const RunResult r = run_kavc({command, "ui/main.json"}, here);
    EXPECT_EQ(r.status, 1);
    const nlohmann::json report = output_json(r);
    EXPECT_EQ(report["status"], "compile_error");
    ASSERT_EQ(report["diagnostics"].size(), 3u) << r.out;
    // Findings are matched by position, so their order has to be the same in all the commands, not
    // just their contents.
    for (std::size_t i = 0; i < 3; ++i) {
      const nlohmann::json& found = report["diagnostics"][i];
      const nlohmann::json& packs = pack_findings[i];
      EXPECT_EQ(found["file"], "ui/main.json");
      // Each key is compared by itself and added to the failure message, so a mismatch names the
      // part of the finding that differs.
      for (const char* key : {"code", "severity", "file", "path", "objectIndex", "message", "range"})
        EXPECT_EQ(found[key], packs[key]) << key;
    }
  }
}

TEST(ApiCommand, ACompileContextNamesItsHeaderAndNarrowsToTheGivenScenes) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "home.json", kCardScene);
  write_file(temp.root() / "other.json",
             R"({"screen":"other","w":64,"h":64,"objects":[{"type":"rect","name":"dot","w":4,"h":4,"bg_color":"#FF0000"}]})");
  const fs::path out = temp.root() / "out";
  // Pack writes app.context.json next to the bundle. The api runs below depend on that file, so a
  // failed pack has to stop the test here.
  ASSERT_EQ(run_kavc({"pack", (temp.root() / "home.json").string(), (temp.root() / "other.json").string(), "-o",
                      (out / "app.kavb").string(), "--api-header", (out / "app.h").string()})
                .status,
            0);
  const std::string context = (out / "app.context.json").string();
  const RunResult all = run_kavc({"api", "--context", context});
  ASSERT_EQ(all.status, 0) << all.err;
  const nlohmann::json cards = output_json(all);
  EXPECT_EQ(cards["include"], "app.h");
  ASSERT_EQ(cards["scenes"].size(), 2u);
  // A scene's number is its place among the arguments of pack: home.json came first and is 0,
  // other.json is 1.
  EXPECT_EQ(cards["scenes"][1]["goto_scene"], "mub_kav_goto_scene(kav, 1, MUB_KAV_NO_TRANSITION);");
  // Every scene switch the cards suggest compiles beside the header they name.
  std::string use = "#include \"" + cards["include"].get<std::string>() + "\"\nvoid show_all(mub_kav_handle_t kav) {\n";
  // The suggested text already ends with its semicolon, so just a newline is added. The cast
  // discards the result on purpose.
  for (const nlohmann::json& scene : cards["scenes"]) use += "  (void)" + scene["goto_scene"].get<std::string>() + "\n";
  use += "}\n";
  const RunResult compiled = compile_generated_c(temp.root(), out, use);
  EXPECT_EQ(compiled.status, 0) << compiled.err;

  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  // Here the scene argument picks from the context instead of being compiled on its own. It is
  // given relative to the folder the command runs in, though the context was packed from absolute
  // paths.
  const RunResult one = run_kavc({"api", "other.json", "--context", context}, in_folder);
  ASSERT_EQ(one.status, 0) << one.err;
  const nlohmann::json narrowed = output_json(one);
  ASSERT_EQ(narrowed["scenes"].size(), 1u);
  EXPECT_EQ(narrowed["scenes"][0]["screen"], "other");
  EXPECT_TRUE(narrowed["scenes"][0].contains("goto_scene"));  // the project still has two scenes

  // The file has to exist, because fs::canonical below throws for a path that does not. The error
  // shows the resolved path, which can differ from the temporary root as spelt when that root is
  // reached through a link.
  write_file(temp.root() / "stray.json", "{}");
  const RunResult stray = run_kavc({"api", "stray.json", "--context", context}, in_folder);
  EXPECT_EQ(stray.status, 1);
  EXPECT_EQ(stray.err, "Error: scene is not part of the selected compile context: " +
                           fs::canonical(temp.root() / "stray.json").string() + "\n");
}

// The cards name the event tests the headers define: on a screen whose stem begins with a digit
// a callback's test gets the header's C name, and the declaration the card gives compiles
// against the header the cards name.
TEST(ApiCommand, CallbackCardsNameTheEventTestsTheHeadersDefine) {
  const kav::testing::TempDir temp;
  // The screen's name and the file's name differ on purpose: the helper takes its name from "1st",
  // not from "first".
  write_file(temp.root() / "first.json", R"({"screen":"1st","w":64,"h":64,"objects":[
      {"type":"rect","name":"tap","w":8,"h":8,"bg_color":"#0000FF","callback":"go_back"}]})");
  const fs::path out = temp.root() / "out";
  const RunResult packed = run_kavc({"pack", (temp.root() / "first.json").string(), "-o", (out / "app.kavb").string(),
                                     "--api-header", (out / "app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const RunResult r = run_kavc({"api", "--context", (out / "app.context.json").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json cards = output_json(r);
  EXPECT_EQ(cards["include"], "app.h");
  const std::string declaration = cards["scenes"][0]["callbacks"]["go_back"].get<std::string>();
  // The stem begins with a digit and gets an underscore in front of it, hence two in a row after
  // "kav": "kav_" followed by "_1st".
  EXPECT_EQ(declaration, "static inline bool kav__1st_event_is_go_back(const mub_kav_event_t *event);");
  // The declaration is repeated after the header that defines the function. C accepts this when
  // both have the same signature, so a card that strayed from the header would break the compile.
  const std::string use = "#include \"app.h\"\n" + declaration +
                          "\nbool tapped(const mub_kav_event_t *event) { return kav__1st_event_is_go_back(event); }\n";
  const RunResult compiled = compile_generated_c(temp.root(), out, use);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
}

// A screen's dynamic theme is set through helpers of its own: `api` lists them under
// "theme", `--name theme` asks for them alone, and each declaration it gives is one the header
// defines. A screen without a dynamic theme has no such entry, and the name is then unknown.
TEST(ApiCommand, ListsAScreensThemeSetters) {
  const kav::testing::TempDir temp;
  // "bg" is dynamic and is expected to have a setter, while "ink" is a plain colour. The second
  // scene has no themes at all.
  write_file(temp.root() / "home.json", R"({"screen":"home","w":64,"h":64,
    "themes":{"bg":{"default":"#102030","dynamic":true},"ink":"#FFFFFF"},
    "objects":[{"type":"rect","name":"panel","w":32,"h":32,"bg_color":{"theme":"bg"}}]})");
  write_file(temp.root() / "plain.json",
             R"({"screen":"plain","w":64,"h":64,"objects":[{"type":"rect","name":"dot","w":4,"h":4,"bg_color":"#FF0000"}]})");
  const fs::path out = temp.root() / "out";
  ASSERT_EQ(run_kavc({"pack", (temp.root() / "home.json").string(), (temp.root() / "plain.json").string(), "-o",
                      (out / "app.kavb").string(), "--api-header", (out / "app.h").string()})
                .status,
            0);
  const std::string context = (out / "app.context.json").string();
  // Both scenes of the context are searched. It is enough that one of them has a dynamic theme:
  // the other is still listed, without the entry.
  const RunResult r = run_kavc({"api", "--context", context, "--name", "theme"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json cards = output_json(r);
  ASSERT_EQ(cards["scenes"].size(), 2u);
  const nlohmann::json& home = cards["scenes"][0];
  // Asking for the theme by name empties the list of objects, though the scene does have a
  // "panel". The unfiltered run further down shows it again.
  EXPECT_EQ(home["objects"], nlohmann::json::object());
  ASSERT_TRUE(home.contains("theme")) << r.out;
  const auto& setters = home["theme"];
  EXPECT_NE(std::find(setters.begin(), setters.end(),
                      "static inline mub_err_t kav_home_theme_set_bg_rgb888(mub_kav_handle_t kav, uint32_t rgb888);"),
            setters.end())
      << setters.dump();
  EXPECT_FALSE(cards["scenes"][1].contains("theme"));
  std::string use = "#include \"app.h\"\n";
  // Every declaration on the card is compiled beside the header and not just the one searched for
  // above, so an extra entry that disagrees with the header is caught too.
  for (const nlohmann::json& declaration : setters) use += declaration.get<std::string>() + "\n";
  use += "mub_err_t dim(mub_kav_handle_t kav) { return kav_home_theme_set_bg_rgb888(kav, 0x000000u); }\n";
  const RunResult compiled = compile_generated_c(temp.root(), out, use);
  EXPECT_EQ(compiled.status, 0) << compiled.err;

  const RunResult all = run_kavc({"api", "--context", context});
  ASSERT_EQ(all.status, 0) << all.err;
  // The filter narrows what is shown but does not change it: the full listing carries the same
  // setters.
  EXPECT_EQ(output_json(all)["scenes"][0]["theme"], setters);
  EXPECT_TRUE(output_json(all)["scenes"][0]["objects"].contains("panel"));

  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  // With the selection narrowed to "plain" no scene is left that has a dynamic theme, so the
  // request that succeeded for both scenes together now fails.
  const RunResult plain = run_kavc({"api", "plain.json", "--context", context, "--name", "theme"}, in_folder);
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, "Error: unknown object or callback: theme\n");
}

TEST(DoctorCommand, ASceneKeepsOnlyTheContextsThatBuildIt) {
  const kav::testing::TempDir temp;
  const fs::path build = temp.root() / "build";
  // Both scene files get the same text and the same screen name, which leaves the path as the one
  // thing that can tell their contexts apart.
  const std::string rect = R"({"screen":"s","w":64,"h":64,"objects":[{"type":"rect","w":4,"h":4,"bg_color":"#FF0000"}]})";
  write_file(temp.root() / "home.json", rect);
  write_file(temp.root() / "else.json", rect);
  // Each context is registered by an index file naming it.
  const auto context = [&](const char* name, const char* scene) {
    const fs::path out = temp.root() / name;
    // EXPECT is used because ASSERT returns without a value, which does not compile in a lambda
    // that returns a path.
    EXPECT_EQ(run_kavc({"pack", (temp.root() / scene).string(), "-o", (out / "app.kavb").string(), "--api-header",
                        (out / "app.h").string()})
                  .status,
              0);
    // Doctor is given the build folder alone and finds each context through a text file under
    // kav_contexts that holds its path.
    write_file(build / "kav_contexts" / (std::string(name) + ".txt"), (out / "app.context.json").string() + "\n");
    return out / "app.context.json";
  };
  const fs::path mine = context("mine", "home.json");
  // The returned path is not needed. This context exists to be left out, as its scene is
  // else.json.
  context("theirs", "else.json");
  // A context whose scenes are relative is kept whatever the scene.
  const fs::path relative = context("relative", "home.json");
  // The context is first written by a real pack and then edited, so everything but its scene list
  // stays as the tool produces it.
  nlohmann::json edited = *parse_json(read_file(relative));
  edited["scenes"] = nlohmann::json::array({"home.json"});
  write_file(relative, write_json(edited, JsonStyle::Pretty));

  RunOptions in_folder;
  in_folder.cwd = temp.root().string();
  const RunResult r = run_kavc({"doctor", "--build", build.string(), "--scene", "home.json"}, in_folder);
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = output_json(r);
  EXPECT_EQ(report["requested_scene"], fs::canonical(temp.root() / "home.json").string());
  std::vector<std::string> kept;
  for (const nlohmann::json& entry : report["contexts"]) kept.push_back(entry["path"].get<std::string>());
  // Comparing whole vectors pins the order as well as the contents: "mine" before "relative", with
  // "theirs" missing.
  EXPECT_EQ(kept, (std::vector<std::string>{mine.string(), relative.string()}));

  // The scene is found however the request or the context spells its path: through "..", or
  // through a folder that is a link.
  fs::create_directories(temp.root() / "sub");
  // The link leads back to the folder that contains it, so "linked/home.json" and "home.json" are
  // one file under two spellings. The folder "sub" made above has to exist too, or "sub/.." could
  // not be resolved on disk.
  fs::create_directory_symlink(temp.root(), temp.root() / "linked");
  const std::string home = (temp.root() / "home.json").string();
  // The context is read once before the loop, so each case starts from what pack wrote and not
  // from the previous case's edit.
  const nlohmann::json written = *parse_json(read_file(mine));
  const struct {
    std::string asked;   ///< the --scene argument, from the folder
    std::string listed;  ///< the scene as the context names it
  } spellings[] = {
      {"sub/../home.json", home},
      {"linked/home.json", home},
      {"home.json", (temp.root() / "sub/../home.json").string()},
      {"home.json", (temp.root() / "linked/home.json").string()},
  };
  for (const auto& c : spellings) {
    SCOPED_TRACE(c.asked + " in a context naming " + c.listed);
    // Just the scene list is replaced. The context with relative scenes is left alone and must
    // turn up in each result, whichever spelling is asked for.
    nlohmann::json spelled = written;
    spelled["scenes"] = nlohmann::json::array({c.listed});
    write_file(mine, write_json(spelled, JsonStyle::Pretty));
    const RunResult found = run_kavc({"doctor", "--build", build.string(), "--scene", c.asked}, in_folder);
    ASSERT_EQ(found.status, 0) << found.err;
    const nlohmann::json spelled_report = output_json(found);
    std::vector<std::string> spelled_kept;
    for (const nlohmann::json& entry : spelled_report["contexts"]) spelled_kept.push_back(entry["path"].get<std::string>());
    EXPECT_EQ(spelled_kept, (std::vector<std::string>{mine.string(), relative.string()}));
  }
}

TEST(AuthoringCommand, ExplainsTheSourceAndDetachesAnInstance) {
  const kav::testing::TempDir temp;
  const fs::path scene = temp.root() / "home.json";
  write_file(scene, kCardScene);
  const RunResult r = run_kavc({"authoring", scene.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json report = output_json(r);
  EXPECT_EQ(report["complete"], true) << compact_json(report["incomplete_reasons"]);
  // The version is made from the source text as it stands: a CRC of its bytes, a colon and its
  // length. Changing a single space therefore gives another version, even if the scene means the
  // same.
  EXPECT_EQ(report["source_version"], "crc32:" + hex32_text(crc32(kCardScene)).substr(2) + ":" +
                                          std::to_string(kCardScene.size()));
  EXPECT_EQ(report["scope"], "preprocessed_scene");
  // The scene lists three objects, but the use of "card" stands for two: 1 + 2 + 1 = 4 nodes after
  // preprocessing.
  EXPECT_EQ(report["node_count"], 4);
  const nlohmann::json& panel = report["nodes"][0];
  EXPECT_EQ(panel["name"], "panel");
  EXPECT_EQ(panel["properties"]["radius"]["origin"], "style");
  EXPECT_EQ(panel["properties"]["radius"]["source_value"], 6);
  EXPECT_EQ(panel["properties"]["bg_color"]["origin"], "theme");
  EXPECT_EQ(panel["properties"]["bg_color"]["source_value"], "#FF8800");
  // Node 1 is the card's container. Its colour is written "$tone" in the component and filled from
  // the use, so the origin is the argument and not the component's definition.
  EXPECT_EQ(report["nodes"][1]["properties"]["bg_color"]["origin"], "component_argument");
  // The scene defines its own component, so its file is the single dependency. The path is written
  // through JSON so that any character needing an escape is expected in escaped form.
  EXPECT_EQ(compact_json(report["dependencies"]), "[" + write_json(nlohmann::json(scene.string()), JsonStyle::Compact) + "]");

  const RunResult query = run_kavc({"authoring", scene.string(), "--object", "panel", "--property", "radius"});
  ASSERT_EQ(query.status, 0) << query.err;
  const nlohmann::json narrowed = output_json(query);
  ASSERT_EQ(narrowed["matches"].size(), 1u);
  EXPECT_EQ(narrowed["matches"][0]["property"]["origin"], "style");
  EXPECT_EQ(narrowed["object"], "panel");

  const std::string version = report["source_version"].get<std::string>();
  // The number counts objects as written, so 2 is "tap". The version is current, which means the
  // refusal concerns the kind of object alone.
  const RunResult plain_object = run_kavc({"authoring", scene.string(), "--detach", "2", "--source-version", version});
  EXPECT_EQ(plain_object.status, 1);
  EXPECT_EQ(plain_object.err, "Error: Target is not a component instance\n");
  // The card's rect, written out right after its container, stands where the compile places
  // the use's rect: before the rect written after the use. The detach gives that candidate.
  const RunResult detached = run_kavc({"authoring", scene.string(), "--detach", "1", "--source-version", version});
  ASSERT_EQ(detached.status, 0) << detached.err;
  const nlohmann::json detach = output_json(detached);
  // Position i holds the new index of the object that was at i. The panel stays at 0 and the use
  // at 1, while "tap" moves from 2 to 3 because the card's rect now takes place 2.
  EXPECT_EQ(compact_json(detach["index_map"]), "[0,1,3]");
  nlohmann::json in_place = *parse_json(kCardScene);
  // The new array is built in full from the old one before it replaces it. The use becomes a
  // container with the use's name and position and its tone filled in, and the rect's parent
  // changes from 0, its place inside the component, to 1, its place in the scene.
  in_place["objects"] = nlohmann::json::array({in_place["objects"][0],
                                               {{"type", "container"}, {"name", "status"}, {"x", 10}, {"y", 80},
                                                {"w", 120}, {"h", 56}, {"bg_color", "#2563EB"}},
                                               {{"type", "rect"}, {"parent", 1}, {"w", 10}, {"h", 10},
                                                {"bg_color", "#00FF00"}},
                                               in_place["objects"][2]});
  // The candidate arrives as text inside the JSON report and has to be parsed a second time.
  // Comparing parsed objects leaves its indentation and the order of its keys out of the test.
  EXPECT_EQ(compact_json(parse_json(detach["candidate"].get<std::string>())->at("objects")),
            compact_json(in_place["objects"]));
  // Written out after the rect that follows the use, the card's rect would paint above it: no
  // equivalent candidate.
  nlohmann::json appended = in_place;
  // The same four objects with the last two exchanged. The parent index 1 still points at the
  // container, so the order of painting is the one thing that differs.
  appended["objects"] = nlohmann::json::array({in_place["objects"][0], in_place["objects"][1], in_place["objects"][3],
                                               in_place["objects"][2]});
  const fs::path candidate = temp.root() / "candidate.json";
  write_file(candidate, write_json(appended, JsonStyle::Pretty));
  const RunResult not_equivalent =
      run_kavc({"authoring", scene.string(), "--verify-candidate", candidate.string(), "--source-version", version});
  EXPECT_EQ(not_equivalent.status, 1);
  EXPECT_EQ(not_equivalent.err, "Error: Cannot preserve preprocessed geometry, paint order and interaction references\n");
  const RunResult no_version = run_kavc({"authoring", scene.string(), "--detach", "1"});
  EXPECT_EQ(no_version.err, "Error: --source-version is required for --detach\n");
  // A well-formed version that does not belong to this text is refused, so an edit prepared
  // against an older source cannot be applied to a newer one.
  const RunResult stale = run_kavc({"authoring", scene.string(), "--detach", "1", "--source-version", "crc32:0:1"});
  EXPECT_EQ(stale.err, "Error: Stale source version\n");

  // Verifying the source against itself succeeds.
  const RunResult verified =
      run_kavc({"authoring", scene.string(), "--verify-candidate", scene.string(), "--source-version", version});
  // The source serves as its own candidate, which is why both versions in the report are the same
  // string.
  ASSERT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(compact_json(output_json(verified)),
            R"({"candidate_version":")" + version + R"(","equivalent":true,"source_version":")" + version + R"("})");
}

TEST(AuthoringCommand, DetachesTheFirstInstanceIntoPlainObjects) {
  const kav::testing::TempDir temp;
  const fs::path scene = temp.root() / "home.json";
  const std::string text = R"({"screen":"home","w":320,"h":240,
    "components":{"card":{"objects":[{"type":"container","w":120,"h":56,"bg_color":"#112233"},
      {"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#00FF00"},
      {"type":"rect","parent":0,"x":20,"w":10,"h":10,"bg_color":"#0000FF"}]}},
    "objects":[{"use":"card","name":"status","x":10,"y":80}]})";
  write_file(scene, text);
  // The version is worked out from the text instead of being asked from the command, which checks
  // that a caller can compute it without running a report first.
  const std::string version = "crc32:" + hex32_text(crc32(text)).substr(2) + ":" + std::to_string(text.size());
  const RunResult r = run_kavc({"authoring", scene.string(), "--detach", "0", "--source-version", version});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json result = output_json(r);
  // One use is replaced by the card's three objects, so two are added. The map below has one
  // entry, for the one object the source had.
  EXPECT_EQ(compact_json(result["summary"]), R"({"added_objects":2,"shared_definition_retained":true,"target":0})");
  EXPECT_EQ(compact_json(result["index_map"]), "[0]");
  const nlohmann::json candidate = *parse_json(result["candidate"].get<std::string>());
  // The definition stays in the source although nothing uses it any more, as the summary says.
  EXPECT_TRUE(candidate.contains("components"));
  ASSERT_EQ(candidate["objects"].size(), 3u);
  EXPECT_FALSE(candidate["objects"][0].contains("use"));
}

// The source questions read the components folder of the context given, opened as every
// command opens one, else the folder named; the detach proves its candidate against the
// screen as the build loads it. A context that cannot be opened is told as before.
TEST(AuthoringCommand, ReadsTheComponentsFolderOfTheContextGiven) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "components" / "card.json",
             R"({"objects":[{"type":"container","w":120,"h":56,"bg_color":"#112233"},)"
             R"({"type":"rect","parent":0,"w":10,"h":10,"bg_color":"#00FF00"}]})");
  // The scene uses "card" without defining it, so it can be expanded only with the folder that
  // holds card.json.
  const std::string text = R"({"screen":"home","w":320,"h":240,"objects":[{"use":"card","name":"status","x":10,"y":80}]})";
  const fs::path scene = temp.root() / "home.json";
  write_file(scene, text);
  const RunResult packed = run_kavc({"pack", scene.string(), "--components-dir", (temp.root() / "components").string(),
                                     "-o", (temp.root() / "out/app.kavb").string(), "--api-header",
                                     (temp.root() / "out/app.h").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string context = (temp.root() / "out/app.context.json").string();
  const std::string version = "crc32:" + hex32_text(crc32(text)).substr(2) + ":" + std::to_string(text.size());
  // Two ways to lead the command to the same folder: through the context that pack wrote, or by
  // naming it. Each must give the same report and the same detach.
  const std::vector<std::vector<std::string>> asks = {
      {"authoring", scene.string(), "--context", context},
      {"authoring", scene.string(), "--components-dir", (temp.root() / "components").string()},
  };
  for (const std::vector<std::string>& ask : asks) {
    // Element 2 is the option that differs between the two requests, so a failure names it.
    SCOPED_TRACE(ask[2]);
    const RunResult r = run_kavc(ask);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json report = output_json(r);
    EXPECT_EQ(report["complete"], true) << compact_json(report["incomplete_reasons"]);
    EXPECT_EQ(report["node_count"], 2);
    std::vector<std::string> detach = ask;
    detach.insert(detach.end(), {"--detach", "0", "--source-version", version});
    const RunResult detached = run_kavc(detach);
    ASSERT_EQ(detached.status, 0) << detached.err;
    // The card has two objects here and one of them takes the place of the use, so one is added.
    EXPECT_EQ(compact_json(output_json(detached)["summary"]),
              R"({"added_objects":1,"shared_definition_retained":true,"target":0})");
  }
  // Without the folder the use names nothing: the report says it is incomplete.
  const RunResult bare = run_kavc({"authoring", scene.string()});
  // A component that cannot be found does not fail the report. The command still ends with 0, and
  // a caller has to look at "complete".
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(output_json(bare)["complete"], false);

  const std::string missing = (temp.root() / "none.context.json").string();
  const RunResult refused = run_kavc({"authoring", scene.string(), "--context", missing});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("Error: cannot load compile context " + missing)) << refused.err;
}

// compile and pack write the inspection into the api.json sidecar with --inspect.
TEST(InspectOption, TheSidecarCarriesEachScenesInspection) {
  const kav::testing::TempDir temp;
  write_file(temp.root() / "home.json", kCardScene);
  // Both commands must give the same inspection, and each writes to a folder of its own so that
  // one cannot pass on the other's files.
  for (const char* command : {"pack", "compile"}) {
    SCOPED_TRACE(command);
    const fs::path out = temp.root() / command;
    const RunResult r = run_kavc({command, (temp.root() / "home.json").string(), "-o", (out / "app.kavb").string(),
                                  "--api-header", (out / "app.h").string(), "--inspect"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json api = *parse_json(read_file(out / "app.api.json"));
    ASSERT_EQ(api["scenes"].size(), 1u);
    const nlohmann::json& inspection = api["scenes"][0]["inspection"];
    EXPECT_EQ(inspection["scope"], "preprocessed_scene");
    EXPECT_EQ(inspection["screen"], "home");
    EXPECT_EQ(inspection["node_count"], 4);
    // This ties the inspection to the scene that was compiled in the same run: both carry one
    // content id.
    EXPECT_EQ(inspection["compiled_content_id"], api["scenes"][0]["content_id"]);
    EXPECT_EQ(inspection["nodes"][0]["properties"]["radius"]["origin"], "style");
    // The component's second object stands right after the use's root, before the rect written
    // after the use.
    EXPECT_EQ(inspection["nodes"][3]["name"], "tap");
    // The member counts from 0 within the component, so 1 is the rect inside the card. The pointer
    // gives its place in the source file, where it is written once however often the card is used.
    EXPECT_EQ(compact_json(inspection["nodes"][2]["definition"]),
              R"({"member":1,"name":"card","source":{"file":0,"pointer":"/components/card/objects/1"}})");
    EXPECT_TRUE(api.contains("resource_costs"));

    // Without --inspect the sidecar is the plain cost report.
    const RunResult plain = run_kavc({command, (temp.root() / "home.json").string(), "-o",
                                      (out / "app.kavb").string(), "--api-header", (out / "app.h").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The second run writes to the same path, so a missing inspection also shows that the sidecar
    // is replaced as a whole and nothing from the earlier run stays in it.
    EXPECT_FALSE((*parse_json(read_file(out / "app.api.json")))["scenes"][0].contains("inspection"));
  }
}

}  // namespace
}  // namespace kav::e2e
