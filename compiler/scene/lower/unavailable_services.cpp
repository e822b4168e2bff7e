// Stand-ins for the subsystems lowering calls that this build does not contain yet. Each
// reports, at what needs it, that the feature is not available; none pretends the work was
// done.

#include <nlohmann/json.hpp>

#include "compiler/project/profile.h"
#include "compiler/scene/lower/helpers.h"
#include "compiler/scene/lower/lower.h"
#include "compiler/support/json_access.h"

namespace kav {

namespace {

using nlohmann::json;

Diagnostic unavailable(std::string_view what, std::string path) {
  std::vector<Diagnostic> found;
  feature_unavailable_diagnostic(what, std::move(path), std::nullopt, found, std::nullopt);
  return std::move(found.front());
}

/// Every visible text needs glyphs, so each one is reported.
class UnavailableFonts final : public SceneFonts {
 public:
  bool prepare_fonts(const json&, std::span<const json> objects, const std::vector<bool>& hidden,
                     std::vector<Diagnostic>& diagnostics, const OptionalPath& file, std::uint64_t,
                     const FontSources&, std::unique_ptr<FontPackSet>&) const override {
    for (std::uint64_t i = 0; i < objects.size(); ++i) {
      const json* text = json_member(objects[i], "text");
      if (text == nullptr || !text->is_string() || text->get_ref<const std::string&>().empty()) continue;
      if (i < hidden.size() && hidden[i]) continue;
      feature_unavailable_diagnostic("text and fonts", object_json_path(i, "text"), i, diagnostics, file);
    }
    return true;
  }
};

/// The optimiser is an optional refinement, but a build that was asked to run it must not
/// claim it did; an empty list and switched-off passes never get here.
class UnavailablePasses final : public DrawListPasses {
 public:
  std::expected<PassRun, Diagnostic> run_command_passes(std::vector<OptCommand>&, const PassOptions&) const override {
    return std::unexpected(unavailable(
        "the draw-list passes (occlusion_cull, redundant_fill_cull, rect_merge; switch them off to compile "
        "without them)",
        "$"));
  }
  std::expected<std::optional<std::string>, Diagnostic> bake_static_scene(StaticBakeInput& input) const override {
    // A profile without a bake threshold never bakes anything.
    if (input.profile.static_bake_min_commands == 0) return std::optional<std::string>{};
    return std::unexpected(
        unavailable("the static bake (static_bake_min_commands; switch static_bake off to compile without it)", "$"));
  }
};

class UnavailableAnimation final : public SceneAnimation {
 public:
  std::expected<TimelineNameTable, Diagnostic> collect_timeline_names(const json& root) const override {
    if (json_member(root, "timelines") == nullptr) return TimelineNameTable{};
    return std::unexpected(unavailable("timelines", "$.timelines"));
  }
  std::expected<SceneMotion, std::vector<Diagnostic>> lower_motion(const RigLowerInput& input,
                                                                   const TimelineNameTable&,
                                                                   std::uint8_t) const override {
    if (json_member(input.document, "rigs") == nullptr) return SceneMotion{};
    return std::unexpected(std::vector<Diagnostic>{unavailable("rigs", "$.rigs")});
  }
};

}  // namespace

const SceneFonts& unavailable_scene_fonts() {
  static const UnavailableFonts fonts;
  return fonts;
}

const DrawListPasses& unavailable_draw_list_passes() {
  static const UnavailablePasses passes;
  return passes;
}

const SceneAnimation& unavailable_scene_animation() {
  static const UnavailableAnimation animation;
  return animation;
}

}  // namespace kav
