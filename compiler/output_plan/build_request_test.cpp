#include "compiler/output_plan/build_request.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/binary/compatibility.h"
#include "compiler/filesystem/dependency_record.h"
#include "compiler/filesystem/fs_test_support.h"

namespace kav {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;

/// A context this compiler wrote for `scenes`, with its components folder and limits.
fs::path write_context(const fs::path& dir, const std::vector<fs::path>& scenes) {
  CompileContext c;
  c.compiler.emplace(*build_compatibility_report("unknown"));
  c.scenes = scenes;
  c.components_dir = dir / "components";
  c.slot_limits.max_font_packs = 3;
  c.profile.emplace(json{{"pixel_format", "rgb565"}, {"name", "board"}});
  c.artifacts = {dir / "app.kavb", dir / "app.api.json", dir / "app.h"};
  const fs::path path = dir / "app.context.json";
  EXPECT_TRUE(write_compile_context(c, path).has_value());
  return path;
}

// A context settles the profile and the options; the command's rule says what becomes of
// scenes named beside it. The context file is among the files the build read.
TEST(ResolveBuildRequest, AContextBuildsItsScenesByTheCommandsRule) {
  TempDir dir;
  const fs::path a = dir / "a.json", b = dir / "b.json", stray = dir / "stray.json";
  const fs::path context = write_context(dir.root(), {a, b});
  const fs::path one[] = {b};
  const fs::path outside[] = {stray};
  struct Case {
    NamedScenes rule;
    std::span<const fs::path> named;
    std::vector<fs::path> scenes;  ///< empty: refused
    std::string refusal;
    std::vector<bool> asked{};  ///< which of the scenes the request asks about; empty: each one
  };
  const Case cases[] = {
      {NamedScenes::AsNamed, {}, {a, b}, ""},
      {NamedScenes::AsNamed, outside, {stray}, ""},
      {NamedScenes::ListedByContext, one, {a, b}, "", {false, true}},
      {NamedScenes::ListedByContext, outside, {},
       "scene is not part of the selected compile context: " + stray.string()},
      {NamedScenes::NoneBesideContext, {}, {a, b}, ""},
      {NamedScenes::NoneBesideContext, one, {}, "scenes cannot be named beside a compile context, which names its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.rule));
    const FileReads reads = FileReads().recorded();
    // The command's own options: the context settles the slot limits, not the layout advice.
    const BuildOptions asked{.slot_limits = SlotLimits{.max_font_packs = 9}, .layout_advice = LayoutSwitches{true, true}};
    auto resolved = resolve_build_request(BuildAsk{.context = context, .options = asked, .scenes = c.named},
                                          BuildPolicy{.named_scenes = c.rule, .catalog_road = CatalogRoad::Options},
                                          reads);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().message(), c.refusal);
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    EXPECT_EQ(resolved->scenes, c.scenes);
    std::vector<bool> asked_about;
    for (std::size_t i = 0; i < resolved->scenes.size(); ++i) asked_about.push_back(resolved->asks_about(i));
    EXPECT_EQ(asked_about, c.asked.empty() ? std::vector<bool>(c.scenes.size(), true) : c.asked);
    EXPECT_EQ(resolved->profile.name, "board");
    EXPECT_EQ(resolved->options.components_dir, dir / "components");
    EXPECT_EQ(resolved->options.slot_limits.max_font_packs, 3u);
    EXPECT_EQ(resolved->options.layout_advice, (LayoutSwitches{true, true}));
    // A context is always the catalog road of the build it opens.
    EXPECT_EQ(resolved->options.catalog_road, CatalogRoad::Context);
    EXPECT_EQ(resolved->options.read_files, std::vector<fs::path>{context});
    const std::vector<fs::path> read = dependency_recorded_paths(reads);
    EXPECT_NE(std::find(read.begin(), read.end(), context), read.end());
  }

  const auto missing = resolve_build_request(BuildAsk{.context = dir / "none.context.json"}, BuildPolicy{}, FileReads());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(std::holds_alternative<CompileContextError>(missing.error().detail));
}

// Without a context, the target gives the profile (the host profile when nothing is chosen),
// the command's rule its catalog road, and the options are the command's as it asked them; the
// image cache options reach the build only where the command's row takes them (whether they
// then apply is the layout's answer, in the build).
TEST(ResolveBuildRequest, ATargetTakesTheCommandsCatalogRoadAndItsOwnOptions) {
  const fs::path named[] = {"home.json"};
  TargetChoice target;
  target.image_cache_bytes = 4096;
  const BuildAsk ask{.target = target, .options = BuildOptions{.default_disable_image_cache = true}, .scenes = named};
  const struct {
    CatalogRoad road;
    bool takes_cache;
  } cases[] = {{CatalogRoad::Options, true}, {CatalogRoad::Options, false}, {CatalogRoad::None, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.road) * 2 + c.takes_cache);
    auto resolved = resolve_build_request(
        ask, BuildPolicy{.catalog_road = c.road, .takes_image_cache_options = c.takes_cache}, FileReads());
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->scenes, std::vector<fs::path>{"home.json"});
    EXPECT_EQ(resolved->profile.pixel_format, PixelFormat::Rgb565);
    EXPECT_EQ(resolved->profile.image_cache_budget_bytes, 4096u);
    EXPECT_EQ(resolved->options.catalog_road, c.road);
    EXPECT_EQ(resolved->options.image_cache_bytes, c.takes_cache ? std::optional<std::uint32_t>(4096) : std::nullopt);
    EXPECT_EQ(resolved->options.default_disable_image_cache, c.takes_cache);
    EXPECT_EQ(resolved->context, nullptr);
  }

  TargetChoice unknown;
  unknown.profile = "no-such-profile.yaml";
  auto failed = resolve_build_request(BuildAsk{.target = unknown}, BuildPolicy{}, FileReads());
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(std::holds_alternative<TargetProfileFailure>(failed.error().detail));
  EXPECT_TRUE(failed.error().message().starts_with("cannot read profile no-such-profile.yaml")) << failed.error().message();
}

