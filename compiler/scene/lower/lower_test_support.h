#pragma once
// Scene lowering over test doubles of the subsystems it calls (private to the tests of
// compiler/scene): widget lowering that takes no type, fonts and animation with nothing to
// do, and draw-list passes whose outcome each test chooses.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compiler/project/pass_options.h"
#include "compiler/project/profile.h"
#include "compiler/filesystem/filesystem.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/scene/lower/widget_lowering.h"
#include "compiler/support/json.h"
#include "format/catalog.h"

namespace kav::lower_test {

/// Lowers no widget type: every object reaches scene lowering's own kinds.
class NoWidgets final : public WidgetLowering {
 public:
  bool lower_widget_object(const WidgetLoweringInput&) const override { return false; }
  void lower_box_content(const WidgetLoweringInput&, bool) const override {}
  void lower_registry_object(const WidgetLoweringInput&) const override {}
};

class NoFonts final : public SceneFonts {
 public:
  bool prepare_fonts(const nlohmann::json&, std::span<const nlohmann::json>, const std::vector<bool>&,
                     std::vector<Diagnostic>&, const OptionalPath&, std::uint64_t,
                     const FontSources&, std::unique_ptr<FontPackSet>&) const override {
    return true;
  }
};

class NoAnimation final : public SceneAnimation {
 public:
  std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(const nlohmann::json&) const override {
    return TimelineNameTable{};
  }
  std::expected<SceneMotion, std::vector<Diagnostic>> lower_motion(const RigLowerInput&, const TimelineNameTable&,
                                                                   std::uint8_t) const override {
    return SceneMotion{};
  }
};

/// Hands the records to `run` (by default: every command kept where it is) and keeps a copy.
class ScriptedPasses final : public DrawListPasses {
 public:
  std::function<PassRun(std::vector<OptCommand>&)> run;
  mutable std::vector<OptCommand> seen;
  mutable int calls = 0;

  std::expected<PassRun, Diagnostic> run_command_passes(std::vector<OptCommand>& records,
                                                        const PassOptions&) const override {
    ++calls;
    seen = records;
    if (run) return run(records);
    PassRun kept;
    for (std::size_t i = 0; i < records.size(); ++i) kept.index_map.push_back(CommandMapEntry{true, i});
    return kept;
  }
  /// The bake's stand-in: by default nothing is baked.
  std::function<std::optional<std::string>(StaticBakeInput&)> bake;
  std::expected<std::optional<std::string>, Diagnostic> bake_static_scene(StaticBakeInput& input) const override {
    if (bake) return bake(input);
    return std::optional<std::string>{};
  }
};

struct Harness {
  FormatCatalog catalog = build_format_catalog();
  TargetProfile profile = default_host_profile(PixelFormat::Rgb888);
  PassOptions passes{false, false, false, false};
  SlotLimits limits{};
  NoWidgets no_widgets;
  NoFonts fonts;
  ScriptedPasses scripted;
  NoAnimation animation;
  const WidgetLowering* widgets = &no_widgets;
  std::optional<std::filesystem::path> path;
  FileReads reads;          ///< what the scene's files are read through
  bool inspection = false;  ///< ask for the inspection nodes
  /// Render the scene's glyph packs as a real compile does, so lowering has its resource
  /// registry (a scene without texts gets an empty one).
  bool real_fonts = false;
  std::uint32_t content_seed = 0;

  std::expected<SceneIr, std::vector<Diagnostic>> lower(std::string_view scene,
                                                        std::vector<std::uint32_t> order = {}) {
    auto root = parse_json(scene);
    EXPECT_TRUE(root.has_value()) << scene;
    document = root ? *root : nlohmann::json::object();
    object_order = std::move(order);
    const LowerInputs inputs{document, path, reads, catalog, profile, passes, limits, content_seed, 1, object_order,
                             inspection};
    const SceneFonts& scene_fonts = real_fonts ? glyph_pack_scene_fonts() : fonts;
    return lower_scene(inputs, LowerServices{*widgets, scene_fonts, scripted, animation});
  }

  nlohmann::json document;
  std::vector<std::uint32_t> object_order;
};

/// "CODE message @path" of each finding, for whole-list comparisons.
inline std::vector<std::string> findings(const std::vector<Diagnostic>& diagnostics) {
  std::vector<std::string> out;
  for (const Diagnostic& d : diagnostics) out.push_back(d.code + " " + d.message + " @" + d.path.value_or("-"));
  return out;
}

inline std::string scene_of(std::string_view objects, std::string_view more = "") {
  return R"({"screen":"main","w":320,"h":240,"objects":)" + std::string(objects) + std::string(more) + "}";
}

}  // namespace kav::lower_test
