// The reports `kavc build` writes beside a scene member: the resource budget report
// "<stem>.execution.json" and the artifact manifest "<stem>.api.json", checked on a scene with
// a font, a bind, a callback and a timeline, and on scenes whose background the static bake
// turned into a tile.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "tests/e2e_support.h"

namespace kav::e2e {
namespace {

namespace fs = std::filesystem;

// Both the scene strings and the builds depend on this path, and it is pasted into JSON unescaped,
// so it must hold no quote or backslash. It must stay above kReportsScene, whose initializer reads
// it.
const std::string kReportsDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The raw string is cut open around the font path. The objects stand in the order title, temp,
// box, deliberately not alphabetical for the sorted check below, and the exact bytes matter
// because the expected content id is a checksum over this string.
const std::string kReportsScene = R"({"screen":"home","w":320,"h":240,"font":")" + kReportsDejaVu + R"(",
  "objects":[
    {"type":"label","name":"title","text":"hi","w":100,"h":20,"fg_color":"#FFFFFF"},
    {"type":"label","name":"temp","bind":"t","text":"0","y":30,"w":100,"h":20,"fg_color":"#FFFFFF",
     "dynamic":["text"]},
    {"type":"container","name":"box","x":{"default":10,"min":0,"max":100},"y":60,"w":40,"h":30,
     "bg_color":"#FF0000","callback":"tap"}],
  "timelines":{"slide":{"duration_ms":1000,"loop":true,"tracks":[
    {"target":"box","property":"x","keyframes":[{"time_ms":0,"value":0},{"time_ms":1000,"value":100}]}]}}})";

// Failures are recorded with EXPECT because ASSERT needs a function that returns void. A file that
// does not parse therefore yields a null value, and the caller carries on with that.
nlohmann::json reports_json_file(const fs::path& path) {
  const std::string text = read_file(path);
  // Pins the end of the file as well as its content: a top-level object closed by a brace and
  // exactly one newline after it.
  EXPECT_TRUE(text.ends_with("}\n")) << path;
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed.has_value()) << path;
  return parsed ? *parsed : nlohmann::json();
}

// The pointer aims into `list`, so the parsed document must outlive it. An entry without a name
// reads as an empty string and is passed over, and the first match wins.
const nlohmann::json* reports_named(const nlohmann::json& list, const std::string& name) {
  for (const nlohmann::json& entry : list)
    if (entry.value("name", "") == name) return &entry;
  // Callers check for null with ASSERT_NE before they dereference, and print the whole list when
  // the name is missing.
  return nullptr;
}

