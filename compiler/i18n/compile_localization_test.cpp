/*
 * Drives localisation as a build uses it, from the command-line options through the catalog to
 * localised scenes and component definitions. The tests write catalogs, scenes and components into
 * a temporary folder, read the scenes once as a build does, and hand them to
 * localize_scene_sources. They then check the rewritten texts, the warnings and the diagnostics,
 * and that the files on disk still hold what was written. Scenes are passed as pointers into a
 * vector of texts that the test owns, so that vector must outlive the call.
 */
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/project/scene_load.h"
#include "compiler/support/json.h"

#include "compiler/filesystem/filesystem.h"
#include "compiler/filesystem/fs_test_support.h"
#include "compiler/filesystem/source_overrides.h"
#include "compiler/i18n/localization.h"

namespace kav {
namespace {

using testing::TempDir;
using testing::WorkingDirectory;

// The keys are uneven on purpose. "title" is in both locales, while the group "only" flattens to
// the dotted key "only.en" and exists in "en" alone, so "ar" has to fall back for it. A key such
// as "nope" or "gone" is in neither locale.
constexpr std::string_view kCatalog = R"({
  "_meta": {"fallback_locale": "en"},
  "en": {"title": "Settings", "only": {"en": "English"}},
  "ar": {"title": "الإعدادات"}
})";

// Scene text as the compile would read it: through the file layer, with `reads`.
std::string read_through_file_layer(const std::filesystem::path& path, const FileReads& reads = FileReads()) {
  auto text = fs_read_to_string(reads, path);
  // A failed read comes back as its message in angle brackets, so a comparison fails with the
  // reason shown instead of dereferencing an empty result.
  return text ? *text : "<" + text.error().message + ">";
}

TEST(ResolveLocalization, BuildsTheSettingFromTheOptions) {
  TempDir dir;
  dir.write("cat.json", "{}");
  WorkingDirectory cwd(dir.root());
  // Without a catalog the other options are ignored: a locale, a fallback and strict mode together
  // still give an empty setting, not an error.
  auto none = resolve_localization(std::nullopt, "en", "fr", true);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  auto no_locale = resolve_localization(std::filesystem::path("cat.json"), std::nullopt, std::nullopt, false);
  ASSERT_FALSE(no_locale.has_value());
  EXPECT_EQ(no_locale.error().message, "--i18n requires --locale");

  // The catalog is kept as the user named it, existing or not: messages name it so.
  auto existing = resolve_localization(std::filesystem::path("./cat.json"), "ar", "en", true);
  ASSERT_TRUE(existing.has_value() && existing->has_value());
  EXPECT_EQ(**existing, (Localization{"./cat.json", "ar", "en", true}));

  auto missing = resolve_localization(std::filesystem::path("sub/none.json"), "ar", std::nullopt, false);
  ASSERT_TRUE(missing.has_value() && missing->has_value());
  EXPECT_EQ((*missing)->catalog, "sub/none.json");
}

TEST(LoadLocalizationCatalog, FailureIsOneCatalogDiagnosticAtTheCatalogPath) {
  TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  auto catalog = load_localization_catalog(FileReads(), Localization{dir / "empty", "en", std::nullopt, false});
  ASSERT_FALSE(catalog.has_value());
  Diagnostic want;
  want.code = "KAVC-RS-I18N-CATALOG";
  want.message = "no <locale>.json files found in " + (dir / "empty").string();
  want.file = (dir / "empty").string();
  // The whole vector is compared, so a second diagnostic would fail the test as well as a wrong
  // code, message or file.
  EXPECT_EQ(catalog.error(), std::vector{want});
}

