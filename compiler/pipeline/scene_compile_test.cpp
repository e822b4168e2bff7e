/*
 * Checks a scene's path from JSON text to compiled result: layout, dynamic binds, parent links,
 * components and composites expanded by the front end, then whole compiles that stop early or must
 * agree byte for byte. Small helpers build a 320 x 240 scene from spliced JSON, flatten findings
 * to text and pick members out of the expanded document, so most expectations are plain strings.
 * Findings are collected in a vector the caller passes in, and a compile that fails shows as an
 * empty optional beside them. One test looks at the wiring instead, comparing addresses to show
 * which objects the production services refer to.
 */
#include "compiler/pipeline/pipeline.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/filesystem/filesystem.h"
#include "compiler/image/image.h"
#include "compiler/font/font.h"
#include "compiler/image/payload_cache.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/pipeline/screen_compile.h"
#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/widget/widget.h"
#include "format/catalog.h"

namespace kav {
namespace {

using pipeline_test::production_services;

// Keeps the order and number of findings, so comparing the result also catches an extra, missing
// or reordered one. Only code and message are kept; a wrong severity would not show here.
std::vector<std::string> compile_codes_and_messages(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message);
  return out;
}

// Both arguments are pasted in as raw JSON. `objects` must be a complete array, and `more`, when
// not empty, must start with its own comma because it lands between that array and the closing
// brace.
std::string compile_scene_with(std::string_view objects, std::string_view more = "") {
  return R"({"screen":"main","w":320,"h":240,"objects":)" + std::string(objects) + std::string(more) + "}";
}

/// Members `keys` of every object from `first` on, as compact JSON.
std::string members_of(const nlohmann::json& document, std::size_t first, std::vector<std::string> keys) {
  // The default nlohmann object sorts its keys, so expected strings list members alphabetically
  // whatever order `keys` has: asking for x, y, w yields w, x, y.
  nlohmann::json picked = nlohmann::json::array();
  const nlohmann::json& objects = document["objects"];
  for (std::size_t i = first; i < objects.size(); ++i) {
    nlohmann::json entry = nlohmann::json::object();
    // The `contains` test is required, since `[]` on a const object must not be given a missing
    // key. A missing member is left out of the entry, so its absence is visible in the compared
    // text.
    for (const std::string& key : keys)
      if (objects[i].contains(key)) entry[key] = objects[i][key];
    picked.push_back(std::move(entry));
  }
  return write_json(picked, JsonStyle::Compact);
}

// Each case runs one scene text through `expand_scene_source` and compares the findings first,
// then a string read from the expanded document. Cases that expect findings expect no scene, so
// they leave `look` null and `want` empty.
TEST(SceneCompile, WiredFrontEndOnSmallScenes) {
  struct Case {
    std::string name;
    std::string scene;
    std::vector<std::string> findings;  ///< "CODE message", in order
    std::function<std::string(const nlohmann::json&)> look;  ///< what to read from the result
    std::string want;
  };
  // Parent 0 is the container that the layout cases put first in their array; `members_of` then
  // starts at index 1 to skip it.
  const std::string label = R"({"type":"label","parent":0,"w":50,"h":20,"text":"a"})";
  // In the row case, padding leaves 300 - 20 = 280 pixels; three labels and two gaps take 170,
  // half of the remaining 110 is 55, so the first label starts at 10 + 55 = 65 and the next ones
  // 60 further on. In the grid case 100 / 3 leaves one pixel over, which goes to the first column:
  // widths 34, 33, 33. In the rig case the ranges run past the screen on both sides: 640 is 320 +
  // 320 for x, and 496 is 240 + 256 for y.
  const Case cases[] = {
      {"a centred row places its children",
       compile_scene_with(R"([{"type":"container","layout":"row","w":300,"h":60,"padding":10,"gap":10,"align_main":"center"},)" +
                  label + "," + label + "," + label + "]"),
       {},
       [](const nlohmann::json& d) { return members_of(d, 1, {"x", "y", "w"}); },
       R"([{"w":50,"x":65},{"w":50,"x":125},{"w":50,"x":185}])"},
      {"a grid shares its width between the columns",
       compile_scene_with(R"([{"type":"container","layout":"grid","grid_columns":3,"w":100,"h":60},)" + label + "," + label +
                  "," + label + "]"),
       {},
       [](const nlohmann::json& d) { return members_of(d, 1, {"x", "y", "w"}); },
       R"([{"w":34,"x":0,"y":0},{"w":33,"x":34,"y":0},{"w":33,"x":67,"y":0}])"},
      {"dynamic lists write their binds and default the bind target",
       compile_scene_with(R"([{"type":"label","name":"temp","bind":"t","text":"0","dynamic":["text","bg_color"]}])"),
       {},
       [](const nlohmann::json& d) {
         // The text bind keeps the author's own name "t", while the colour, which has no bind in
         // the source, gets one made from the object's name: "temp" gives "__dyn_temp_color".
         // `bind_target` is not in the source either and comes back as "text".
         return members_of(d, 0, {"bind_target", "__kav_dyn_bind_text", "__kav_dyn_bind_color"});
       },
       R"([{"__kav_dyn_bind_color":"__dyn_temp_color","__kav_dyn_bind_text":"t","bind_target":"text"}])"},
      {"an unknown parent name is reported",
       compile_scene_with(R"([{"type":"label","text":"a","parent_name":"nowhere"}])"),
       {R"(KAVC-RS-PARENT-NAME $.objects[0].parent_name: unknown object name "nowhere" (no object is named))"},
       nullptr,
       ""},
      {"a parent cycle is reported",
       compile_scene_with(R"([{"type":"container","parent":1},{"type":"container","parent":0}])"),
       {"KAVC-RS-PARENT-CYCLE parent cycle: object 0 -> object 1 -> object 0; each object's parent chain must end at a "
        "root"},
       nullptr,
       ""},
      {"a component field error points at the use",
       compile_scene_with(R"([{"use":"card","size":"wide"}])",
                  R"(,"components":{"card":{"params":["size"],"objects":[{"type":"label","text":"x","w":"$size"}]}})"),
       {"KAVC-RS-SCHEMA-FIELD $.objects[0].size: invalid int value; expected an integer in 0..=65535, got \"wide\""},
       nullptr,
       ""},
      {"the loader reports min_width above max_width",
       compile_scene_with(R"([{"type":"container","min_width":200,"max_width":100}])"),
       {"KAVC-RS-LAYOUT-BOUNDS $.objects[0].min_width: min_width (200) must be <= max_width (100)"},
       nullptr,
       ""},
      {"every composite expands cleanly through the whole front end",
       compile_scene_with(R"([{"type":"dropdown","name":"dd","options":["a","b"],"w":120,"h":30},
           {"type":"keyboard","name":"kb","w":320,"h":160,"y":80},
           {"type":"table","name":"tb","columns":["k","v"],"rows":[["a","1"]],"w":200},
           {"type":"tabview","name":"tv","tabs":["one","two"],"w":320,"h":200},
           {"type":"msgbox","name":"mb","w":300,"h":220,"buttons":["OK"],"title":"t","text":"x"},
           {"type":"message_list","name":"ml","w":300,"h":200}])"),
       {},
       [](const nlohmann::json& d) { return std::to_string(d["objects"].size() > 6); },
       "1"},
      {"rig targets become movable",
       compile_scene_with(R"([{"type":"image","name":"arm","image":"a.png","x":10,"y":20,"w":100,"h":60}])",
                  R"(,"rigs":{"body":{"joints":[{"name":"shoulder","target":"arm"}]}})"),
       {},
       [](const nlohmann::json& d) { return members_of(d, 0, {"x", "y", "rotation", "__kav_dynamic"}); },
       R"([{"__kav_dynamic":{"x":{"default":10,"max":640,"min":-320,"property":"x"},)"
       R"("y":{"default":20,"max":496,"min":-256,"property":"y"}},"rotation":0,"x":10,"y":20}])"},
  };
  // The case name is put in the trace because the checks below are shared, and a failure would
  // otherwise not tell which scene it belongs to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Diagnostic> diagnostics;
    const std::optional<CompiledScene> scene =
        expand_scene_source(SceneSource{c.scene, std::nullopt, std::nullopt}, {}, production_services(), diagnostics);
    EXPECT_EQ(compile_codes_and_messages(diagnostics), c.findings);
    // Holds for this table because the findings it lists all stop the scene. A case with a mere
    // warning would need a separate expectation here.
    EXPECT_EQ(scene.has_value(), c.findings.empty());
    // Both tests are needed: a failed expansion has no document to read, and calling an empty
    // `std::function` throws.
    if (scene && c.look) {
      EXPECT_EQ(c.look(scene->document), c.want);
    }
  }
}