// One build of the full scene feeds both halves: the budget report is checked first, then the
// manifest, and the two must agree on the content id.
TEST(BuildReports, BuildWritesTheBudgetReportAndTheArtifactManifest) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "home.json", kReportsScene);
  const RunResult r = run_kavc({"build", (dir / "home.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(dir / "out" / "home.ksb"));

  const nlohmann::json budget = reports_json_file(dir / "out" / "home.execution.json");
  EXPECT_EQ(budget["schema_version"], 3);
  EXPECT_EQ(budget["kavc_version"], "0.13.0");
  EXPECT_EQ(budget["scene"], "home");
  EXPECT_EQ(budget["source"], "home.json");
  // Eleven bytes are exactly enough: two for "0x", eight hex digits and the terminating zero.
  char content_id[11];
  // The id is the CRC-32 of the scene file as written, padded to eight digits, so even a change of
  // white space in the scene gives another id.
  std::snprintf(content_id, sizeof content_id, "0x%08x", crc32(kReportsScene));
  EXPECT_EQ(budget["content_id"], content_id);
  EXPECT_EQ(budget["decision_quality"], "conservative_uncalibrated");
  // The command names no profile, and the report then holds an explicit null here.
  EXPECT_EQ(budget["target"], nullptr);
  EXPECT_EQ(budget["resources"], nlohmann::json::array());
  EXPECT_EQ(budget["image_usage"]["registered_images"], 0);
  EXPECT_EQ(budget["requirements"]["scene_count"], 1);
  // Counts the keys, so a requirement added to or dropped from the report fails here until this
  // number is changed with it.
  EXPECT_EQ(budget["requirements"].size(), 11u);
  ASSERT_EQ(budget["fonts"].size(), 1u);
  const nlohmann::json& font = budget["fonts"][0];
  EXPECT_EQ(font["source"], "DejaVuSans.ttf");
  EXPECT_GT(font["glyph_count"].get<std::uint64_t>(), 0u);
  EXPECT_GT(font["encoded_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(budget["resource_budget"]["font_blob_bytes"], font["encoded_bytes"]);
  // The font is the one blob of this scene, as the empty resources list above shows, so the total
  // equals the font's own size. An image added to the scene would break this equality.
  EXPECT_EQ(budget["resource_budget"]["resource_blob_bytes"], font["encoded_bytes"]);
  EXPECT_EQ(budget["resource_budget"]["notes"].size(), 4u);

  const nlohmann::json api = reports_json_file(dir / "out" / "home.api.json");
  EXPECT_EQ(api["schema_version"], 2);
  EXPECT_FALSE(api.contains("artifact"));
  ASSERT_EQ(api["scenes"].size(), 1u);
  const nlohmann::json& scene = api["scenes"][0];
  EXPECT_EQ(scene["screen"], "home");
  EXPECT_EQ(scene["stem"], "home");
  EXPECT_EQ(scene["scene_id"], 0);
  EXPECT_EQ(scene["content_id"], content_id);
  const nlohmann::json* bind = reports_named(scene["binds"], "t");
  ASSERT_NE(bind, nullptr) << scene["binds"].dump();
  // Zero is not accepted as the id of a named bind.
  EXPECT_GT((*bind)["bind_id"].get<int>(), 0);
  const nlohmann::json* tap = reports_named(scene["callbacks"], "tap");
  ASSERT_NE(tap, nullptr) << scene["callbacks"].dump();
  EXPECT_EQ((*tap)["helper"], "kav_home_event_is_tap");
  ASSERT_EQ(scene["timelines"].size(), 1u);
  const nlohmann::json& slide = scene["timelines"][0];
  EXPECT_EQ(slide["name"], "slide");
  // The key is the 32-bit FNV-1a hash of the timeline's name, so renaming the timeline changes it.
  // The component key of the box below is made the same way.
  EXPECT_EQ(slide["key"], fnv1a32("slide"));
  EXPECT_EQ(slide["duration_ms"], 1000);
  EXPECT_EQ(slide["loop"], true);
  EXPECT_EQ(slide["helpers"][0], "kav_home_timeline_slide_set_progress");
  EXPECT_EQ(slide["tracks"][0]["target"], "box");
  EXPECT_EQ(scene["rigs"], nlohmann::json::array());
  // Objects by name; the box's x is a runtime property a timeline may drive.
  std::vector<std::string> names;
  // Collected in the manifest's own order: box, temp, title passes the check, while the scene's
  // order of title, temp, box would fail it.
  for (const nlohmann::json& object : scene["objects"]) names.push_back(object["name"]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const nlohmann::json* box = reports_named(scene["objects"], "box");
  ASSERT_NE(box, nullptr) << scene["objects"].dump();
  EXPECT_EQ((*box)["component_key"], fnv1a32("box"));
  EXPECT_EQ((*box)["helpers"][0], "kav_home_box_get_info");
  // Without this flag the loop would pass silently on a box that lists no x property at all.
  bool x_found = false;
  for (const nlohmann::json& property : (*box)["properties"])
    if (property["key"] == "x") {
      x_found = true;
      EXPECT_EQ(property["timeline_writable"], true);
      EXPECT_EQ(property["setter"], "kav_home_box_set_x");
    }
  EXPECT_TRUE(x_found) << box->dump();
}

// Lists with nothing in them must be present as empty arrays, not left out or null, so that a
// reader can loop over them without a check.
TEST(BuildReports, APlainSceneHasEmptyListsAndStillFeedsBundle) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "plain.json",
             R"({"screen":"plain","w":64,"h":64,"objects":[{"type":"rect","w":10,"h":10,"bg_color":"#00FF00"}]})");
  // Not const, because the same variable takes the result of the bundle run further down.
  RunResult r = run_kavc({"build", (dir / "plain.json").string(), "-o", (dir / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json budget = reports_json_file(dir / "out" / "plain.execution.json");
  EXPECT_EQ(budget["fonts"], nlohmann::json::array());
  EXPECT_EQ(budget["resource_budget"]["resource_blob_bytes"], 0);
  const nlohmann::json api = reports_json_file(dir / "out" / "plain.api.json");
  for (const char* list : {"callbacks", "binds", "timelines", "rigs"})
    EXPECT_EQ(api["scenes"][0][list], nlohmann::json::array()) << list;
  // The bundle command reads the requirements back from the report.
  r = run_kavc({"bundle", (dir / "out" / "plain.ksb").string(), "-o", (dir / "b.kavb").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "b.kavb"));
}

// A scene's place on the command line decides both its folder and its id: a.json comes first and
// goes to scene0, b.json goes to scene1 with id 1.
TEST(BuildReports, PackWritesReportsForEveryScene) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  write_file(dir / "a.json", R"({"screen":"a","w":64,"h":64,"objects":[{"type":"rect","w":10,"h":10}]})");
  write_file(dir / "b.json", R"({"screen":"b","w":64,"h":64,"objects":[{"type":"rect","w":10,"h":10}]})");
  const RunResult r = run_kavc({"pack", (dir / "a.json").string(), (dir / "b.json").string(), "-o",
                                (dir / "out" / "ui.kavb").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json second = reports_json_file(dir / "out" / "scene1" / "b.api.json");
  EXPECT_EQ(second["scenes"][0]["scene_id"], 1);
  EXPECT_EQ(reports_json_file(dir / "out" / "scene0" / "a.execution.json")["scene"], "a");
}

TEST(BuildReports, ClippedTextAdviceStopsAtItsBudget) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // Both sides of the limit: 32 labels fill the budget without passing it, and 33 go one over. The
  // second round overwrites the scene and the output of the first.
  for (const int count : {32, 33}) {
    SCOPED_TRACE(count);
    std::string objects;
    // Each label is 12 by 6, too small for its text. Steps of 7 keep the labels from overlapping,
    // and the last of 33 starts at 224 and ends at 230, inside the height of 240.
    for (int i = 0; i < count; ++i) {
      if (i > 0) objects += ",";
      objects += R"({"type":"label","name":"l)" + std::to_string(i) + R"(","text":"a rather long text","y":)" +
                 std::to_string(i * 7) + R"(,"w":12,"h":6,"fg_color":"#FFFFFF"})";
    }
    write_file(dir / "clip.json", R"({"screen":"clip","w":320,"h":240,"font":")" + kReportsDejaVu +
                                      R"(","objects":[)" + objects + "]}");
    const RunResult r = run_kavc({"build", (dir / "clip.json").string(), "-o", (dir / "out").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // A successful build still prints its findings, as a JSON array on the error stream, so the
    // whole stream must parse.
    auto findings = parse_json(r.err);
    ASSERT_TRUE(findings.has_value()) << r.err;
    std::size_t clipped = 0;
    for (const nlohmann::json& finding : *findings) {
      if (finding["code"] != "KAVC-TEXT-CLIPPED") continue;
      ++clipped;
      EXPECT_EQ(finding["severity"], "information");
      // Each finding points at its label's text in the scene file.
      const auto index = finding["objectIndex"].get<std::uint32_t>();
      EXPECT_EQ(finding["path"], "$.objects[" + std::to_string(index) + "].text") << finding.dump();
      EXPECT_EQ(finding["property"], "text") << finding.dump();
      EXPECT_EQ(finding["range"]["start"]["line"], 0) << finding.dump();
    }
    // The same number for both rounds: the 33rd label gets no finding of its own.
    EXPECT_EQ(clipped, 32u);
    // Order matters here: the notice about the limit must close the list, after the findings it
    // cuts short, and must be absent when the budget is just filled.
    const nlohmann::json& last = findings->back();
    if (count == 32) {
      EXPECT_EQ(last["code"], "KAVC-TEXT-CLIPPED");
    } else {
      EXPECT_EQ(last["code"], "KAVC-TEXT-ADVICE-LIMIT");
      EXPECT_EQ(last["message"],
                "Static text advice reached its 32-object report budget; review remaining text in preview.");
      EXPECT_EQ(last["severity"], "information");
    }
  }
}

// The static bake's tile is drawn from the first frame: its command stands where the first
// baked object's did, so the reports count it as drawn and visible like any other picture, on
// a screen built alone and on each screen of a pack.
TEST(BuildReports, TheStaticBakeTileIsCountedAsDrawnFromTheFirstFrame) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The threshold of 2 is matched by the two objects of each screen below, the backdrop and the
  // label. Removing one would leave the test without a tile to look for.
  write_file(dir / "board.yaml", "pixel_format: rgb565\nstatic_bake_min_commands: 2\n");
  for (const std::string screen : {"home", "about"})
    write_file(dir / (screen + ".json"),
               R"({"screen":")" + screen + R"(","w":64,"h":48,"font":")" + kReportsDejaVu + R"(","objects":[
      {"type":"rect","name":"backdrop","x":0,"y":0,"w":64,"h":48,"bg_color":"#203040"},
      {"type":"label","x":2,"y":2,"w":60,"h":20,"text":")" + screen + R"(","fg_color":"#FFFFFF"}]})");
  const RunResult built = run_kavc({"build", (dir / "home.json").string(), "-o", (dir / "alone").string(), "--profile",
                                    (dir / "board.yaml").string()});
  ASSERT_EQ(built.status, 0) << built.err;
  const RunResult packed =
      run_kavc({"pack", (dir / "home.json").string(), (dir / "about.json").string(), "-o",
                (dir / "app" / "ui.kavb").string(), "--profile", (dir / "board.yaml").string()});
  ASSERT_EQ(packed.status, 0) << packed.err;
  // These are path stems without an extension. Each report's suffix is appended to the string,
  // since joining with a slash would name a file inside a folder.
  for (const fs::path& reports : {dir / "alone" / "home", dir / "app" / "scene0" / "home", dir / "app" / "scene1" / "about"}) {
    SCOPED_TRACE(reports.string());
    const nlohmann::json budget = reports_json_file(reports.string() + ".execution.json");
    // Points into `budget`, which lives as long as this round of the loop.
    const nlohmann::json* tile = nullptr;
    for (const nlohmann::json& resource : budget["resources"])
      if (resource["source"] == "<static bake>") tile = &resource;
    ASSERT_NE(tile, nullptr) << budget["resources"].dump();
    EXPECT_EQ((*tile)["scene_referenced"], true);
    EXPECT_EQ((*tile)["initially_visible"], true);
    EXPECT_EQ((*tile)["inclusion"], "initial_draw");
    // The tile's own codec was the build's choice: the backdrop's codec is not asked.
    EXPECT_EQ((*tile)["requested_codec"], "auto");
    // The label is baked into the tile too, yet only the backdrop, object 0, is listed as its use.
    ASSERT_EQ((*tile)["uses"].size(), 1u) << tile->dump();
    EXPECT_EQ((*tile)["uses"][0]["object_index"], 0);
    EXPECT_EQ((*tile)["uses"][0]["object_name"], "backdrop");
    EXPECT_EQ((*tile)["uses"][0]["initially_visible"], true);
    EXPECT_EQ(budget["image_usage"]["draw_referenced_images"], 1);
    EXPECT_EQ(budget["image_usage"]["initial_visible_images"], 1);
    const std::string manifest = read_file(reports.string() + ".manifest.md");
    EXPECT_NE(manifest.find("`<static bake>` scene_referenced=true initially_visible=true"), std::string::npos)
        << manifest;
  }
}

// A spinner in a component used two or three times is one animation, drawn by every use: the
// manifest's animation line names the spinner where its definition wrote it, never an object
// of the screen (the second use, or an index past the screen's objects).
TEST(BuildReports, ASpinnerOfAComponentIsNamedWhereItsDefinitionWroteIt) {
  const kav::testing::TempDir temp;
  const fs::path dir = temp.root();
  // The file's name gives the component its name in the expected path, and the spinner is second
  // in the list, hence objects[1].
  write_file(dir / "components" / "busy.json", R"({"objects":[
      {"type":"container","w":80,"h":80,"bg_color":"#101010"},
      {"type":"spinner","parent":0,"x":8,"y":8,"w":48,"h":48,"fg_color":"#40A0FF"}]})");
  for (const int uses : {2, 3}) {
    SCOPED_TRACE(uses);
    nlohmann::json objects = nlohmann::json::array();
    // The uses stand 100 apart and are 80 wide, so the third spans 200 to 280 and still fits the
    // 320 wide screen. The nested braces of name and value pairs become a JSON object.
    for (int i = 0; i < uses; ++i) objects.push_back({{"use", "busy"}, {"x", 100 * i}, {"y", 0}});
    write_file(dir / "main.json", nlohmann::json{{"screen", "main"}, {"w", 320}, {"h", 240}, {"objects", objects}}.dump());
    // A folder for each count, so the manifest read below cannot be left over from the previous
    // round.
    const std::string out = "out" + std::to_string(uses);
    RunOptions options;
    // The scene, the components folder and the output are all given as relative paths, which
    // resolve against this folder.
    options.cwd = dir.string();
    const RunResult r = run_kavc({"build", "main.json", "--components-dir", "components", "-o", out}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string manifest = read_file(dir / out / "main.manifest.md");
    const std::size_t line = manifest.find("anim_qoi bytes=");
    ASSERT_NE(line, std::string::npos) << manifest;
    // Cuts out the rest of that one line, so the checks below cannot match text elsewhere in the
    // manifest. Without a newline after it, the count is clamped to the end of the text.
    const std::string animation = manifest.substr(line, manifest.find('\n', line) - line);
    EXPECT_NE(animation.find(" `$.components.busy.objects[1]` "), std::string::npos) << animation;
    EXPECT_EQ(animation.find("`$.objects["), std::string::npos) << animation;
    const nlohmann::json budget = reports_json_file(dir / out / "main.execution.json");
    // One resource for two uses and for three: the count does not grow with the uses.
    ASSERT_EQ(budget["resources"].size(), 1u) << budget["resources"].dump();
    EXPECT_EQ(budget["resources"][0]["source"], "$.components.busy.objects[1]");
  }
}

}  // namespace
}  // namespace kav::e2e