TEST(I18nCatalogPaths, DirectoryThenItsLocaleFilesInOrder) {
  TempDir dir;
  // Written as "fr" before "de", so the expected order comes from sorting the paths and not from
  // the order of creation.
  dir.write("cat/fr.json", "{}");
  dir.write("cat/de.json", "{}");
  auto paths = i18n_catalog_paths(FileReads(), Localization{dir / "cat", "de", std::nullopt, false});
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(*paths, (std::vector<std::filesystem::path>{dir / "cat", dir / "cat/de.json", dir / "cat/fr.json"}));
  // A path that is not a directory is returned alone without being opened, so a catalog file that
  // does not exist still succeeds here.
  auto file = i18n_catalog_paths(FileReads(), Localization{dir / "none.json", "de", std::nullopt, false});
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, std::vector<std::filesystem::path>{dir / "none.json"});
}

/// The scenes as a build reads them once, as written: `texts` keeps their texts.
std::vector<SceneAsRead> scenes_as_read(std::span<const std::filesystem::path> paths,
                                        std::vector<std::optional<std::string>>& texts) {
  texts.clear();
  for (const std::filesystem::path& path : paths) {
    Result<std::string> text = fs_read_to_string(FileReads(), path);
    texts.push_back(text ? std::optional(std::move(*text)) : std::nullopt);
  }
  // The scenes are built in a second loop because each one points into `texts`: growing that
  // vector after taking an address could move the strings and leave the pointer dangling. For the
  // same reason the caller must keep `texts` alive and unchanged while it uses the scenes.
  std::vector<SceneAsRead> scenes;
  // A null text marks a scene that could not be read. The reason is this fixed string, whatever
  // the real error was, so messages do not depend on the platform's wording.
  for (std::size_t i = 0; i < paths.size(); ++i)
    scenes.push_back(SceneAsRead{paths[i], texts[i] ? &*texts[i] : nullptr, texts[i] ? "" : "no such file"});
  return scenes;
}

TEST(LocalizeSceneSources, LocalisesEveryScenePutsTextsUnderTheirPathsAndKeepsFilesUnchanged) {
  TempDir dir;
  dir.write("cat.json", kCatalog);
  const std::string home_text = R"({"objects": [{"type": "label", "text": "$i18n:title"}, {"text": "$i18n:only.en"}]})";
  const std::string about_text = R"({"objects": [{"text": "$i18n:nope"}]})";
  dir.write("scenes/home.json", home_text);
  dir.write("scenes/about.json", about_text);
  WorkingDirectory cwd(dir.root());
  const std::vector<std::filesystem::path> paths{"scenes/home.json", "scenes/about.json", "scenes/home.json"};
  std::vector<std::optional<std::string>> texts;
  const std::vector<SceneAsRead> scenes = scenes_as_read(paths, texts);
  auto localized =
      localize_scene_sources(FileReads(), Localization{dir / "cat.json", "ar", std::nullopt, false}, scenes, nullptr);
  ASSERT_TRUE(localized.has_value());
  // Three scenes but two distinct paths: the second pass over home replaces its entry under the
  // same path, while its warnings are appended again.
  ASSERT_EQ(localized->sources.size(), 2u);
  // The output is compact with members in byte order, so "text" now precedes "type". The label
  // gains "text_align" for the right-to-left locale; the object without a "type" gets only its
  // fallback text.
  const std::string home_ar =
      R"({"objects":[{"text":"الإعدادات","text_align":"right","type":"label"},{"text":"English"}]})";
  EXPECT_EQ(localized->sources.at("scenes/home.json"), home_ar);
  // With neither a translation nor a fallback, and no default text in the reference, the key
  // itself becomes the text.
  EXPECT_EQ(localized->sources.at("scenes/about.json"), R"({"objects":[{"text":"nope"}]})");
  // Home is localised twice (listed twice), so its warning appears twice, in scene order.
  std::vector<std::string> messages;
  for (const Diagnostic& d : localized->warnings) messages.push_back(d.file.value_or("") + " " + d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "scenes/home.json $.objects[1].text: missing translation for key 'only.en' in locale 'ar'; "
                          "fell back to 'en'",
                          "scenes/about.json $.objects[0].text: missing translation for key 'nope' in locale 'ar' "
                          "and fallback 'en'",
                          "scenes/home.json $.objects[1].text: missing translation for key 'only.en' in locale 'ar'; "
                          "fell back to 'en'"}));
  // The warning names a file but has no range, so the message follows the file directly, without a
  // line and column.
  EXPECT_EQ(format_localization_warnings(std::span(localized->warnings).first(1)),
            "warning [KAVC-RS-I18N-MISSING]: scenes/home.json: $.objects[1].text: missing translation for key 'only.en' in locale "
            "'ar'; fell back to 'en'\n");

  // Read through either form of the path, the compile sees the localised text.
  const FileReads with_texts = FileReads().with_overrides(build_source_overrides(localized->sources));
  EXPECT_EQ(read_through_file_layer("scenes/home.json", with_texts), home_ar);
  EXPECT_EQ(read_through_file_layer(dir / "scenes/home.json", with_texts), home_ar);
  // Plain reads, without the overrides, still return the original text, which shows that
  // localising wrote nothing to disk.
  EXPECT_EQ(read_through_file_layer("scenes/home.json"), home_text);
  EXPECT_EQ(read_through_file_layer(dir / "scenes/about.json"), about_text);
}