// A command's own localisation travels in its request: resolved after its profile where its
// catalog road is its options, the catalog as the user named it (findings name it so), and
// borrowed by the options from the resolved build, which may move; a context settles its own.
TEST(ResolveBuildRequest, TheCommandsOwnLocalisationWhereItsRoadIsItsOptions) {
  TempDir dir;
  const fs::path context = write_context(dir.root(), {dir / "a.json"});
  const LocalizationAsk asked{fs::path("i18n/../i18n"), "ar", "en", true};
  const LocalizationAsk no_locale{fs::path("i18n"), std::nullopt, "en", false};
  const struct {
    const char* name;
    std::optional<fs::path> context;
    CatalogRoad road;
    LocalizationAsk localization;
    std::optional<Localization> want;
    std::string refusal;
  } cases[] = {
      {"asked", std::nullopt, CatalogRoad::Options, asked, Localization{"i18n/../i18n", "ar", "en", true}, ""},
      {"none asked", std::nullopt, CatalogRoad::Options, {}, std::nullopt, ""},
      {"no locale", std::nullopt, CatalogRoad::Options, no_locale, std::nullopt, "--i18n requires --locale"},
      {"a road of no options", std::nullopt, CatalogRoad::Context, asked, std::nullopt, ""},
      {"beside a context", context, CatalogRoad::Options, no_locale, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolved = resolve_build_request(BuildAsk{.context = c.context, .localization = c.localization},
                                          BuildPolicy{.catalog_road = c.road}, FileReads());
    if (!c.refusal.empty()) {
      ASSERT_FALSE(resolved.has_value());
      EXPECT_EQ(resolved.error().message(), c.refusal);
      EXPECT_TRUE(resolved.error().causes().empty());
      continue;
    }
    ASSERT_TRUE(resolved.has_value()) << resolved.error().message();
    const ResolvedBuild moved = std::move(*resolved);
    ASSERT_EQ(moved.options.localization != nullptr, c.want.has_value());
    if (c.want) {
      EXPECT_EQ(*moved.options.localization, *c.want);
      EXPECT_EQ(moved.options.localization, moved.localization.get());
    }
  }
}

}  // namespace
}  // namespace kav