TEST(SceneCompile, TheFrontEndReportsParentCyclesItself) {
  // The scene compile's root checks stop a cycle before the front end; other callers of the
  // front end (the asset scan, authoring queries) rely on its own parent checks.
  nlohmann::json document = *parse_json(R"({"objects":[{"type":"container","parent":1,"name":"a"},
      {"type":"container","parent":0}]})");
  std::vector<Diagnostic> diagnostics;
  (void)expand_scene_document(document, diagnostics, FrontEndServices{production_rig_target_scan(), nullptr});
  // The first object has a name here, so the chain prints "a (object 0)", while the unnamed second
  // one stays "object 1". The chain ends with the object it began with, which shows the loop
  // closed.
  EXPECT_EQ(compile_codes_and_messages(diagnostics),
            std::vector<std::string>{"KAVC-RS-PARENT-CYCLE parent cycle: a (object 0) -> object 1 -> a (object 0); "
                                     "each object's parent chain must end at a root"});
}

// `SceneServices` refers to the caller's objects instead of copying them, which is why addresses
// are compared. It also means that the arguments have to outlive the services.
TEST(SceneCompile, ProductionServicesAreAllPresent) {
  const FormatCatalog catalog = build_format_catalog();
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb888);
  const PassOptions passes{false, true, false, true};
  const SlotLimits limits{};
  PayloadCache cache;
  FontRasterCache glyphs;
  // Declared after both caches, so it is destroyed before them; it hands out their addresses for
  // as long as it lives.
  const ProductionImages images(cache, glyphs);
  const FileReads reads = FileReads().recorded();
  const SceneServices services = production_scene_services(catalog, profile, passes, limits, images, reads);
  EXPECT_EQ(&services.catalog, &catalog);
  EXPECT_EQ(&services.profile, &profile);
  EXPECT_EQ(&services.passes, &passes);
  EXPECT_EQ(&services.slot_limits, &limits);
  // The widget registry and the rig scan are not arguments of the call: the services must pick the
  // program-wide ones themselves.
  EXPECT_EQ(&services.widgets, &widget_registry());
  EXPECT_EQ(&services.rigs, &production_rig_target_scan());
  EXPECT_EQ(services.inspection, nullptr);
  // Images are compiled, and memoised, by the compilers the caller handed over.
  EXPECT_EQ(services.lowering.images, &images.scene());
  EXPECT_EQ(images.compilers().payload_cache, &cache);
  EXPECT_EQ(&images.payload_cache(), &cache);
  // Glyph packs are kept in the caller's glyph cache, and files are read through its reads.
  EXPECT_EQ(services.lowering.glyph_cache, &glyphs);
  EXPECT_EQ(&images.glyph_cache(), &glyphs);
  EXPECT_EQ(services.reads.record(), reads.record());
  // The rig scan is the rigs area's own, not a stand-in that passes objects through.
  nlohmann::json objects = *parse_json(R"([{"type":"label","name":"arm","x":3}])");
  const nlohmann::json rigs = *parse_json(R"({"r":{"joints":[{"target":"arm"}]}})");
  // The scan rewrites `objects` in place. The plain 3 becomes the default of a range, and the 320
  // passed as width gives the limits -320 and 640.
  services.rigs.scan_rig_targets(objects, &rigs, 320, 240);
  EXPECT_EQ(write_json(objects[0]["x"], JsonStyle::Compact), R"({"default":3,"max":640,"min":-320})");
}