TEST(LocalizeSceneSources, StopsAtTheFirstSceneThatFails) {
  TempDir dir;
  dir.write("cat.json", kCatalog);
  // In "ar" this reference is only a warning when not strict, so the first run gets past a.json
  // and stops at b.json, which was never written. The strict run below stops at a.json instead.
  dir.write("a.json", R"({"t": "$i18n:only.en"})");
  // This text is not JSON, so localising it would fail with a different diagnostic; the single
  // error for b.json shows the loop returned before reaching it.
  dir.write("c.json", "this scene is never read");
  const std::vector<std::filesystem::path> paths{dir / "a.json", dir / "b.json", dir / "c.json"};
  std::vector<std::optional<std::string>> texts;
  const std::vector<SceneAsRead> scenes = scenes_as_read(paths, texts);
  auto unreadable =
      localize_scene_sources(FileReads(), Localization{dir / "cat.json", "ar", std::nullopt, false}, scenes, nullptr);
  ASSERT_FALSE(unreadable.has_value());
  ASSERT_EQ(unreadable.error().size(), 1u);
  const Diagnostic& source = unreadable.error()[0];
  EXPECT_EQ(source.code, "KAVC-RS-I18N-SOURCE");
  EXPECT_EQ(source.message, "cannot read " + (dir / "b.json").string() + ": no such file");
  EXPECT_EQ(source.file, (dir / "b.json").string());
  EXPECT_EQ(source.severity, Severity::Error);

  auto strict = localize_scene_sources(FileReads(), Localization{dir / "cat.json", "ar", std::nullopt, true}, scenes, nullptr);
  ASSERT_FALSE(strict.has_value());
  ASSERT_EQ(strict.error().size(), 1u);
  EXPECT_EQ(strict.error()[0].code, "KAVC-RS-I18N-MISSING");
  EXPECT_EQ(strict.error()[0].severity, Severity::Error);

  // Loading the catalog does not check the requested locale. The error arises when the first scene
  // is localised, so the unreadable b.json is not reported here.
  auto no_locale =
      localize_scene_sources(FileReads(), Localization{dir / "cat.json", "fr", std::nullopt, false}, scenes, nullptr);
  ASSERT_FALSE(no_locale.has_value());
  EXPECT_EQ(no_locale.error()[0].code, "KAVC-RS-I18N-LOCALE");
  EXPECT_EQ(no_locale.error()[0].message,
            "locale 'fr' not found in " + (dir / "cat.json").string() + " (available: ar, en)");
}

