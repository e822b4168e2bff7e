/*
 * Exercises the project-level steps that turn several scenes into one bundle, in roughly the order
 * a build meets them: judging goto targets and screen names, gathering shared images and fonts
 * into a registry, placing that registry in front of a scene's objects, moving findings back to
 * the author's numbering, and linking the members. The early tests feed hand-written JSON or
 * structs straight to one function. The link tests compile small scenes through project_screens,
 * attach font or image members by hand, take merged_requirements, and then move the scenes into
 * link_bundle_members. Expected values are mostly whole texts, so wording, order and indexes are
 * fixed together.
 */
#include "compiler/pipeline/project_compile.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "compiler/checks/checks.h"
#include "compiler/codec/krb_test_support.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/pipeline/pipeline_test_support.h"
#include "compiler/pipeline/project_link_codes.h"
#include "compiler/support/hash.h"
#include "compiler/support/json.h"
#include "compiler/support/test_support.h"
#include "format/catalog.h"
#include "format/common.h"
#include "format/kavb.h"

namespace kav {
namespace {

using json = nlohmann::json;

// ---- Goto targets ---------------------------------------------------------------------------

std::vector<std::string> goto_messages(const json& scene, std::size_t count) {
  // Flattens a finding into one string, with "-" for an absent optional, so a single vector
  // comparison covers code, path, message, file, object index and property, and also the order of
  // the findings.
  std::vector<Diagnostic> warnings;
  check_goto_targets(scene, count, std::filesystem::path("s.json"), warnings);
  std::vector<std::string> out;
  for (const Diagnostic& d : warnings)
    out.push_back(d.code + " " + d.path.value_or("-") + " " + d.message + " file=" + d.file.value_or("-") +
                  " object=" + (d.object_index ? std::to_string(*d.object_index) : "-") +
                  " property=" + d.property.value_or("-"));
  return out;
}

// An id the goto action takes is judged against the compile's scenes; a value it refuses (a
// negative or fractional number, one past its range, a screen's name) is the action check's
// error alone, as where the goto is written in the scene.
TEST(ProjectGotoTargets, OnlyScenesOfTheCompilePass) {
  // With three scenes the ids 0 to 2 exist. Actions 1 and 7 (targets 3 and 65535) are unknown;
  // 65536 is past the range and is left to the action check, like -1, 1.0 and "home". The "show"
  // with scene 9 is ignored because it is no goto. "junk" still takes a place, so the object after
  // it is index 2, and the last object's "events", not being an array, gives no finding.
  const json scene = json::parse(R"({"actions":[
      {"action":"goto","scene":2},{"action":"goto","scene":3},{"action":"goto","scene":-1},
      {"action":"goto","scene":1.0},{"action":"goto","scene":"home"},{"action":"goto"},{"action":"show","scene":9},
      {"action":"goto","scene":65535},{"action":"goto","scene":65536}],
    "objects":[{"type":"rect"},"junk",{"events":[{"action":"goto","scene":0},{"action":"goto","scene":7}]},
      {"events":{"action":"goto","scene":7}}]})");
  const std::string tail = " does not exist in this compile (valid scene ids: 0..2) file=s.json";
  // Actions of the scene carry no object or property. A goto in an object's events carries that
  // object's index and "events" as the property.
  const std::vector<std::string> expected{
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.actions[1].scene goto target 3" + tail + " object=- property=-",
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.actions[7].scene goto target 65535" + tail + " object=- property=-",
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.objects[2].events[1].scene goto target 7" + tail + " object=2 property=events",
  };
  EXPECT_EQ(goto_messages(scene, 3), expected);
}

// The lower edge: a count of 1 leaves id 0 as the sole target, and the range in the message reads
// 0..0.
TEST(ProjectGotoTargets, OneSceneAllowsOnlyItself) {
  const json scene = json::parse(R"({"actions":[{"action":"goto","scene":0},{"action":"goto","scene":1}]})");
  const std::vector<std::string> expected{
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.actions[1].scene goto target 1 does not exist in this compile (valid scene "
      "ids: 0..0) file=s.json object=- property=-"};
  EXPECT_EQ(goto_messages(scene, 1), expected);
}

// The gotos a use brings are judged as the use writes them, each placed where it was written:
// in the definition (before the place step, under "$.components"), at the use's argument that
// gives a parameter's value, or at the default of a nested definition's parameter that gives
// it; a use that does not expand brings none.
TEST(ProjectGotoTargets, TheGotosAUseBringsArePlacedWhereTheyWereWritten) {
  // The first use takes dest's default 0, a valid id, so it brings just the literal 4 and inner's
  // default 9. The second passes 6 and brings three findings: 4, 6 and 9. The unknown name and the
  // use with an unknown argument do not expand, so they add nothing.
  const json scene = json::parse(R"({"components":{
      "nav":{"params":[{"name":"dest","type":"integer","default":0}],"objects":[
        {"type":"container","w":10,"h":10,"events":[{"action":"goto","scene":4}]},
        {"type":"button","w":5,"h":5,"events":[{"action":"show"},{"action":"goto","scene":"$dest"}]},
        {"use":"inner"}]},
      "inner":{"objects":[{"type":"rect","w":1,"h":1,"events":[{"action":"goto","scene":"${to}"}]}],
               "params":[{"name":"to","default":9}]}},
    "objects":[{"use":"nav"},{"use":"nav","dest":6},{"use":"nowhere"},{"use":"nav","bogus":1}]})");
  const std::string tail = " does not exist in this compile (valid scene ids: 0..0) file=s.json";
  const std::string nav = "$.components.nav.objects";
  // The same definition path is listed twice because two uses expanded it; findings are not merged
  // by place. Both findings for target 4 come before the rest, and the comparison holds that
  // order. Only target 6, written at the use itself, carries an object index and a property.
  const std::vector<std::string> expected{
      "KAVC-RS-GOTO-SCENE-UNKNOWN " + nav + "[0].events[0].scene goto target 4" + tail + " object=- property=-",
      "KAVC-RS-GOTO-SCENE-UNKNOWN " + nav + "[0].events[0].scene goto target 4" + tail + " object=- property=-",
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.components.inner.params[0].default goto target 9" + tail +
          " object=- property=-",
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.objects[1].dest goto target 6" + tail + " object=1 property=dest",
      "KAVC-RS-GOTO-SCENE-UNKNOWN $.components.inner.params[0].default goto target 9" + tail +
          " object=- property=-",
  };
  EXPECT_EQ(goto_messages(scene, 1), expected);
}