TEST(SceneCompile, ComponentsDirectoryIsMergedFirst) {
  std::vector<Diagnostic> diagnostics;
  // The scene itself is empty and would compile without findings, so the single finding can only
  // come from the component directory that does not exist.
  const std::optional<CompiledScene> missing =
      compile_scene(SceneSource{compile_scene_with("[]"), std::filesystem::path("ui/main.json"),
                                std::filesystem::path("/nonexistent/components")},
                    {}, production_services(), diagnostics);
  EXPECT_FALSE(missing.has_value());
  // Fatal on purpose: the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].code, "KAVC-RS-COMPONENTS-IO");
}

TEST(CompileSceneText, RootErrorsStopBeforeTheCompile) {
  // Drops the compiled scene and returns just the findings, which is enough to tell where the
  // compile stopped.
  const auto findings = [](std::string_view text) {
    std::vector<Diagnostic> diagnostics;
    (void)pipeline_test::compile_scene_text(text, std::nullopt, production_services(), diagnostics);
    return diagnostics;
  };
  std::vector<Diagnostic> root = findings("{}");
  ASSERT_EQ(root.size(), 4u);
  EXPECT_EQ(root[0].code, "KAVC-RS-MISSING-SCREEN");
  // A clean scene compiles; its findings are the compile's own.
  EXPECT_TRUE(findings(compile_scene_with("[]")).empty());
  // An error the front end finds comes back from the compile.
  EXPECT_EQ(compile_codes_and_messages(findings(compile_scene_with(R"([{"type":"label","text":"a","parent_name":"nowhere"}])"))),
            std::vector<std::string>{R"(KAVC-RS-PARENT-NAME $.objects[0].parent_name: unknown object name "nowhere" (no object is named))"});
}