TEST(LocalizeSceneSources, LocalisesTheComponentsFolderAsTheScenesOwnDefinitions) {
  TempDir dir;
  dir.write("cat.json", kCatalog);
  const std::string hdr = R"({"params": ["x"], "objects": [{"type": "label", "text": "$i18n:title", "font_size": 14}, )"
                          R"({"type": "label", "text": "$i18n:gone"}]})";
  dir.write("components/hdr.json", hdr);
  dir.write("components/plain.json", R"({"objects": [{"type": "container", "w": 4}]})");
  // The name sorts after the other two files; the checks below need hdr and plain to be in the
  // folder although this one fails to parse.
  dir.write("components/z_broken.json", "{");
  dir.write("scene.json", R"({"components": {"own": {"objects": [{"type": "label", "text": "$i18n:title"}]}}})");
  const std::vector<std::filesystem::path> paths{dir / "scene.json"};
  std::vector<std::optional<std::string>> texts;
  const std::vector<SceneAsRead> scenes = scenes_as_read(paths, texts);
  const ComponentFolder folder = load_component_folder(FileReads(), dir / "components");
  auto localized = localize_scene_sources(FileReads(), Localization{dir / "cat.json", "ar", std::nullopt, false},
                                          scenes, &folder);
  ASSERT_TRUE(localized.has_value());
  // Right-aligned in a right-to-left locale, as the scene's own definition is; a file that
  // reads the same localised stands as written, and one that is no JSON is left to the loader.
  EXPECT_EQ(localized->sources.at(dir / "scene.json"),
            R"({"components":{"own":{"objects":[{"text":"الإعدادات","text_align":"right","type":"label"}]}}})");
  // Folder definitions are returned in `components` and not as source overrides, so the scene is
  // the only entry.
  EXPECT_EQ(localized->sources.size(), 1u);
  ASSERT_NE(localized->components, nullptr);
  const ComponentFolder& components = *localized->components;
  // A label whose key is missing everywhere is still right-aligned: "gone" is shown as its own
  // key.
  const std::string localized_hdr =
      R"({"objects":[{"font_size":14,"text":"الإعدادات","text_align":"right","type":"label"},)"
      R"({"text":"gone","text_align":"right","type":"label"}],"params":["x"]})";
  ASSERT_NE(components.file_named("hdr"), nullptr);
  EXPECT_EQ(components.file_named("hdr")->compiled_text, localized_hdr);
  EXPECT_EQ(write_json(components.file_named("hdr")->definition, JsonStyle::Compact), localized_hdr);
  // `text` keeps the file as written; the localised form goes to `compiled_text` and the parsed
  // `definition`, which must agree.
  EXPECT_EQ(components.file_named("hdr")->text, hdr);
  ASSERT_NE(components.file_named("plain"), nullptr);
  // Localising plain.json yields the same compact JSON as its definition, so it is skipped and
  // `compiled_text` stays empty.
  EXPECT_EQ(components.file_named("plain")->compiled_text, std::nullopt);
  // The file that is no JSON still stops the folder, for each screen's load to tell.
  ASSERT_EQ(components.failure.size(), 1u);
  EXPECT_EQ(components.failure[0].code, "KAVC-RS-COMPONENTS-JSON");
  ASSERT_EQ(localized->warnings.size(), 1u);
  EXPECT_EQ(localized->warnings[0].file, (dir / "components/hdr.json").string());
  EXPECT_EQ(localized->warnings[0].path, "$.objects[1].text");
  EXPECT_EQ(read_through_file_layer(dir / "components/hdr.json"), hdr);

  // The same folder can be passed again because localisation works on a copy. The scene's only key
  // exists in "ar", so the scene passes strict mode and the failure comes from "gone" in hdr.json.
  auto strict = localize_scene_sources(FileReads(), Localization{dir / "cat.json", "ar", std::nullopt, true}, scenes,
                                       &folder);
  ASSERT_FALSE(strict.has_value());
  ASSERT_EQ(strict.error().size(), 1u);
  EXPECT_EQ(strict.error()[0].file, (dir / "components/hdr.json").string());
}

}  // namespace
}  // namespace kav