// ---- Screen names ---------------------------------------------------------------------------

CompiledScene project_named_scene(std::string screen, std::string identifier) {
  // Fills in nothing but the name and the identifier, so the conflict check can be run without
  // compiling a scene. The identifier is passed in ready-made; no normalization takes place here.
  CompiledScene scene;
  scene.screen.screen = std::move(screen);
  scene.screen.screen_identifier = std::move(identifier);
  return scene;
}

// Three of the four scenes share the identifier "home", which gives two findings rather than
// three: the first owner is not reported, and each later scene is compared with that owner. That
// is why HOME is told about Home and not about home!.
TEST(ProjectScreenNames, LaterScenesNameTheFirstOwner) {
  std::vector<CompiledScene> scenes;
  scenes.push_back(project_named_scene("Home", "home"));
  scenes.push_back(project_named_scene("Settings", "settings"));
  scenes.push_back(project_named_scene("home!", "home"));
  scenes.push_back(project_named_scene("HOME", "home"));
  const std::vector<std::filesystem::path> paths{"a.json", "b.json", "c.json"};
  const std::vector<Diagnostic> found = check_screen_name_conflicts(scenes, paths);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].code, "KAVC-RS-SCENE-NAME-CONFLICT");
  EXPECT_EQ(found[0].severity, Severity::Error);
  EXPECT_EQ(found[0].message, "scene home! and Home (a.json) produce the same C identifier home");
  EXPECT_EQ(found[0].path, "$.screen");
  EXPECT_EQ(found[0].screen, "home!");
  EXPECT_EQ(found[0].file, "c.json");
  ASSERT_EQ(found[0].suggestions.size(), 1u);
  EXPECT_EQ(found[0].suggestions[0].title,
            "Choose a distinct screen name after lowercase and punctuation normalization, then regenerate "
            "application headers and update their callers");
  // The suggestion is advice in words alone; it offers no replacement text that could be applied
  // to the scene.
  EXPECT_FALSE(found[0].suggestions[0].replacement.has_value());
  EXPECT_EQ(found[1].message, "scene HOME and Home (a.json) produce the same C identifier home");
  EXPECT_FALSE(found[1].file.has_value());  // no path entry for the fourth scene

  // With no paths to quote, the first owner is identified by its scene index instead of its file.
  const std::vector<Diagnostic> without_paths = check_screen_name_conflicts(scenes, {});
  ASSERT_EQ(without_paths.size(), 2u);
  EXPECT_EQ(without_paths[0].message, "scene home! and Home (scene 0) produce the same C identifier home");
}

// ---- Placement and rebasing -----------------------------------------------------------------

TEST(ProjectRegistryPlacement, ShiftsReferencesAndMarksRegistryCopies) {
  // Only integer references at or above zero move, by the number of registry objects: target 2
  // becomes 5, parent 0 becomes 3, target_idx 4 becomes 7. The parent of -1, the fraction 1.5 and
  // the strings stay as written, and the entry 7, which is no object, is carried along untouched.
  json scene = json::parse(R"({"actions":[{"target":2,"target_idx":"x"},{"target":1.5}],
    "objects":[{"parent":0},{"parent":-1,"events":[{"target_idx":4}]},{"parent":"p"},7]})");
  // The first copy arrives with the mark set to false, which shows that placement overwrites an
  // existing mark rather than keeping it.
  const std::vector<json> registry{json::parse(R"({"type":"label","__kav_registry":false})"),
                                   json::parse(R"({"type":"image"})"), json::parse(R"({"type":"spinner"})")};
  place_registry_objects(scene, registry);
  const json expected = json::parse(R"({"actions":[{"target":5,"target_idx":"x"},{"target":1.5}],
    "objects":[{"type":"label","__kav_registry":true},{"type":"image","__kav_registry":true},
      {"type":"spinner","__kav_registry":true},{"parent":3},{"parent":-1,"events":[{"target_idx":7}]},
      {"parent":"p"},7]})");
  // The registry objects come first in their own order, so the scene's former object i is now
  // object i + 3. The shifted references above depend on exactly this layout.
  EXPECT_EQ(scene, expected);
}

TEST(ProjectRegistryPlacement, SaturatesAndLeavesSceneWithoutObjects) {
  // Adding 3 to 9223372036854775806 would pass the largest signed 64-bit value, so the result
  // stops at 9223372036854775807. The scene has no "objects", and placement does not create that
  // member, though the references in its actions are still shifted.
  json scene = json::parse(R"({"actions":[{"target":9223372036854775806}]})");
  place_registry_objects(scene, std::vector<json>{json::object(), json::object(), json::object()});
  EXPECT_EQ(scene, json::parse(R"({"actions":[{"target":9223372036854775807}]})"));
}

