#pragma once
// kavc verify: does this application, compiled for this target, fit its limits and compile
// without errors? The scenes come from a compile context or from the command line; the
// application is compiled and checked once through the same build as pack, its bundle is
// inspected, and one JSON report is written. Nothing else is written (only --fix changes the
// scene files, before anything is compiled). Both modes run the same steps: the findings of
// the preparation (repairs, localisation, layout checks) never stop the compile, so every
// report of an application that compiles carries its figures.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/command_error.h"
#include "cli/options/commands.h"
#include "compiler/output_plan/output_plan.h"
#include "compiler/diagnostics/diagnostics.h"

namespace kav {
struct CompiledScene;
struct TargetProfile;
class ProductionImages;
}  // namespace kav

namespace kav::cli {

/// What the report tells of one compiled scene.
struct VerifySceneFacts {
  std::string screen;
  std::string stem;
  std::uint64_t scene_id = 0;
  std::uint64_t ksb_bytes = 0;
  std::uint64_t commands = 0;
  std::uint64_t public_binds = 0;
  std::uint64_t callbacks = 0;
  std::uint64_t text_slots = 0;
  std::uint64_t direct_image_targets = 0;
  SceneStorage storage;  ///< its font, image and baked bytes, from the compiled records
};

/// The facts of a compiled scene, from the records its build reports read.
[[nodiscard]] VerifySceneFacts verify_scene_facts(const CompiledScene& scene, const TargetProfile& profile);

/// The "per_scene" object of one scene: its figures, its font, image and baked bytes and its
/// advice.
[[nodiscard]] nlohmann::json verify_scene_json(const VerifySceneFacts& facts);

/// The profile as the report shows it: name, pixel format, static bake cap and font codec.
[[nodiscard]] nlohmann::json verify_profile_summary(const TargetProfile& profile);

/// The sizing advice the bundle's storage figures give.
[[nodiscard]] std::vector<std::string> verify_storage_advice(const nlohmann::json* storage);

/// What verify needs of areas other than the compile: the layout checks and the C API cards.
/// An empty step refuses the option that asks for it.
struct VerifyServices {
  std::function<std::vector<Diagnostic>(std::span<const std::filesystem::path> scenes,
                                        const std::optional<std::filesystem::path>& components_dir,
                                        bool layout_check, bool round_safe_area)>
      layout_checks;
  std::function<std::expected<nlohmann::json, std::string>(std::span<const CompiledScene> scenes, bool multi_scene)>
      api_cards;
};

/// The whole command; success only when a report with status "ok" was written. The compiles
/// compile their images with `images`, over the run's payload cache.
[[nodiscard]] CommandResult run_verify(const VerifyArgs& args, const VerifyServices& services,
                                       const ProductionImages& images);

}  // namespace kav::cli