// A project's screen is compiled from its document, with what the code put in front of it
// (numbers built as signed integers among them): it compiles to the very member its text would,
// findings and all, as the compile of the text it is written as would.
TEST(LoadScreenDocument, ADocumentBuiltInCodeCompilesAsItsText) {
  nlohmann::json built = nlohmann::json::object();
  built["screen"] = "main";
  built["w"] = 320;
  built["h"] = 240;
  built["objects"] = nlohmann::json::array();
  built["objects"].push_back({{"type", "rect"}, {"x", 4}, {"y", 4}, {"w", 100}, {"h", 60}, {"bg_color", "#202020"}});
  built["objects"].push_back({{"type", "label"}, {"parent", 0}, {"x", 2}, {"y", 2}, {"w", 60}, {"h", 20},
                              {"text", "hi"}});
  // Parent 1 is the label pushed just before, whose own parent is the rectangle, so the scene
  // holds a chain three objects deep.
  built["objects"].push_back({{"type", "label"}, {"parent", 1}, {"x", 1}, {"y", 1}, {"w", 30}, {"h", 10},
                              {"text", "in"}});
  // The text is written from `built` itself, so both compiles start from the same content and
  // differ only in whether it was parsed or built in code.
  const std::string text = write_json(built, JsonStyle::Compact);
  const std::filesystem::path path("main.json");

  std::vector<Diagnostic> from_text;
  const std::optional<CompiledScene> read = pipeline_test::compile_scene_text(text, path, production_services(), from_text);
  std::vector<Diagnostic> from_document;
  // `alone = false` compiles it as one screen of a project, so `compile_screen` leaves out the
  // goto check for a lone screen. The text still goes along with the document because the content
  // seed is computed from it.
  const std::optional<CompiledScene> loaded =
      compile_screen(ScreenJob{.loaded = load_screen_document(built, text, path), .path = path, .alone = false},
                     production_services(), from_document);
  EXPECT_EQ(from_document, from_text) << diagnostics_to_pretty_json(from_document);
  // Fatal, so that `loaded` is known to hold a value whenever `read` does and the block below may
  // dereference both.
  ASSERT_EQ(loaded.has_value(), read.has_value());
  if (read) {
    EXPECT_EQ(loaded->ksb, read->ksb);
    // No shared seed is set in the job, so `screen_content_seed` falls back to the CRC-32 of the
    // text.
    EXPECT_EQ(loaded->content_id_seed, crc32(text));
  }
}

}  // namespace
}  // namespace kav