TEST(ProjectRegistryRebase, FindingsReturnToTheAuthorsNumbering) {
  // One finding before and after the rebase. The input property is the same "w" in each case, so
  // want_property shows whether the rebase kept or dropped it.
  struct Case {
    std::optional<std::string> path;
    std::optional<std::uint32_t> object;
    std::string message;
    std::optional<std::string> want_path;
    std::optional<std::uint32_t> want_object;
    std::string want_message;
    std::optional<std::string> want_property;
  };
  // With three registry objects, an index of 3 or more drops by 3 (7 becomes 4), while a finding
  // on index 1 belongs to the registry and loses path, object and property but keeps its message.
  // A leading plus is read as a number, so [+5] becomes [2]. A negative, empty or overflowing
  // index leaves the path alone, and object_index is still lowered on its own, as 9 becomes 6
  // beside [-5].
  const std::vector<Case> cases{
      {"$.objects[7].w", 7, "$.objects[7] is too wide; see $.objects[7]", "$.objects[4].w", 4,
       "$.objects[4] is too wide; see $.objects[4]", "w"},
      {"$.objects[1].w", 1, "registry", std::nullopt, std::nullopt, "registry", std::nullopt},
      // A message names objects whether or not the path does: each mention is the author's again.
      {"$.actions[2].target", std::nullopt, "$.objects[7]", "$.actions[2].target", std::nullopt, "$.objects[4]", "w"},
      {std::nullopt, 8, "$.objects[8]: list lowered; see $.objects[7] and $.objects[1]", std::nullopt, 5,
       "$.objects[5]: list lowered; see $.objects[4] and $.objects[1]", "w"},
      {"$.objects[+5]", std::nullopt, "m", "$.objects[2]", std::nullopt, "m", "w"},
      {"$.objects[-5]", 9, "m", "$.objects[-5]", 6, "m", "w"},
      {"$.objects[]", std::nullopt, "m", "$.objects[]", std::nullopt, "m", "w"},
      {"$.objects[99999999999999999999]", std::nullopt, "m", "$.objects[99999999999999999999]", std::nullopt, "m",
       "w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("-"));
    Diagnostic d;
    d.path = c.path;
    d.object_index = c.object;
    d.message = c.message;
    d.property = "w";
    // The function edits a list in place, so the single finding is wrapped in one and read back
    // from it.
    std::vector<Diagnostic> list{d};
    rebase_diagnostic_object_indexes(list, 3);
    EXPECT_EQ(list[0].path, c.want_path);
    EXPECT_EQ(list[0].object_index, c.want_object);
    EXPECT_EQ(list[0].message, c.want_message);
    EXPECT_EQ(list[0].property, c.want_property);
  }
}

// The objects that draw a compiled scene's pictures, and the label of a picture rendered for an
// object, in the author's numbering: with three registry objects in front, the registry's own
// draws are dropped, and a picture its copy rendered first is named by the scene's first
// object that draws it.
TEST(ProjectRegistryRebase, PicturesNameTheScenesOwnObjects) {
  SceneIr scene;
  const auto use = [](std::uint64_t object) {
    SceneImageUse u;
    u.object_index = object;
    return u;
  };
  const auto plan = [](std::string source) {
    ResourcePlan p;
    p.source = std::move(source);
    return p;
  };
  // Shifted by 3, the uses 1, 6 and 4 become 3 and 1: the registry's own use goes, and the others
  // keep their order instead of being sorted.
  scene.image_uses[1] = {use(1), use(6), use(4)};  // rendered for registry object 1
  scene.image_uses[2] = {use(5)};                 // rendered for the scene's object 5
  scene.image_uses[3] = {use(2)};                 // a registry object's alone
  scene.image_uses[4] = {use(7)};                 // a picture file
  scene.image_plans = {{1, plan("$.objects[1]")}, {2, plan("$.objects[5]")}, {3, plan("$.objects[2]")},
                       {4, plan("icons/a.png")}};
  rebase_image_objects(scene, 3);
  // Uses at(), which throws for a missing key, so an image whose uses were all dropped must still
  // have its entry, with an empty list. Image 3 depends on this.
  const auto objects = [&](std::uint32_t image) {
    std::vector<std::uint64_t> out;
    for (const SceneImageUse& u : scene.image_uses.at(image)) out.push_back(u.object_index);
    return out;
  };
  EXPECT_EQ(objects(1), (std::vector<std::uint64_t>{3, 1}));
  EXPECT_EQ(objects(2), std::vector<std::uint64_t>{2});
  EXPECT_TRUE(objects(3).empty());
  EXPECT_EQ(objects(4), std::vector<std::uint64_t>{4});
  std::vector<std::string> sources;
  for (const auto& [image, p] : scene.image_plans) sources.push_back(p.source);
  // Image 1's label looks unchanged but now means the scene's object 1, the lowest of its
  // remaining uses 3 and 1, not the first in the list. Image 2 goes from 5 to 2. Image 3 has no
  // scene object left to name and keeps its label, and a file path is not an object label and is
  // left alone.
  EXPECT_EQ(sources, (std::vector<std::string>{"$.objects[1]", "$.objects[2]", "$.objects[2]", "icons/a.png"}));

  // Without registry objects nothing moves.
  SceneIr alone;
  // With a shift of 0, object 0 is the scene's own and must not be taken for a registry object.
  alone.image_uses[1] = {use(0)};
  alone.image_plans = {{1, plan("$.objects[0]")}};
  rebase_image_objects(alone, 0);
  EXPECT_EQ(alone.image_uses.at(1).front().object_index, 0u);
  EXPECT_EQ(alone.image_plans.front().second.source, "$.objects[0]");
}

TEST(ProjectRegistryRebase, AFindingOnARegistryObjectMovesToTheObjectThatBroughtItIn) {
  // Registry: a font pack's label (no origin), then an image first used by object 4 of the
  // project's second scene.
  SharedRegistry registry;
  // Objects and origins run in parallel: origins[i] tells where objects[i] was first used. Both
  // lists therefore need the same length, with nullopt where there is no single scene object to
  // blame.
  registry.objects = {json::object(), json::object()};
  registry.origins = {std::nullopt, RegistryOrigin{1, 4}};
  // Builds inputs and expected results alike, so whole diagnostics can be compared and an
  // unintended change to the code or property would show.
  const auto finding = [](std::optional<std::string> path, std::optional<std::uint32_t> object, std::string message) {
    Diagnostic d;
    d.code = "KAVC-RS-IMAGE";
    d.path = std::move(path);
    d.object_index = object;
    d.message = std::move(message);
    d.property = "image";
    return d;
  };
  // Registry size is 2, so indexes 0 and 1 are registry objects and 5 is the scene's. The last
  // finding has no object index, so its registry object has to be found from the path.
  std::vector<Diagnostic> found{
      finding("$.objects[1].image", 1, "cannot read image a.png at $.objects[1]"),
      finding("$.objects[0].font", 0, "font"),             // the label's: stays, as it was
      finding("$.objects[5].image", 5, "the scene's own"),  // the scene's object 3: stays
      finding("$.objects[1].image", std::nullopt, "by its path alone"),
  };
  // Moves the matching findings out of the list and leaves the others in order. This needs the
  // placed numbering: the rebase tested above strips path and index from registry findings, after
  // which their origin could no longer be looked up.
  const std::vector<MovedRegistryFinding> moved = take_registry_findings(found, registry);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].scene, 1u);
  // Path, index and the mention in the message all change from 1 to 4, the object's index in scene
  // 1. The property survives here, unlike in the rebase, because the finding now has a real object
  // to point at.
  EXPECT_EQ(moved[0].diagnostic,
            finding("$.objects[4].image", 4, "cannot read image a.png at $.objects[4]"));
  EXPECT_EQ(moved[1].scene, 1u);
  EXPECT_EQ(moved[1].diagnostic, finding("$.objects[4].image", std::nullopt, "by its path alone"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].message, "font");
  EXPECT_EQ(found[1].message, "the scene's own");
}

// ---- Shared resources -----------------------------------------------------------------------

