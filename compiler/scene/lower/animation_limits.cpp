// The animation limits of the target: players the runtime can run at once and the bytes of
// their canvases and workspaces. A scene needing exactly the limit lowers; one more fails.

#include "compiler/project/profile.h"
#include "compiler/scene/lower/lower_codes.h"
#include "compiler/scene/lower/lower_state.h"

namespace kav {

namespace {

/// How to raise the player limit, for the finding that exceeds it.
constexpr std::string_view kAnimationPlayersHelp =
    "Adjust animation_max_players in the selected YAML profile and select it with --profile or kav_add_backend "
    "PROFILE. CONFIG_MUB_KAV_MAX_ASSET_ANIMS=0 derives runtime capacity from the bundle; explicit project/runtime "
    "capacities must also cover the compiled animation resources.";

}  // namespace

std::vector<Diagnostic> check_animation_limits(std::uint64_t players, std::uint64_t workspace_bytes,
                                               const TargetProfile& profile, const OptionalPath& file) {
  std::vector<Diagnostic> found;
  if (players > profile.animation_max_players) {
    Diagnostic diagnostic =
        make_diagnostic(lower_codes::kAnimationPlayers, "compiled animations require " + std::to_string(players) +
                                                            " players, profile limit is " +
                                                            std::to_string(profile.animation_max_players));
    diagnostic.suggestions.push_back(Suggestion{std::string(kAnimationPlayersHelp), std::nullopt});
    found.push_back(diagnostic_with_file(std::move(diagnostic), file));
  }
  if (workspace_bytes > profile.animation_frame_budget_bytes)
    found.push_back(diagnostic_with_file(
        make_diagnostic(lower_codes::kAnimationBudget,
                        "compiled animation canvases and workspaces require " + std::to_string(workspace_bytes) +
                            " bytes, profile budget is " + std::to_string(profile.animation_frame_budget_bytes)),
        file));
  return found;
}

}  // namespace kav
