/*
 * Checks which text, if any, the warning about a missing catalog points at. Each case passes scene
 * texts straight to unlocalized_texts_warning, in one case with a components folder loaded from
 * disk, and compares the full diagnostic or its absence. Scenes are searched before definitions,
 * and the search ends at the first key, so later ones never show up in the expectation.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/project/scene_load.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/i18n/localization.h"

namespace kav {
namespace {

using testing::TempDir;

// This ending belongs to CatalogRoad::Options; the other roads give different advice, so it
// matches only calls made with that value.
constexpr std::string_view kAdvice =
    " first) but no catalog was given, so they show as written; pass --i18n <catalog> --locale <locale>";

/// The warning at `path` of `file`; a path into the objects names the object and its member.
Diagnostic warning_at(std::optional<std::string> file, std::string path, std::string_view text,
                      std::optional<std::uint32_t> object = std::nullopt, std::optional<std::string> member = {}) {
  Diagnostic want;
  want.code = "KAVC-RS-I18N-NO-CATALOG";
  want.severity = Severity::Warning;
  // `text` has to bring its own JSON quotes, since the message shows the key as a JSON string.
  want.message = "scenes hold \"$i18n:\" texts (" + std::string(text) + std::string(kAdvice);
  want.file = std::move(file);
  want.path = std::move(path);
  // Left empty for a path that does not lead through "objects", such as "$.items[1]".
  want.object_index = object;
  want.property = std::move(member);
  want.stage = FindingStage::Localization;
  return want;
}

// One warning for the whole build, at the first text that is a key: the scenes in order, each
// walked as localisation walks it (members by name), then the components folder's definitions.
TEST(UnlocalizedTextsWarning, StandsAtTheFirstKeyOfTheBuild) {
  const std::string plain = R"({"screen":"a","objects":[{"type":"label","text":"Start"}]})";
  const struct {
    std::string label;
    std::vector<BuildSceneText> scenes;
    // Adds a components folder whose second definition holds a key, while the scene holds none.
    bool with_definition;
    std::optional<Diagnostic> want;
  } cases[] = {
      {"no key anywhere", {{"a.json", plain}}, false, std::nullopt},
      {"a key in the second scene",
       {{"a.json", plain},
        {"b.json", R"({"objects":[{"type":"label","text":"$i18n:b.title","name":"$i18n:b.name"}]})"},
        {"c.json", R"({"objects":[{"type":"label","text":"$i18n:c.title"}]})"}},
       false,
       warning_at("b.json", "$.objects[0].name", R"("$i18n:b.name")", 0, "name")},
      {"an editor's text without a file", {{std::nullopt, R"({"items":["x","$i18n:k|Key"]})"}}, false,
       warning_at(std::nullopt, "$.items[1]", R"("$i18n:k|Key")")},
      {"a key written with an escape", {{"a.json", R"({"text":"\u0024i18n:k"})"}}, false,
       warning_at("a.json", "$.text", R"("$i18n:k")")},
      {"no key: the prefix alone, other capitals, a member's name, a text that is not JSON",
       {{"a.json", R"({"a":"$i18n:","b":"$I18N:k","$i18n:k":1})"}, {"b.json", R"({"text":"$i18n:k")"}},
       false,
       std::nullopt},
      {"a key only in a definition of the components folder", {{"a.json", plain}}, true,
       std::nullopt},  // filled in below: the folder's path is the test's own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::optional<std::filesystem::path> components;
    std::optional<Diagnostic> want = c.want;
    if (c.with_definition) {
      components = dir / "components";
      // This file comes before row.json by name and has no key, so the search must go on past a
      // definition without a match.
      dir.write("components/plain.json", R"({"objects":[{"type":"label","text":"Row"}]})");
      dir.write("components/row.json", R"({"objects":[{"type":"label","text":"$i18n:row.title"}]})");
      want = warning_at((dir / "components" / "row.json").string(), "$.objects[0].text", R"("$i18n:row.title")", 0,
                        "text");
    }
    // Stays empty when the case has no folder, and the call then gets a null pointer, which ends
    // the search after the scenes.
    std::optional<ComponentFolder> folder;
    if (components) folder = load_component_folder(FileReads(), *components);
    EXPECT_EQ(unlocalized_texts_warning(c.scenes, folder ? &*folder : nullptr, CatalogRoad::Options), want);
  }
}

}  // namespace
}  // namespace kav