std::expected<SharedRegistry, std::vector<Diagnostic>> project_collect(const std::vector<std::string>& texts,
                                                                       const std::filesystem::path& dir,
                                                                       std::uint32_t max_packs = 32) {
  // The parsed scenes are all stored before the views take their addresses. Filling both in one
  // loop would let a growing vector move the values and leave earlier views pointing at freed
  // memory.
  std::vector<json> values;
  for (const std::string& text : texts) values.push_back(json::parse(text));
  std::vector<ExpandedSceneCopy> views;
  for (std::size_t i = 0; i < values.size(); ++i)
    views.push_back(ExpandedSceneCopy{dir / ("s" + std::to_string(i) + ".json"), &values[i]});
  // The s0.json, s1.json names are not written to disk; the parsed values stand for their
  // contents, and the paths supply the directory that relative names in the scenes are resolved
  // against.
  return collect_scene_resources(FileReads(), views, max_packs);
}

std::string project_registry_text(const SharedRegistry& registry) {
  // A json object keeps its members sorted by key, so the expected texts below list them
  // alphabetically whatever order the scene used.
  return write_json(json(registry.objects), JsonStyle::Compact);
}

// The two scenes differ just in x and y, which do not affect the picture's pixels, so one object
// serves both. Its position is replaced by -32768 and its parent by -1, and the relative image
// name becomes a full path. A different codec makes a second object.
TEST(ProjectSharedResources, OneObjectPerDistinctImageUse) {
  const kav::testing::TempDir temp;
  const std::string a = R"({"objects":[{"type":"image","image":"a.png","w":100,"h":50,"x":3}]})";
  const std::string b = R"({"objects":[{"type":"image","image":"a.png","w":100,"h":50,"y":9}]})";
  auto same = project_collect({a, b}, temp.root());
  ASSERT_TRUE(same.has_value());
  ASSERT_EQ(same->objects.size(), 1u);
  EXPECT_TRUE(same->has_resource_paths);
  const std::string path = (temp.root() / "a.png").string();
  EXPECT_EQ(project_registry_text(*same), R"([{"h":50,"image":")" + path +
                                              R"(","opacity":255,"parent":-1,"type":"image","w":100,"x":-32768,"y":-32768}])");
  const std::string c = R"({"objects":[{"type":"image","image":"a.png","w":100,"h":50,"codec":"qoi"}]})";
  auto two = project_collect({a, c}, temp.root());
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(two->objects.size(), 2u);
}

// A video's frames follow its object's general "fit": the registry object carries that fit as
// the clip's own, so that it decodes the clip the scene shows. A picture's fit changes no
// pixels and is not carried; an explicit "video_fit" is copied as it is.
TEST(ProjectSharedResources, AVideoUseCarriesTheFitItsClipIsDecodedWith) {
  const kav::testing::TempDir temp;
  // The length 12 is needed because the text starts with zero bytes, which would end a plain C
  // string. The literal is split after \x18 because the next letter, f, is a hex digit and would
  // be read as part of the escape.
  temp.write("clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
  const std::string clip = (temp.root() / "clip.mp4").string();
  const std::string picture = (temp.root() / "a.png").string();
  // The two insertion points follow the sorted key order: "fit" falls before "h", and "video_fit"
  // falls between "type" and "w".
  const auto object = [](const std::string& before, const std::string& file, const std::string& after) {
    return "[{" + before + R"("h":12,"image":")" + file + R"(","opacity":255,"parent":-1,"type":"image",)" + after +
           R"("w":16,"x":-32768,"y":-32768}])";
  };
  struct Case {
    std::string members;
    std::string want;
  };
  // For the clip, "stretch" and "fill" both give a video_fit of stretch and "cover" gives cover,
  // while "contain" or no fit adds no video_fit. "fill", "cover" and "contain" also leave a plain
  // fit of contain on the object. In the last clip case the explicit video_fit of contain wins
  // over the general stretch.
  const Case cases[] = {
      {R"("image":"clip.mp4","fit":"stretch")", object("", clip, R"("video_fit":"stretch",)")},
      {R"("image":"clip.mp4","fit":"fill")", object(R"("fit":"contain",)", clip, R"("video_fit":"stretch",)")},
      {R"("image":"clip.mp4","fit":"cover")", object(R"("fit":"contain",)", clip, R"("video_fit":"cover",)")},
      {R"("image":"clip.mp4","fit":"contain")", object(R"("fit":"contain",)", clip, "")},
      {R"("image":"clip.mp4")", object("", clip, "")},
      {R"("image":"clip.mp4","fit":"stretch","video_fit":"contain")", object("", clip, R"("video_fit":"contain",)")},
      {R"("image":"a.png","fit":"stretch")", object("", picture, "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const std::string scene = R"({"objects":[{"type":"image","w":16,"h":12,)" + c.members + "}]}";
    // The same scene is given twice; the equal uses merge, so one object is expected.
    auto registry = project_collect({scene, scene}, temp.root());
    ASSERT_TRUE(registry.has_value());
    EXPECT_EQ(project_registry_text(*registry), c.want);
  }
}

TEST(ProjectSharedResources, EachObjectRemembersTheFirstSceneObjectThatUsedIt) {
  const kav::testing::TempDir temp;
  // The spinners differ in x alone and merge, as do the two uses of a.png. An origin is the first
  // use in scene order: the image comes from scene 1 rather than 2, and the spinner from scene 0
  // as object 1, since the rect in front of it counts.
  auto registry = project_collect(
      {R"({"objects":[{"type":"rect","w":5,"h":5},{"type":"spinner","w":20,"h":20}]})",
       R"({"objects":[{"type":"image","image":"a.png","w":5,"h":5},{"type":"spinner","w":20,"h":20,"x":3}]})",
       R"({"objects":[{"type":"image","image":"a.png","w":5,"h":5}]})"},
      temp.root());
  ASSERT_TRUE(registry.has_value());
  // Registry order is not order of first use: the spinner appears in an earlier scene than the
  // image, yet comes second. The checks on the origins below rely on this.
  ASSERT_EQ(registry->objects.size(), 2u);  // the image, then the spinner
  ASSERT_EQ(registry->origins.size(), 2u);
  ASSERT_TRUE(registry->origins[0].has_value() && registry->origins[1].has_value());
  EXPECT_EQ(registry->origins[0]->scene, 1u);
  EXPECT_EQ(registry->origins[0]->object, 0u);
  EXPECT_EQ(registry->origins[1]->scene, 0u);
  EXPECT_EQ(registry->origins[1]->object, 1u);
}

TEST(ProjectSharedResources, ACarouselsPicturesAreResolvedFromTheSceneThatNamedThem) {
  // The seed and the merging of equal objects see the paths as written; the objects carry
  // them resolved from their first scene, so that every scene finds the same files.
  const kav::testing::TempDir temp;
  // Writes the three files that exist; img/none.png is left out on purpose to show that resolving
  // a name does not require the file.
  for (const char* name : {"a.png", "b.png", "f.png"}) (void)temp.write(std::string("img/") + name, "picture");
  const std::vector<std::string> scenes{
      R"({"objects":[{"type":"carousel","w":9,"h":9,"icons":["img/a.png"," ",5],"image_sets":[["img/b.png"]]},)"
      R"({"type":"flip_card","w":9,"h":9,"front":"img/f.png","back":"img/none.png"}]})",
      R"({"objects":[{"type":"carousel","w":9,"h":9,"icons":["img/a.png"," ",5],"image_sets":[["img/b.png"]]}]})"};
  // The carousel occurs in both scenes with equal paths and merges, so with the flip card there
  // are two objects.
  auto registry = project_collect(scenes, temp.root());
  ASSERT_TRUE(registry.has_value());
  ASSERT_EQ(registry->objects.size(), 2u);  // in the order of their texts: the flip card first
  const json& flip = registry->objects[0];
  const json& carousel = registry->objects[1];
  const std::string img = (temp.root() / "img").string();
  // Only the entry that names a file is joined to the directory. The blank string and the number 5
  // keep their places, so positions in the list still match what the scene wrote.
  EXPECT_EQ(carousel["icons"], json::parse(R"([")" + img + R"(/a.png"," ",5])"));
  EXPECT_EQ(carousel["image_sets"], json::parse(R"([[")" + img + R"(/b.png"]])"));
  EXPECT_EQ(flip["front"], img + "/f.png");
  EXPECT_EQ(flip["back"], img + "/none.png");  // missing: joined, for its reader
}

TEST(ProjectSharedResources, CandidatesThatGiveNothing) {
  const kav::testing::TempDir temp;
  // An image needs a usable size to be shared: a zero width, a missing height or a height of 12.5
  // rules it out. A hidden object and a rect give nothing either. None of these is an error here;
  // the collection succeeds with an empty registry.
  const std::vector<std::string> scenes{
      R"({"objects":[{"type":"image","image":"a.png","w":0,"h":5}]})",
      R"({"objects":[{"type":"image","image":"a.png","w":5}]})",
      R"({"objects":[{"type":"image","image":"a.png","w":5,"h":12.5}]})",
      R"({"objects":[{"type":"spinner","image":"","w":5,"h":5}]})",
      R"({"objects":[{"type":"image","image":"a.png","w":5,"h":5,"hidden":true}]})",
      R"({"objects":[{"type":"rect","w":5,"h":5}]})",
  };
  for (const std::string& scene : scenes) {
    SCOPED_TRACE(scene);
    // The second scene is an empty object, with no "objects" at all, and must be accepted as
    // contributing nothing.
    auto registry = project_collect({scene, "{}"}, temp.root());
    ASSERT_TRUE(registry.has_value());
    EXPECT_TRUE(registry->objects.empty());
  }
}

TEST(ProjectSharedResources, TransformRule) {
  const kav::testing::TempDir temp;
  // The flag fit tells whether the registry object must carry a "fit" member, which marks a use
  // with a transform.
  struct Case {
    std::string extra;
    bool fit;
  };
  // A scale equal to one, written 1 or 1.0, is no transform, but 1.0000001 is. For a plain image
  // the mere presence of rotation counts, even at 0. With the draw canvas an integer 0 does not
  // count while 0.0 does, so the number's JSON type matters. A dynamic rotation counts although
  // the object has no fixed one.
  const std::vector<Case> cases{
      {"", false},
      {R"(,"scale":1)", false},
      {R"(,"scale":1.0)", false},
      {R"(,"scale":1.0000001)", true},
      {R"(,"scalable":true)", true},
      {R"(,"fit":"stretch")", false},
      {R"(,"fit":"cover")", true},
      {R"(,"rotation":0)", true},
      {R"(,"canvas":"draw","rotation":0)", false},
      {R"(,"canvas":"draw","rotation":0.0)", true},
      {R"(,"__kav_dynamic":{"rotation":{}})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    auto registry =
        project_collect({R"({"objects":[{"type":"image","image":"a.png","w":5,"h":5)" + c.extra + "}]}", "{}"},
                        temp.root());
    ASSERT_TRUE(registry.has_value());
    ASSERT_EQ(registry->objects.size(), 1u);
    EXPECT_EQ(registry->objects[0].contains("fit"), c.fit);
  }
}

TEST(ProjectSharedResources, SpinnersAndProceduralImages) {
  const kav::testing::TempDir temp;
  // Names, events and positions are dropped before comparing, so the two spinners become one.
  // Neither kind names a file here, so has_resource_paths stays false.
  auto registry = project_collect(
      {R"({"objects":[{"type":"spinner","x":1,"y":2,"name":"a","w":20,"h":20},{"type":"carousel","w":9,"h":9,"icons":[],"x":4}]})",
       R"({"objects":[{"type":"spinner","x":7,"y":8,"name":"b","events":[],"w":20,"h":20}]})"},
      temp.root());
  ASSERT_TRUE(registry.has_value());
  EXPECT_FALSE(registry->has_resource_paths);
  // These objects are placed at 0, 0 with opacity 0, unlike images, which get -32768 and opacity
  // 255.
  EXPECT_EQ(project_registry_text(*registry),
            R"([{"h":20,"opacity":0,"parent":-1,"type":"spinner","w":20,"x":0,"y":0},)"
            R"({"h":9,"icons":[],"opacity":0,"parent":-1,"type":"carousel","w":9,"x":0,"y":0}])");
}

TEST(ProjectSharedResources, SeedDoesNotDependOnTheDirectory) {
  const kav::testing::TempDir one;
  const kav::testing::TempDir two;
  const std::vector<std::string> scenes{R"({"objects":[{"type":"image","image":"a.png","w":5,"h":5}]})",
                                        R"({"objects":[{"type":"image","image":"b.png","w":5,"h":5}]})"};
  // The same scenes in two directories must give one seed, although the objects differ because
  // they hold full paths. A seed taken from the resolved objects would change when a project is
  // moved.
  auto a = project_collect(scenes, one.root());
  auto b = project_collect(scenes, two.root());
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(a->registry_seed, b->registry_seed);
  EXPECT_NE(project_registry_text(*a), project_registry_text(*b));
}

TEST(ProjectSharedResources, FontPackLimitIsInclusive) {
  const kav::testing::TempDir temp;
  // Needs this system font to be installed; copy_file throws when it is missing, and the test then
  // fails. The copy lets the scenes name it by a relative path.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", temp.root() / "f.ttf");
  const std::vector<std::string> scenes{
      R"({"font":"f.ttf","objects":[{"type":"label","text":"a","font_size":10,"w":20,"h":20}]})",
      R"({"font":"f.ttf","objects":[{"type":"label","text":"b","font_size":12,"w":20,"h":20}]})"};
  // A pack is one font at one size, so f.ttf at 10 and at 12 makes two. A limit of 2 admits them,
  // and a limit of 1 refuses them.
  auto fits = project_collect(scenes, temp.root(), 2);
  ASSERT_TRUE(fits.has_value());
  ASSERT_EQ(fits->objects.size(), 2u);
  EXPECT_EQ(fits->objects[0]["type"], "label");
  EXPECT_EQ(fits->objects[0]["font_size"], 10);
  // The charset holds just the characters drawn at this size: "a" from the first label, without
  // the "b" that is drawn at 12.
  EXPECT_EQ(fits->objects[0]["font_charset"], "a");
  EXPECT_EQ(fits->objects[0]["font_link"], "embedded");
  auto over = project_collect(scenes, temp.root(), 1);
  ASSERT_FALSE(over.has_value());
  ASSERT_EQ(over.error().size(), 1u);
  EXPECT_EQ(over.error()[0].code, "KAVC-RS-BUNDLE-FONT-LIMIT");
  EXPECT_EQ(over.error()[0].message,
            "bundle requires 2 distinct (font, size) packs across 2 scenes; --max-font-packs is 1. Reuse font sizes "
            "or raise the limit to match the target runtime capacity");
}

// A font that cannot be read, or does not open as a font, makes no pack the screens share:
// each screen that names it tells it itself. It still counts against the limit, as it will
// once it is mended.
TEST(ProjectSharedResources, AFontThatDoesNotOpenMakesNoSharedPack) {
  const kav::testing::TempDir temp;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", temp.root() / "f.ttf");
  (void)temp.write("text.ttf", "not a font");
  const std::vector<std::string> scenes{
      R"({"font":"gone.ttf","objects":[{"type":"label","text":"a","font_size":10,"w":20,"h":20}]})",
      R"({"font":"text.ttf","objects":[{"type":"label","text":"b","font_size":10,"w":20,"h":20}]})",
      R"({"font":"f.ttf","objects":[{"type":"label","text":"c","font_size":10,"w":20,"h":20}]})"};
  // Three fonts are named and one opens, so a limit of 3 passes with a single registry object.
  auto registry = project_collect(scenes, temp.root(), 3);
  ASSERT_TRUE(registry.has_value());
  ASSERT_EQ(registry->objects.size(), 1u);
  EXPECT_EQ(registry->objects[0]["font"], (temp.root() / "f.ttf").string());
  EXPECT_EQ(registry->objects[0]["font_charset"], "c");
  // With a limit of 2 the same scenes fail, because the two fonts that do not open are counted
  // along with f.ttf.
  auto over = project_collect(scenes, temp.root(), 2);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error()[0].code, "KAVC-RS-BUNDLE-FONT-LIMIT");
}

// ---- The whole compile ----------------------------------------------------------------------

struct ProjectFixture {
  kav::testing::TempDir temp;
  std::vector<std::filesystem::path> scenes;

  // The order of the add calls is the scene order, so the first scene added is scenes[0] after
  // compiling.
  void add(std::string_view name, std::string_view text) { scenes.push_back(temp.write(std::string(name) + ".json", text)); }
};

std::string project_rect_scene(std::string_view screen) {
  // A single rect needs no font or image, so the link tests can attach members of their own
  // without meeting compiled ones.
  return R"({"screen":")" + std::string(screen) + R"(","w":160,"h":120,)"
         R"("objects":[{"type":"rect","x":0,"y":0,"w":16,"h":16,"bg_color":"#00FF00"}]})";
}

/// The project's scenes compiled and not linked: what the link tests link themselves. A whole
/// build, checked and linked, goes through the plan (compiler/output_plan).
std::expected<CompiledProject, std::vector<Diagnostic>> project_screens(const std::vector<std::filesystem::path>& scenes) {
  // Static, so they are built on the first call and outlive the returned project, whatever in it
  // may refer to them.
  static const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  static const PassOptions passes{};
  static const SlotLimits limits{};
  std::vector<ProjectScreenSource> texts;
  // A file that cannot be read still gets an entry, holding its error, so texts[i] stays the text
  // of scenes[i] and the compile itself reports the failure.
  for (const std::filesystem::path& scene : scenes) {
    std::expected<std::string, Diagnostic> text = read_scene_text(FileReads(), scene);
    texts.push_back(text ? ProjectScreenSource{.text = std::move(*text)}
                         : ProjectScreenSource{.text = std::unexpected(std::vector<Diagnostic>{text.error()})});
  }
  return compile_project_screens(ProjectCompileInputs{scenes, texts, nullptr, profile, passes, limits,
                                                      pipeline_test::production_images(), FileReads(), false, false, 1});
}

TEST(ProjectLink, ImageMembersOfAllScenesBecomeOneAfterTheFonts) {
  ProjectFixture p;
  p.add("a", project_rect_scene("home"));
  p.add("b", project_rect_scene("about"));
  auto compiled = project_screens(p.scenes);
  ASSERT_TRUE(compiled.has_value());
  // Takes the scenes out of the compiled project; from here on they are changed through this
  // vector and not through compiled.
  std::vector<CompiledScene> scenes = std::move(compiled->scenes);
  // Two scenes with one shared image and one of their own.
  const CompiledResource shared = kav::testing::make_resource("qoi", {1, 2, 3});
  const CompiledResource own = kav::testing::make_resource("qoi", {4, 5, 6, 7});
  // Image 1 is brought by both scenes with the same bytes, and 65537 by the second alone. The low
  // sixteen bits of 65537 are also 1, so the two ids stay apart only if the full 32 bits are kept.
  const std::vector<std::pair<std::uint32_t, CompiledResource>> first{{1, shared}};
  const std::vector<std::pair<std::uint32_t, CompiledResource>> second{{1, shared}, {65537, own}};
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const ByteBuffer a = *write_resource_member(first, 0, profile.profile_id, profile.resource_alignment);
  const ByteBuffer b = *write_resource_member(second, 0, profile.profile_id, profile.resource_alignment);
  // The last field lists the ids held in the member's bytes and has to match what was written into
  // a and b above.
  scenes[0].lowered.image_member = SceneImageMember{"images.krb", a, {1}};
  scenes[1].lowered.image_member = SceneImageMember{"images.krb", b, {1, 65537}};
  // Must be worked out before the call below, which moves the scenes away. The same order is kept
  // in each link test.
  const ProjectRequirements scenes_needs = merged_requirements(scenes);
  auto linked = link_bundle_members(std::move(scenes), {}, scenes_needs, profile, false, false);
  ASSERT_TRUE(linked.has_value()) << linked.error()[0].message;
  // Two scene members come first, and with no fonts attached the single image member follows at
  // index 2.
  ASSERT_EQ(linked->members.size(), 3u);
  EXPECT_EQ(linked->members[2].name, "images.krb");
  EXPECT_EQ(linked->members[2].kind, kavb::member_kind::krb);
  EXPECT_EQ(linked->members[2].id, 0);
  // The linked payload is compared byte for byte with a direct merge of the two members in scene
  // order.
  auto merged = merge_resource_members(std::vector<ByteView>{a, b}, profile.profile_id, profile.resource_alignment);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(linked->members[2].payload, *merged);
}

TEST(ProjectLink, TheImageMembersContentIdComesFromItsImages) {
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const CompiledResource picture = kav::testing::make_resource("qoi", {1, 2, 3});
  const CompiledResource other = kav::testing::make_resource("qoi", {9, 8, 7});
  // The linked member's content id for one scene bringing `resource` under a scene seed.
  const auto linked_id = [&](const CompiledResource& resource, std::uint32_t seed) -> std::uint64_t {
    ProjectFixture p;
    p.add("a", project_rect_scene("home"));
    auto compiled = project_screens(p.scenes);
    // EXPECT with an early return is used because ASSERT macros work only in functions returning
    // void. The 0 returned after a failure comes with a failure already recorded.
    EXPECT_TRUE(compiled.has_value());
    if (!compiled) return 0;
    std::vector<CompiledScene> scenes = std::move(compiled->scenes);
    const std::vector<std::pair<std::uint32_t, CompiledResource>> images{{1, resource}};
    // The seed goes into the scene's own member, so two calls with different seeds hand the linker
    // different bytes for the same picture.
    const ByteBuffer member = *write_resource_member(images, seed, profile.profile_id, profile.resource_alignment);
    scenes[0].lowered.image_member = SceneImageMember{"images.krb", member, {1}};
    const ProjectRequirements scenes_needs = merged_requirements(scenes);
    auto linked = link_bundle_members(std::move(scenes), {}, scenes_needs, profile, false, false);
    EXPECT_TRUE(linked.has_value());
    if (!linked) return 0;
    const BundleMember& krb = linked->members.back();
    EXPECT_EQ(krb.name, "images.krb");
    return read_record_field(krb.payload, common::file_header::content_id);
  };
  const std::uint64_t id = linked_id(picture, 0x11111111);
  // For one image the id equals the CRC-32 of that image's bytes, 1, 2, 3. Changing the scene seed
  // leaves it alone, and changing the picture changes it.
  EXPECT_EQ(id, crc32(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(linked_id(picture, 0x22222222), id);
  EXPECT_NE(linked_id(other, 0x11111111), id);
}

TEST(ProjectLink, FontsMustAgreeByOrdinal) {
  ProjectFixture p;
  p.add("a", project_rect_scene("home"));
  p.add("b", project_rect_scene("about"));
  auto compiled = project_screens(p.scenes);
  ASSERT_TRUE(compiled.has_value());
  std::vector<CompiledScene> scenes = std::move(compiled->scenes);
  // Forty zero bytes stand in for a font file; the comparison looks at raw bytes, so no real font
  // is needed.
  ByteBuffer font(40, 0);
  SceneFontMember first_font;
  first_font.name = "font0.kfb";
  first_font.bytes = font;
  first_font.identity = 1;
  scenes[0].lowered.font_members.push_back(first_font);
  font[12] = 9;  // the header's CRC and content id may differ
  font[24] = 9;
  SceneFontMember second_font = first_font;
  second_font.bytes = font;
  // The identities differ as well, 1 against 2, and the fonts must still be accepted as the same
  // one at ordinal 0.
  second_font.identity = 2;
  scenes[1].lowered.font_members.push_back(second_font);
  std::vector<CompiledScene> differing = scenes;
  // Byte 39 is the last one and lies outside both excused ranges, so this copy must be refused.
  differing[1].lowered.font_members[0].bytes[39] = 1;
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const ProjectRequirements differing_needs = merged_requirements(differing);
  auto conflict = link_bundle_members(std::move(differing), {}, differing_needs, profile, false, false);
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(conflict.error().back().code, "KAVC-RS-FONT-ORDER-CONFLICT");
  EXPECT_EQ(conflict.error().back().message,
            "font pack ordinal 0 differs in scene about; all packed scenes must use the same ordered font set");
  // Only the checksum (bytes 12..15) and the content id (24..27) may differ; the bytes beside
  // them may not.
  const struct {
    // Each range is probed at its first and last byte and at the neighbour on either side: 11 and
    // 16 around 12..15, and 23 and 28 around 24..27.
    std::size_t at;
    bool one_member;
  } edges[] = {{12, true}, {15, true}, {24, true}, {27, true}, {11, false}, {16, false}, {23, false}, {28, false}};
  for (const auto& edge : edges) {
    SCOPED_TRACE(edge.at);
    std::vector<CompiledScene> changed = scenes;
    // XOR with a nonzero value is sure to change the byte, whether it was 0 or the 9 set above.
    changed[1].lowered.font_members[0].bytes[edge.at] ^= 0x40;
    const ProjectRequirements changed_needs = merged_requirements(changed);
    auto linked = link_bundle_members(std::move(changed), {}, changed_needs, profile, false, false);
    // Asks just whether the list of errors ends with the order conflict. The error is read only
    // when linking failed, since && stops at the first false operand.
    EXPECT_EQ(!linked && linked.error().back().code == "KAVC-RS-FONT-ORDER-CONFLICT", !edge.one_member);
  }
}

TEST(ProjectLink, AMemberIdBroughtTwiceMustBringTheSameBytesAndTheFailureIsThatOneError) {
  ProjectFixture p;
  p.add("a", project_rect_scene("home"));
  p.add("b", project_rect_scene("about"));
  auto compiled = project_screens(p.scenes);
  ASSERT_TRUE(compiled.has_value());
  // Both scenes bring the font of id 7 as ordinal 0; the second also brings a font of the same
  // id, first differing from it at `at`.
  SceneFontMember font;
  font.name = "font0.kfb";
  font.bytes.assign(40, 0);
  font.identity = 7;
  compiled->scenes[0].lowered.font_members.push_back(font);
  compiled->scenes[1].lowered.font_members.push_back(font);
  // Clears the checksum (12..15) and the content id (24..27) before taking the CRC, the same bytes
  // that the ordinal check ignores. The "content id" quoted in the message is this computed value,
  // not the one stored in the file. The buffer is taken by value, so the font itself keeps its
  // bytes.
  const auto zeroed_crc = [](ByteBuffer bytes) {
    for (std::size_t i : {12, 13, 14, 15, 24, 25, 26, 27}) bytes[i] = 0;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(crc32(bytes)));
    return std::string(text);
  };
  struct Case {
    std::size_t at;
    std::string where;
  };
  // The wording depends on where the first difference lies: byte 6 is reported as inside the file
  // header, byte 39 as part of the payload.
  const Case cases[] = {{39, "(first difference at byte 39 of the payload)"},
                        {6, "(first difference in the FILE HEADER at byte 6)"}};
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // A copy, because linking consumes the scenes and the next case needs them unchanged.
    std::vector<CompiledScene> scenes = compiled->scenes;
    SceneFontMember other = font;
    other.name = "font1.kfb";
    other.bytes[c.at] = 1;
    // The second scene now has font0 equal to the first scene's and font1 with other bytes, both
    // under identity 7. The ordinal check is satisfied at 0, so the clash is found by id, and the
    // message names font0.kfb.
    scenes[1].lowered.font_members.push_back(other);
    // Passed in as a finding from before the link. The size check below shows that it is not
    // carried into the error list when this conflict stops the link.
    Diagnostic earlier = make_diagnostic(kGotoSceneUnknownCode, "an earlier warning");
    const ProjectRequirements scenes_needs = merged_requirements(scenes);
    auto linked = link_bundle_members(std::move(scenes), {earlier}, scenes_needs, profile, false, false);
    ASSERT_FALSE(linked.has_value());
    ASSERT_EQ(linked.error().size(), 1u);
    EXPECT_EQ(linked.error()[0].code, "KAVC-RS-RESOURCE-CONFLICT");
    EXPECT_EQ(linked.error()[0].message, "resource_id 0x0007 (font0.kfb) differs between scene home (40 bytes, "
                                         "content id=" + zeroed_crc(font.bytes) + ") and scene about (40 bytes, "
                                         "content id=" + zeroed_crc(other.bytes) + ") " + c.where);
  }
}

TEST(ProjectLink, FontReferencesMustMatchTheFontMembers) {
  ProjectFixture p;
  // A label with a real font makes the compiled scene hold a font reference, which the rect scenes
  // lack; the test needs this system font installed.
  p.add("a", R"({"screen":"main","w":320,"h":240,"font":"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",)"
             R"("objects":[{"type":"label","text":"hi","w":100,"h":20,"fg_color":"#FFFFFF"}]})");
  auto compiled = project_screens(p.scenes);
  ASSERT_TRUE(compiled.has_value()) << compiled.error()[0].message;
  ASSERT_EQ(compiled->scenes[0].lowered.font_members.size(), 1u);
  const TargetProfile profile = default_host_profile(PixelFormat::Rgb565);
  const std::uint32_t identity = compiled->scenes[0].lowered.font_members[0].identity;
  std::string expected_asset = "0x";
  // Writes eight hex digits from the highest four bits down, keeping leading zeros: 0x2a becomes
  // 0x0000002a.
  for (int shift = 28; shift >= 0; shift -= 4) expected_asset.push_back("0123456789abcdef"[(identity >> shift) & 0xF]);

  std::vector<CompiledScene> without_font = compiled->scenes;
  // Drops the font but leaves the scene's reference to it, so the reference points at a member
  // that the bundle does not have.
  without_font[0].lowered.font_members.clear();
  const ProjectRequirements without_font_needs = merged_requirements(without_font);
  auto missing = link_bundle_members(std::move(without_font), {}, without_font_needs, profile, false, false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().back().code, "KAVC-RS-FONT-ORDER");
  EXPECT_EQ(missing.error().back().message, "scene main.ksb FONT res_ref[0] expects asset " + expected_asset +
                                                " but no KFB member with id=0 exists in the bundle");

  std::vector<CompiledScene> other_font = compiled->scenes;
  ByteBuffer& font = other_font[0].lowered.font_members[0].bytes;
  // Inverts the lowest byte of the stored content id, so the member no longer matches the
  // reference. The rest of the font is intact.
  font[24] ^= 0xFF;
  // Reads the four bytes with the lowest first, so 78 56 34 12 would give 0x12345678. The top byte
  // is cast before shifting because a value of 128 or more, shifted by 24 as an int, would not
  // fit.
  const std::uint32_t carried = font[24] | font[25] << 8 | font[26] << 16 | static_cast<std::uint32_t>(font[27]) << 24;
  std::string carried_text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) carried_text.push_back("0123456789abcdef"[(carried >> shift) & 0xF]);
  // The carried id has to be read before this point too: font refers into other_font, which the
  // next call moves from.
  const ProjectRequirements other_font_needs = merged_requirements(other_font);
  auto differs = link_bundle_members(std::move(other_font), {}, other_font_needs, profile, false, false);
  ASSERT_FALSE(differs.has_value());
  // The member exists at ordinal 0 this time, so the message gives both ids, the one the scene
  // expects and the one the member carries.
  EXPECT_EQ(differs.error().back().message,
            "scene main.ksb FONT res_ref[0] expects asset " + expected_asset + " but KFB member 0 carries content_id " +
                carried_text + "; the runtime rejects this bundle with \"Missing font asset\" (KAV_ERR_NO_MEM)");
}

}  // namespace
}  // namespace kav
